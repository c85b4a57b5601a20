// The Go command over the program state: from the description's unit-cell atoms, polarisability
// tensors and settings to the optical tensors and the Results report.
#ifndef GIROVAN_OPTICS_GO_H
#define GIROVAN_OPTICS_GO_H

#include "girovan/description/report.h"
#include "girovan/description/state.h"
#include "girovan/optics/dipolesums.h"
#include "girovan/optics/optictensors.h"
#include "girovan/optics/runcontrol.h"
#include "girovan/optics/runcost.h"

#include <functional>

namespace girovan {

struct GoResult {
    OpticalTensors tensors;
    Report results;  // the Results window's lines, emphasised ones flagged
};

// Runs Go on a state that holds a pulled unit cell (PullFromCrystal). Builds the dipole problem
// from the state, computes the optical tensors, stores in the state what the program keeps of
// them, and returns the Results report. A calculation that cannot run (no atoms, zero polarisability,
// singular tensor or matrix, zero direction, bad cell, R out of range, sums that do not
// converge) throws one of the girovan error types with the message the user sees; the report
// then is what was written before the failure.
// Before anything changes, a run that needs more memory than control.MemoryLimit (or than is
// available) is refused with ResourceError; then control.OnEstimate hears the cost. A run
// cancelled through control.Cancel throws CalculationCancelled and leaves the state exactly as
// it was before the call.
GoResult RunGo(ProgramState& state, const NumberLocale& locale = {}, const RunControl& control = {});

// The dipole problem of the state's unit cell, as Go builds it.
DipoleInput DipoleInputOf(const ProgramState& state);

// The cost of `runs` Go calculations on the state as it stands (its unit cell and switches);
// with `sharedSums` the runs share one pair loop, as the points of a scan do.
RunCost EstimateGoCost(const ProgramState& state, unsigned threads = 0, long long runs = 1, bool sharedSums = false);

// Go as RunGo does it, for a caller that has checked the cost and holds the meter (a scan).
// With `sums` the lattice sums are taken from it when they still hold (dipolesums.h). Without
// `report` the Results report is not written (GoResult::results stays empty): its header and
// bond list (N (N - 1) lines with CalcBonds) and the ellipsoid axes, which a scan point does not
// show; the tensors and what the state keeps of the run are the same.
GoResult RunGoMetered(ProgramState& state, const NumberLocale& locale, ProgressMeter& meter, unsigned threads,
                      LatticeSumsCache* sums = nullptr, bool report = true);

// The second half of Go from the prepared dipole problem to the tensors, for a caller that
// computes the sums and the solve elsewhere (girovan/mpi: over the ranks of an MPI job).
using GoTensorEngine =
    std::function<OpticalTensors(const DipoleInput&, const DipolePreparation&, const OpticsSettings&)>;

// Go as RunGoMetered does it, with the pair loop, the solve and the tensors left to `engine`:
// the same preparation, stored state, report and failures for the same tensors. Without
// `report` (a rank of a distributed run other than the one that writes) the Results report
// stays empty and the preparation keeps no bond table; the state is the same.
GoResult RunGoWithEngine(ProgramState& state, const NumberLocale& locale, const GoTensorEngine& engine,
                         bool report = true);

// The header block of the Results window from the state as the preparation of Go leaves it:
// title, direction and coordinates in orthogonal axes, the renormalised tensors (Renormalise),
// the cell volume and the bond distances (CalcBonds). Empty unless CalcActive is set. After a
// failed inversion this is the whole Results window; RunGo's report starts with it.
Report BuildResultsHeader(const ProgramState& state, const NumberLocale& locale = {});

}  // namespace girovan

#endif
