/*
 * Walks one atom's polarisability through a range and repeats the optical calculation at each
 * value. RunScan first settles the atom, the range and the cost, so a refusal for any of them
 * comes before the scan has touched the state. The inner Scan then writes each value into the
 * description, passes it through the component by a push and a pull, and calculates from what
 * comes back. A calculation error ends the loop and is returned as text beside the finished rows,
 * whereas a cancellation travels up as an exception, on which RunScan puts the saved state back.
 */
#include "girovan/optics/scan.h"

#include "girovan/description/sync.h"
#include "girovan/optics/go.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <string>

namespace girovan {

namespace {

// Gives the 1-based index of the first match, so a repeated label finds the lowest one. 0 is
// outside the index range and stands for "not found".
int FindAsymAtom(const TCryst& c, const std::string& label) {
    for (int n = 1; n <= c.NAsym; ++n)
        if (c.AsymLabels[n].str() == label) return n;
    return 0;
}

// Off-diagonal elements are cleared as well, so an anisotropic tensor leaves no trace and element
// [1][1] can then speak for the whole of it.
void SetIsotropic(TCryst& c, int atom, double alpha) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) c.AsymPolar[i][j][atom] = i == j ? alpha : 0.0;
}

// The request's numbers: a step count within kMaxScanSteps, and a range whose every point,
// up to the value the atom holds after the last one, is a finite number.
void CheckRange(const ScanRequest& request) {
    if (request.Steps > kMaxScanSteps)
        throw ScanRequestError("The scan asks for " + std::to_string(request.Steps) + " steps; at most " +
                               std::to_string(kMaxScanSteps) + " are allowed.");
    // With StartAlpha 0.1, Increment 0.1 and 4 steps there are 5 points; last is 0.6, the value
    // left behind after the point at 0.5.
    const double points = static_cast<double>(std::max(request.Steps, 0)) + 1.0;
    const double last = request.StartAlpha + points * request.Increment;
    if (!std::isfinite(request.StartAlpha) || !std::isfinite(request.Increment) || !std::isfinite(last) ||
        !std::isfinite(points * std::fabs(request.Increment)))
        throw ScanRequestError("The scan from " + FormatGeneral(request.StartAlpha) + " in " +
                               std::to_string(request.Steps) + " steps of " + FormatGeneral(request.Increment) +
                               " goes beyond the range of numbers.");
}

ScanResult Scan(ProgramState& state, IVexaCrystal& crystal, const ScanRequest& request, const NumberLocale& locale,
                const RunCost& cost, ProgressMeter& meter, unsigned threads, int atom);

}  // namespace

std::string FormatScanRho(double rho, const NumberLocale& locale) { return FormatFixed(rho, 4, 4, locale); }

ScanRow FormatScanRow(double alpha, double nx, double ny, double nz, double rho, const NumberLocale& locale) {
    return {FormatGeneral(alpha, 15, locale), FormatNumber(nx, 4, 4, locale), FormatNumber(ny, 4, 4, locale),
            FormatNumber(nz, 4, 4, locale), FormatScanRho(rho, locale)};
}

ScanResult RunScan(ProgramState& state, IVexaCrystal& crystal, const ScanRequest& request, const NumberLocale& locale,
                   const RunControl& control) {
    TCryst& c = state.Cryst;
    // A marked row outside 1 .. NAsym is ignored and the label decides instead.
    const int atom = request.MarkedAtom > 0 && request.MarkedAtom <= c.NAsym ? request.MarkedAtom
                                                                             : FindAsymAtom(c, request.AtomLabel);
    if (atom == 0)
        throw ScanRequestError("The atom \"" + request.AtomLabel +
                               "\" is not in the asymmetric unit; nothing to scan.");
    CheckRange(request);
    // A negative step count gives no point; the scan then ends as usual.
    const int points = std::max(request.Steps, -1) + 1;
    // A scan without points is still priced as one run, so the estimate never gets a count of 0.
    const RunCost cost = EstimateGoCost(state, control.Threads, std::max(points, 1), request.ReuseSums);
    CheckRunFits(cost, control.MemoryLimit);
    if (control.OnEstimate) control.OnEstimate(cost);

    ProgressMeter meter(control);
    meter.SetCost(cost);
    std::optional<ProgramState> before;
    // The copy must be taken before Scan alters anything. Without a cancel flag the cost of
    // copying the state is saved.
    if (control.Cancel != nullptr) before = state;
    try {
        ScanResult result = Scan(state, crystal, request, locale, cost, meter, control.Threads, atom);
        meter.Finish();
        return result;
    } catch (const CalculationCancelled&) {
        // The component holds the marked atom as the scan left it: it gets the old state too.
        if (before) {
            state = std::move(*before);
            PushToCrystal(crystal, state);
        }
        throw;
    }
}

