// The Go command over the program state: from the description's unit-cell atoms, polarisability
// tensors and settings to the optical tensors and the Results report.
#ifndef GIROVAN_OPTICS_GO_H
#define GIROVAN_OPTICS_GO_H

#include "girovan/description/report.h"
#include "girovan/description/state.h"
#include "girovan/optics/optictensors.h"

namespace girovan {

struct GoResult {
    OpticalTensors tensors;
    Report results;  // the Results window's lines, emphasised ones flagged
};

// Runs Go on a state that holds a pulled unit cell (PullFromCrystal). Builds the dipole problem
// from the state, computes the optical tensors, stores in the state what the program keeps of
// them, and returns the Results report. A calculation that cannot run (no atoms, zero
// polarisability, singular tensor or matrix, zero direction, bad cell) throws one of the girovan
// error types with the message the user sees; the report then is what was written before the
// failure.
GoResult RunGo(ProgramState& state, const NumberLocale& locale = {});

// The header block of the Results window from the state as the preparation of Go leaves it:
// title, direction and coordinates in orthogonal axes, the renormalised tensors (Renormalise),
// the cell volume and the bond distances (CalcBonds). Empty unless CalcActive is set. After a
// failed inversion this is the whole Results window; RunGo's report starts with it.
Report BuildResultsHeader(const ProgramState& state, const NumberLocale& locale = {});

}  // namespace girovan

#endif
