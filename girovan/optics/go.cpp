/*
 * Carries the state's unit cell through one optical calculation and writes the outcome back into
 * the state and into a text report. A run first makes unprepared tensors isotropic, copies the
 * state into a dipole problem, prepares it and stores the prepared geometry. The report header is
 * then built from those stored values, before the solve. The solved tensors go back into the
 * state, and the result lines follow the header in the same report. CalcActive is set at the start
 * and cleared on success, and the header builder yields nothing while it is off.
 */
#include "girovan/optics/go.h"

#include "girovan/optics/dipolesums.h"
#include "girovan/optics/ellipsoids.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace girovan {

namespace {

// Components 11, 22, 33, 23, 13, 12 (1-based), the order in which tensors are listed.
constexpr int kListed[6][2] = {{1, 1}, {2, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}};

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

// Values written one after another with the separators between them; gaps[k] blanks
// follow value k.
std::string Row(std::initializer_list<std::string> values, std::initializer_list<std::size_t> gaps) {
    // The gaps list may be shorter than the values: once it runs out, values are joined with
    // nothing between them. Three values with gaps {6, 8} give value, 6 blanks, value, 8 blanks,
    // value, with no trailing blanks.
    std::string line;
    auto gap = gaps.begin();
    for (const std::string& v : values) {
        line += v;
        if (gap != gaps.end()) line += Spaces(*gap++);
    }
    return line;
}

// Appends to a report owned by the caller, so a second writer on the same report continues after
// the lines already there. That is how the results come to follow the header.
class ReportWriter {
public:
    explicit ReportWriter(Report& report) : m_report(report) {}
    void Add(std::string text) { m_report.push_back({std::move(text), false}); }
    // Bold 16 pt in the Results window.
    void AddEmphasised(std::string text) { m_report.push_back({std::move(text), true}); }

private:
    // A reference, not a copy: the report must outlive the writer.
    Report& m_report;
};

void AddIndexLines(ReportWriter& out, double nx, double ny, double nz, const NumberLocale& loc) {
    out.AddEmphasised("  NX           NY             NZ");
    out.AddEmphasised(
        Row({FormatNumber(nx, 5, 5, loc), FormatNumber(ny, 5, 5, loc), FormatNumber(nz, 5, 5, loc)}, {6, 8}));
}

// The state's [a][b][atom] tensor of a 0-based Matrix3.
void StoreTensor(abdigits& target, int atom, const Matrix3& m) {
    // State arrays count components and atoms from 1, Matrix3 from 0: target[2][3][atom] takes
    // m[1][2]. The atom argument is already 1-based.
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) target[a][b][atom] = m[a - 1][b - 1];
}

// Length of column k (0-based), not of row k. In the matrices passed here the columns are the axis
// vectors.
double ColumnLength(const Matrix3& m, int k) {
    return std::sqrt(m[0][k] * m[0][k] + m[1][k] * m[1][k] + m[2][k] * m[2][k]);
}

// What the state keeps of the preparation: the tensors as the calculation uses them, the cell
// matrices, the direction and coordinates in orthogonal axes, the volume and the axis lengths.
void StorePreparation(ProgramState& state, const DipoleInput& in, const DipolePreparation& prep) {
    // Must run after the preparation and before BuildResultsHeader, which reads coordinates,
    // direction, volume and tensors from the state rather than from prep. The tensors written back
    // to CellPolar are the ones the header prints as renormalised.
    TCryst& c = state.Cryst;
    for (int k = 1; k <= c.NUnitCell; ++k) {
        const std::size_t i = static_cast<std::size_t>(k - 1);
        for (int a = 1; a <= 3; ++a) {
            c.CellVec[a][k] = prep.CellVec[i][static_cast<std::size_t>(a - 1)];
            for (int b = 1; b <= 3; ++b) c.CellPolar[a][b][k] = in.Atoms[i].Polar[a - 1][b - 1];
        }
    }
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) {
            state.CellMatrix[a][b] = prep.CellMatrix[a - 1][b - 1];
            state.RecipMatrix[a][b] = prep.RecipMatrix[a - 1][b - 1];
        }
    for (int k = 0; k < 3; ++k) {
        // Elements 1 to 3 hold the lengths of the cell axes and 4 to 6 those of the columns of
        // prep.Recip: k = 0 fills 1 and 4, k = 2 fills 3 and 6.
        c.AxisLengths[k + 1] = ColumnLength(prep.CellMatrix, k);
        c.AxisLengths[k + 4] = ColumnLength(prep.Recip, k);
    }
    c.DirOrthX = prep.DirOrthX;
    c.DirOrthY = prep.DirOrthY;
    c.DirOrthZ = prep.DirOrthZ;
    c.CellVolume = prep.CellVolume;
}

