// The Scan command over the program state: one asymmetric-unit atom's isotropic polarisability
// is stepped through a range, the whole optical calculation is repeated for each value, and the
// principal indices and the rotatory power are tabulated against it.
#ifndef GIROVAN_OPTICS_SCAN_H
#define GIROVAN_OPTICS_SCAN_H

#include "girovan/description/report.h"
#include "girovan/description/state.h"
#include "girovan/optics/runcontrol.h"
#include "kerbos/ivexacrystal.h"

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace girovan {

// A scan that cannot start: the atom is not in the asymmetric unit. Nothing of the state has
// changed when it is thrown.
class ScanRequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most steps a scan may have. Each point is a whole Go calculation: 100,000 points of the
// smallest cell take minutes, of a quartz cell about half an hour, and the table (about 200
// bytes a row), the scan arrays and the graph stay small; a longer table is no use to read or
// plot.
inline constexpr int kMaxScanSteps = 100000;

// What the Scanning parameters dialog sets. The scan has Steps + 1 points, the first at
// StartAlpha, each next one Increment (cubic Angstrom) above the previous one.
struct ScanResult;

struct ScanRequest {
    std::string AtomLabel;  // of the asymmetric unit; the first atom with this label is scanned
    double StartAlpha = 0.1;
    double Increment = 0.1;
    int Steps = 0;
    // The desktop marks the atom by its row (1-based); when set it wins over AtomLabel, which
    // then only names the atom in the caption.
    int MarkedAtom = 0;
    // The Scanning parameters dialog has already made the marked atom isotropic at StartAlpha;
    // the Scan command then starts from the atom's current value (a second Scan continues
    // where the first ended). The command line sets up and scans in one go.
    bool SetUpMarkedAtom = true;
    // Called after each point with the result so far (the desktop redraws its table).
    std::function<void(const ScanResult&)> OnPoint{};
    // The lattice sums do not depend on the polarisabilities: they are computed at the first
    // point and taken again at every later one, with the same results to the last bit. false
    // computes them at every point as Go does (the yardstick of the tests and benchmarks).
    bool ReuseSums = true;
};

// The "Scan Results" window's grid: one fixed header row, then one row per point done.
using ScanRow = std::array<std::string, 5>;

struct ScanResult {
    std::string Caption;        // "Scanning with atom  <label>"
    ScanRow Header;             // "Alpha", "Nx", "Ny", "Nz", "Rho"
    std::vector<ScanRow> Rows;  // alpha in general format, indices number(4, 4), rho fixed(4, 4)
    int MarkedAtom = 0;         // 1-based asymmetric-unit index of the scanned atom
    bool Completed = false;     // every point was calculated
    std::string Error;          // the notice of the point that failed; empty when Completed
};

// One row of the grid from a point's values: alpha in general format (15 significant digits),
// NX, NY and NZ in number(4, 4), rho in fixed(4, 4). The graph's marks and the CSV export of
// the table use these too, so that every view of a point shows the same digits.
ScanRow FormatScanRow(double alpha, double nx, double ny, double nz, double rho, const NumberLocale& locale = {});
// The Rho cell of a row.
std::string FormatScanRho(double rho, const NumberLocale& locale = {});

// Runs the scan. The marked atom's AsymPolar becomes isotropic at StartAlpha and is pushed to
// the component; every point then pushes and pulls, calculates as Go does (without the Results
// report) and stores the point in element r (1 .. Steps + 1) of state.ScanAlpha, ScanNx,
// ScanNy, ScanNz and ScanRho, each sized Steps + 2. ScanRho holds the reported rotatory power
// (degrees per millimetre), 0 when OptRotation is cleared, as Go reports it. After the last
// point the marked atom holds StartAlpha + (Steps + 1) * Increment, CalcActive is cleared and
// the description is pushed and pulled once more.
// A point that fails (zero polarisability, a failed inversion) ends the scan at once: the
// rows and vector elements done so far remain, Error holds the notice, the marked atom keeps
// the failed point's value and no final push and pull happens. Component failures propagate as
// ComponentError; a bad request throws ScanRequestError: an atom not in the asymmetric unit,
// more than kMaxScanSteps steps, or a start, an increment or a last value
// StartAlpha + (Steps + 1) * Increment that is not a finite number.
// The lattice sums are computed once and only the solve repeats (ReuseSums), unless a point
// changes what they depend on.
// The whole scan is weighed before it starts: one that needs more memory per point than
// control.MemoryLimit (or than is available) throws ResourceError with nothing changed; then
// control.OnEstimate hears the cost of all the points, and progress covers them all. A scan
// cancelled through control.Cancel throws CalculationCancelled after putting the state back as
// it was before the call and pushing it to the component again.
ScanResult RunScan(ProgramState& state, IVexaCrystal& crystal, const ScanRequest& request,
                   const NumberLocale& locale = {}, const RunControl& control = {});

}  // namespace girovan

#endif
