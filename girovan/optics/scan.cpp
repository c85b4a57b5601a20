#include "girovan/optics/scan.h"

#include "girovan/description/sync.h"
#include "girovan/optics/go.h"

#include <algorithm>

namespace girovan {

namespace {

int FindAsymAtom(const TCryst& c, const std::string& label) {
    for (int n = 1; n <= c.NAsym; ++n)
        if (c.AsymLabels[n].str() == label) return n;
    return 0;
}

void SetIsotropic(TCryst& c, int atom, double alpha) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) c.AsymPolar[i][j][atom] = i == j ? alpha : 0.0;
}

}  // namespace

ScanResult RunScan(ProgramState& state, IVexaCrystal& crystal, const ScanRequest& request,
                   const NumberLocale& locale) {
    TCryst& c = state.Cryst;
    const int atom = request.MarkedAtom > 0 && request.MarkedAtom <= c.NAsym
                         ? request.MarkedAtom
                         : FindAsymAtom(c, request.AtomLabel);
    if (atom == 0)
        throw ScanRequestError("The atom \"" + request.AtomLabel +
                               "\" is not in the asymmetric unit; nothing to scan.");

    // The dialog's part: the marked atom becomes isotropic at the start value.
    state.ScanAtomLabel = request.AtomLabel;
    if (request.SetUpMarkedAtom) {
        SetIsotropic(c, atom, request.StartAlpha);
        PushToCrystal(crystal, state);
        PullFromCrystal(crystal, state);
    }

    ScanResult result;
    result.MarkedAtom = atom;
    result.Header = {"Alpha", "Nx", "Ny", "Nz", "Rho"};
    result.Caption = "Scanning with atom  " + request.AtomLabel;

    // A negative step count gives no point; the scan then ends as usual.
    // Every entry starts at zero: a scan that stops early leaves zeros, not an earlier scan's
    // values, behind its last point, and Graph plots the requested number of points.
    const int points = std::max(request.Steps + 1, 0);
    for (xkdigits* v : {&state.ScanAlpha, &state.ScanNx, &state.ScanNy, &state.ScanNz, &state.ScanRho}) {
        v->resize(points + 1);
        v->fill(0.0);
    }

    for (int r = 1; r <= points; ++r) {
        PushToCrystal(crystal, state);
        PullFromCrystal(crystal, state);
        OpticalTensors t;
        try {
            t = RunGo(state, locale).tensors;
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

        const double alpha = c.AsymPolar[1][1][atom];
        const double rho = state.OptRotation ? t.RotatoryPower : 0.0;
        result.Rows.push_back({FormatGeneral(alpha, 15, locale), FormatNumber(t.NX, 4, 4, locale),
                               FormatNumber(t.NY, 4, 4, locale), FormatNumber(t.NZ, 4, 4, locale),
                               FormatFixed(rho, 4, 4, locale)});
        state.ScanAlpha.at(r) = alpha;
        state.ScanNx.at(r) = t.NX;
        state.ScanNy.at(r) = t.NY;
        state.ScanNz.at(r) = t.NZ;
        state.ScanRho.at(r) = rho;
        if (request.OnPoint) request.OnPoint(result);

        const double next = alpha + request.Increment;
        c.AsymPolar[1][1][atom] = next;
        c.AsymPolar[2][2][atom] = next;
        c.AsymPolar[3][3][atom] = next;
    }

    state.CalcActive = false;
    PushToCrystal(crystal, state);
    PullFromCrystal(crystal, state);
    result.Completed = true;
    return result;
}

}  // namespace girovan