void StoreTensors(ProgramState& state, const OpticalTensors& t) {
    for (int k = 1; k <= t.NUnitCell; ++k) {
        const std::size_t i = static_cast<std::size_t>(k - 1);
        StoreTensor(state.AtomAlphaEff, k, t.AtomAlphaEff[i]);
        // The size of AtomAlphaCryst decides for all three optional sets, so AtomAlphaSym and
        // AtomAlphaWork must be at least as long. For an atom beyond that size the state keeps
        // whatever these three arrays held before.
        if (i < t.AtomAlphaCryst.size()) {
            StoreTensor(state.AtomAlphaSym, k, t.AtomAlphaSym[i]);
            StoreTensor(state.AtomAlphaWork, k, t.AtomAlphaWork[i]);
            StoreTensor(state.AtomAlphaCryst, k, t.AtomAlphaCryst[i]);
        }
    }
}

// Numbers come from t; the state supplies the switches, the labels, the cell angles, and the mean
// index, wavelength and direction. The caller passes the report that already holds the header.
void AddResults(ReportWriter& out, const ProgramState& state, const OpticalTensors& t, const NumberLocale& loc) {
    const TCryst& c = state.Cryst;
    const auto num = [&loc](double v, int p) { return FormatNumber(v, p, p, loc); };

    out.Add(" ");
    out.Add("High frequency dielectric tensor ");
    for (const auto& r : t.Epsilon) out.Add(Row({num(r[0], 6), num(r[1], 6), num(r[2], 6)}, {12, 7}));

    out.Add(" ");
    out.Add("Eigenvalues of dielectric constant tensor");
    out.Add(Row({num(t.Eigenvalues[0], 5), num(t.Eigenvalues[1], 5), num(t.Eigenvalues[2], 5)}, {12, 5}));

    // Line k holds component k of the eigenvectors of e1, e2, e3 (rows of Eigenvectors).
    out.Add(" ");
    out.Add("Eigenvectors of dielectric tensor");
    for (int k = 0; k < 3; ++k)
        out.Add(
            Row({num(t.Eigenvectors[0][k], 5), num(t.Eigenvectors[1][k], 5), num(t.Eigenvectors[2][k], 5)}, {9, 4}));

    out.Add(" ");
    out.AddEmphasised(" REFRACTIVE INDICES");
    AddIndexLines(out, t.NX, t.NY, t.NZ, loc);

    out.Add(" ");
    out.Add(" BIREFRINGENCE");
    out.Add(" NXY           NYZ              NXZ");
    out.Add(Row({num(t.NXY, 5), num(t.NYZ, 5), num(t.NXZ, 5)}, {6, 9}));

    if (state.OptRotation) {
        out.Add(" ");
        out.Add(" G TENSOR");
        for (const auto& r : t.GyrationSum) out.Add(Row({num(r[0], 6), num(r[1], 6), num(r[2], 6)}, {6, 5}));
        out.Add(" ");
        out.Add("RI, WAVELENGTH AND THE DIRECTION OF PROPAGATION IS");
        out.Add(Row({FormatGeneral(c.MeanIndex, 4, loc), FormatGeneral(c.Lambda, 4, loc), FormatGeneral(c.DirU, 4, loc),
                     FormatGeneral(c.DirV, 4, loc), FormatGeneral(c.DirW, 4, loc)},
                    {6, 5, 1, 2}));
    }

    // This block needs both switches, whereas the ellipsoid axes further down depend on
    // EllipsoidAxes alone. Both index AtomAlphaCryst for each atom, so the settings given to the
    // solve must have requested those tensors.
    if (state.OptRotation && state.EllipsoidsOut) {
        out.Add(" ");
        out.Add(" Polarisability Ellipsoids");
        for (int k = 1; k <= t.NUnitCell; ++k) {
            const Matrix3& m = t.AtomAlphaCryst[static_cast<std::size_t>(k - 1)];
            std::string line = c.CellLabels[k].str() + Spaces(6);
            // Blanks after each of the six components; the final 0 keeps the line free of trailing
            // blanks.
            static constexpr std::size_t kGaps[6] = {5, 4, 4, 4, 4, 0};
            // kListed is 1-based, hence the - 1 on both indices: n = 3 is the pair {2, 3} and
            // reads m[1][2].
            for (int n = 0; n < 6; ++n)
                line += FormatFixed(m[kListed[n][0] - 1][kListed[n][1] - 1], 5, 5, loc) + Spaces(kGaps[n]);
            out.Add(line);
        }
    }

    if (state.EllipsoidAxes) {
        const CellAngles angles{c.CellAlpha, c.CellBeta, c.CellGamma};
        out.Add(" ");
        out.Add("Eigenvalues and Eigenvectors of Ellipsoids");
        for (int k = 1; k <= t.NUnitCell; ++k) {
            std::array<float, 3> values{};
            Matrix3 axes{};
            // Takes the 1-based atom number together with the whole vector, unlike the direct
            // indexing with k - 1 above.
            EllipsoidPrincipalAxes(k, t.AtomAlphaCryst, angles, values, axes);
            out.Add(" ");
            out.AddEmphasised(c.CellLabels[k].str() + Spaces(7) +
                              Row({FormatFixed(values[0], 4, 4, loc), FormatFixed(values[1], 4, 4, loc),
                                   FormatFixed(values[2], 4, 4, loc)},
                                  {3, 3}));
            // Line k lists the components of axis k (column k of the axis matrix).
            for (int a = 0; a < 3; ++a)
                out.Add(Row({num(axes[0][a], 5), num(axes[1][a], 5), num(axes[2][a], 5)}, {7, 10}));
            out.Add(std::string(51, '_'));
        }
    }

    out.Add(" ");
    out.Add(" ");
    out.Add(" ");
    // The closing block repeats the indices below a row of stars, so they appear twice in a full
    // report.
    out.AddEmphasised(std::string(74, '*'));
    out.AddEmphasised("REFRACTIVE INDICES");
    AddIndexLines(out, t.NX, t.NY, t.NZ, loc);

    out.Add(" ");
    out.AddEmphasised("OPTICAL ROTATORY POWER IN DEGREES/MM");
    // Without optical rotation the line is still written, with zero, and t.RotatoryPower is not
    // read.
    out.AddEmphasised(FormatFixed(state.OptRotation ? t.RotatoryPower : 0.0, 4, 4, loc));
}

}  // namespace