namespace {

ScanResult Scan(ProgramState& state, IVexaCrystal& crystal, const ScanRequest& request, const NumberLocale& locale,
                const RunCost& cost, ProgressMeter& meter, unsigned threads, int atom) {
    TCryst& c = state.Cryst;

    // The dialog's part: the marked atom becomes isotropic at the start value.
    state.ScanAtomLabel = request.AtomLabel;
    if (request.SetUpMarkedAtom) {
        // The push and pull after this make the description hold the component's view of the new
        // value before any point starts.
        SetIsotropic(c, atom, request.StartAlpha);
        PushToCrystal(crystal, state);
        PullFromCrystal(crystal, state);
    }

    ScanResult result;
    result.MarkedAtom = atom;
    result.Header = {"Alpha", "Nx", "Ny", "Nz", "Rho"};
    result.Caption = "Scanning with atom  " + request.AtomLabel;

    // Every entry starts at zero: a scan that stops early leaves zeros, not an earlier scan's
    // values, behind its last point, and Graph plots the requested number of points.
    const int points = std::max(request.Steps, -1) + 1;
    for (xkdigits* v : {&state.ScanAlpha, &state.ScanNx, &state.ScanNy, &state.ScanNz, &state.ScanRho}) {
        // Element 0 is unused because points count from 1: 4 steps give 5 points and 6 elements.
        v->resize(points + 1);
        v->fill(0.0);
    }

    // Lives as long as this scan, so sums kept for one crystal cannot reach a later scan.
    LatticeSumsCache sums;
    for (int r = 1; r <= points; ++r) {
        meter.CheckCancel();
        // Each point gets an equal slice of the progress: point 3 of 5 starts at 0.4 and covers
        // 0.2.
        meter.SetSpan(static_cast<double>(r - 1) / points, 1.0 / points);
        PushToCrystal(crystal, state);
        PullFromCrystal(crystal, state);
        OpticalTensors t;
        try {
            // A scan point shows no Results report.
            t = RunGoMetered(state, locale, meter, threads, request.ReuseSums ? &sums : nullptr, false).tensors;
        } catch (const std::bad_alloc&) {
            result.Error = OutOfMemory(cost).what();
            state.CalcActive = true;
            return result;
        } catch (const DipoleError& e) {  // zero polarisability, failed invx
            result.Error = e.what();
            state.CalcActive = true;
            return result;
        } catch (const NumericError& e) {  // singular real matrix
            result.Error = e.what();
            state.CalcActive = true;
            return result;
        }
        state.CalcActive = true;

        // Read from the state after the pull, not worked out from r, so the table shows the value
        // in the description.
        const double alpha = c.AsymPolar[1][1][atom];
        const double rho = state.OptRotation ? t.RotatoryPower : 0.0;
        result.Rows.push_back(FormatScanRow(alpha, t.NX, t.NY, t.NZ, rho, locale));
        state.ScanAlpha.at(r) = alpha;
        state.ScanNx.at(r) = t.NX;
        state.ScanNy.at(r) = t.NY;
        state.ScanNz.at(r) = t.NZ;
        state.ScanRho.at(r) = rho;
        if (request.OnPoint) request.OnPoint(result);

        // Adding to the present value lets a scan without set-up continue from where the atom
        // stands.
        const double next = alpha + request.Increment;
        c.AsymPolar[1][1][atom] = next;
        c.AsymPolar[2][2][atom] = next;
        c.AsymPolar[3][3][atom] = next;
    }

    // Reached when no point failed, also with no points at all. The push hands over the value one
    // increment past the last point.
    state.CalcActive = false;
    PushToCrystal(crystal, state);
    PullFromCrystal(crystal, state);
    result.Completed = true;
    return result;
}

}  // namespace

}  // namespace girovan