// Copies values out, so later work on the result does not touch the state. Atom k of the state
// becomes Atoms[k - 1]; StorePreparation relies on that order when it writes the tensors back.
DipoleInput DipoleInputOf(const ProgramState& state) {
    const TCryst& c = state.Cryst;
    DipoleInput in;
    in.CellA = c.CellA;
    in.CellB = c.CellB;
    in.CellC = c.CellC;
    in.CellAlpha = c.CellAlpha;
    in.CellBeta = c.CellBeta;
    in.CellGamma = c.CellGamma;
    in.DirU = c.DirU;
    in.DirV = c.DirV;
    in.DirW = c.DirW;
    in.MeanIndex = c.MeanIndex;
    in.Lambda = c.Lambda;
    in.EwaldR = state.EwaldR;
    in.EwaldRS = state.EwaldRS;
    in.Renormalise = state.Renormalise;
    in.AlphaPrepared = state.AlphaPrepared;
    for (int k = 1; k <= c.NUnitCell; ++k) {
        DipoleAtom atom;
        atom.Label = c.CellLabels[k].str();
        for (int a = 1; a <= 3; ++a) {
            atom.Pos[static_cast<std::size_t>(a - 1)] = c.CellPos[a][k];
            for (int b = 1; b <= 3; ++b) atom.Polar[a - 1][b - 1] = c.CellPolar[a][b][k];
        }
        in.Atoms.push_back(atom);
    }
    return in;
}

Report BuildResultsHeader(const ProgramState& state, const NumberLocale& loc) {
    Report report;
    // An empty report here means no calculation is in progress, not an error. Since a successful
    // Go clears the flag, the header has to be built before the run ends.
    if (!state.CalcActive) return report;
    ReportWriter out(report);
    const TCryst& c = state.Cryst;
    const int n = c.NUnitCell;
    const auto fixed4 = [&loc](double v) { return FormatFixed(v, 4, 4, loc); };

    out.Add("");
    out.Add(c.Title.str());
    out.Add("");

    out.Add("Orthogonal U V W");
    out.Add(Row({FormatFixed(c.DirOrthX, 3, 3, loc), FormatFixed(c.DirOrthY, 3, 3, loc),
                 FormatFixed(c.DirOrthZ, 3, 3, loc)},
                {3, 6}));
    out.Add("");

    out.Add("Orthogonal x y z");
    // These are the orthogonal coordinates stored by StorePreparation, not the CellPos values that
    // went into the problem.
    for (int k = 1; k <= n; ++k)
        out.Add(c.CellLabels[k].str() + Spaces(3) +
                Row({fixed4(c.CellVec[1][k]), fixed4(c.CellVec[2][k]), fixed4(c.CellVec[3][k])}, {5, 5}));

    if (state.Renormalise) {
        out.Add(" ");
        out.Add("Renormalised Polarisabilities  11   22   33  23   13   12");
        for (int k = 1; k <= n; ++k) {
            std::string line = c.CellLabels[k].str() + Spaces(3);
            for (int m = 0; m < 6; ++m) {
                if (m > 0) line += Spaces(4);
                line += fixed4(c.CellPolar[kListed[m][0]][kListed[m][1]][k]);
            }
            out.Add(line);
        }
    }

    out.Add(" ");
    out.Add("Unit cell Volume = " + fixed4(c.CellVolume));

    if (state.CalcBonds) {
        out.Add(" ");
        out.Add("Bond distance check");
        // Runs over ordered pairs, so each distance is listed from both ends: 3 atoms give 6
        // lines. The first atom is shown by label, the second by its number in the cell.
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                if (i == j) continue;
                // |x_j - x_i| as the preparation computes it.
                double sum = 0.0;
                for (int a = 1; a <= 3; ++a) {
                    const double d = c.CellVec[a][j] - c.CellVec[a][i];
                    sum += d * d;
                }
                out.Add(c.CellLabels[i].str() + Spaces(3) + std::to_string(j) + Spaces(5) +
                        FormatGeneral(std::sqrt(sum), 4, loc));
            }
    }
    return report;
}

RunCost EstimateGoCost(const ProgramState& state, unsigned threads, long long runs, bool sharedSums) {
    RunShape shape;
    // A negative atom count is costed as zero; it is BeginGo that refuses a structure without
    // atoms.
    shape.Atoms = std::max(0, state.Cryst.NUnitCell);
    shape.OptRotation = state.OptRotation;
    shape.BondReport = state.CalcBonds;
    shape.Threads = threads;
    shape.Runs = runs;
    shape.SharedSums = sharedSums;
    return EstimateRunCost(shape);
}

GoResult RunGo(ProgramState& state, const NumberLocale& loc, const RunControl& control) {
    const RunCost cost = EstimateGoCost(state, control.Threads);
    // The check comes before the state is copied or changed, so a refused run leaves it untouched,
    // and OnEstimate is not called for it.
    CheckRunFits(cost, control.MemoryLimit);
    if (control.OnEstimate) control.OnEstimate(cost);
    ProgressMeter meter(control);
    meter.SetCost(cost);
    // A cancelled run gives the state back as it found it: Go changes tensors, coordinates and
    // settings on its way.
    std::optional<ProgramState> before;
    // The copy is made only when a cancel flag was supplied, which spares other runs a second
    // ProgramState.
    if (control.Cancel != nullptr) before = state;
    try {
        // Uses the defaults of RunGoMetered: no kept sums, and the full report.
        GoResult result = RunGoMetered(state, loc, meter, control.Threads);
        meter.Finish();
        return result;
    } catch (const CalculationCancelled&) {
        // Only cancellation restores the state. After other errors it keeps what was stored up to
        // the failure, and CalcActive if it was already set, so BuildResultsHeader can still give
        // the header.
        if (before) state = std::move(*before);
        throw;
    } catch (const std::bad_alloc&) {
        // Replaces the bare allocation failure with an error built from the estimated cost.
        throw OutOfMemory(cost);
    }
}

namespace {

// The start of every Go: no atoms is no result, and unprepared tensors become isotropic in the
// state itself, before anything is checked.
void BeginGo(ProgramState& state) {
    // Without atoms the sums describe empty space (epsilon the identity), which is no result.
    if (state.Cryst.NUnitCell <= 0) throw DipoleError("The structure has no atoms to calculate with.");
    // Set after the atom check, so a structure without atoms fails with the flag as it was.
    state.CalcActive = true;
    TCryst& c = state.Cryst;
    // Component 11 becomes the whole diagonal and the rest is zeroed: 11 = 2.5 and 22 = 4 give 2.5
    // on all three diagonal places. Component 11 is assigned to itself, so it stays valid as the
    // source throughout the loop, and repeating the step changes nothing.
    if (!state.AlphaPrepared)
        for (int k = 1; k <= c.NUnitCell; ++k)
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b) c.CellPolar[a][b][k] = a == b ? c.CellPolar[1][1][k] : 0.0;
}

}  // namespace

GoResult RunGoWithEngine(ProgramState& state, const NumberLocale& loc, const GoTensorEngine& engine, bool report) {
    BeginGo(state);
    TCryst& c = state.Cryst;
    DipoleInput in = DipoleInputOf(state);
    // The report flag is passed on because the bond table is not needed when no report is written.
    const DipolePreparation prep = PrepareDipoleCalculation(in, report);
    StorePreparation(state, in, prep);

    GoResult result;
    if (report) result.results = BuildResultsHeader(state, loc);
    const OpticsSettings settings{state.OptRotation, state.EllipsoidsOut || state.EllipsoidAxes};
    // The engine receives in as the preparation left it, together with prep. If it throws, the
    // geometry is already stored but the tensors in the state are still the earlier ones.
    result.tensors = engine(in, prep, settings);
    StoreTensors(state, result.tensors);

    if (report) {
        ReportWriter out(result.results);
        AddResults(out, state, result.tensors, loc);
    }
    if (c.NUnitCell > 0) c.CurCellAtom = c.NUnitCell;
    // Reached only on success; an exception from the preparation or the engine leaves the flag
    // set.
    state.CalcActive = false;
    return result;
}

// Makes no copy of the state, so a cancellation passing through here leaves it partly updated. A
// caller that needs it back must keep its own copy, as RunGo does.
GoResult RunGoMetered(ProgramState& state, const NumberLocale& loc, ProgressMeter& meter, unsigned threads,
                      LatticeSumsCache* sums, bool report) {
    BeginGo(state);
    TCryst& c = state.Cryst;

    DipoleInput in = DipoleInputOf(state);
    // With "Calculate Ellipsoid Axes" the crystal-axes tensors are needed even without
    // "Ellipsoids Output".
    const OpticsSettings settings{state.OptRotation, state.EllipsoidsOut || state.EllipsoidAxes};
    GoResult result;
    // Both branches keep the same order: prepare, store the preparation, build the header, solve.
    // They differ in where the matrix comes from.
    if (sums != nullptr) {
        // The solve reads the matrix from the kept sums: AReal and TImag are never assembled.
        KeptDipoleProblem problem = sums->Prepare(in, threads, &meter);
        StorePreparation(state, in, problem.Prep);
        if (report) result.results = BuildResultsHeader(state, loc);
        result.tensors = ComputeOpticalTensors(in, problem.Prep, problem.Matrix, problem.Workspace, settings, &meter,
                                               threads);
        // Hands the problem back to the cache once the solve has finished with its matrix and
        // workspace. It is moved from, so nothing may read problem after this; the tensors are
        // already in result.
        sums->Recycle(std::move(problem));
    } else {
        DipoleMatrices matrices = ComputeDipoleMatrix(in, threads, &meter);
        StorePreparation(state, in, matrices.Prep);
        if (report) result.results = BuildResultsHeader(state, loc);
        result.tensors = ComputeOpticalTensors(in, matrices, settings, &meter, threads);
    }
    StoreTensors(state, result.tensors);

    if (report) {
        ReportWriter out(result.results);
        AddResults(out, state, result.tensors, loc);
    }
    // Leaves the current cell atom on the last one, whichever was current before: a cell of 8
    // atoms ends with 8.
    if (c.NUnitCell > 0) c.CurCellAtom = c.NUnitCell;
    state.CalcActive = false;
    return result;
}

}  // namespace girovan
