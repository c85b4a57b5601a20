/*
 * Turns the dipole matrix of the unit cell into optical results by way of 3x3 block sums of its
 * inverse. Two routes give those sums: a solve started from ComputeOpticalTensors, or
 * InvertDipoleMatrix, which overwrites AReal and TImag and must run before BlockSumsOfInverse
 * reads them. Both end in OpticalTensorsFromBlockSums, which forms polarisability, dielectric
 * tensor, refractive indices and rotatory power in that order, each step using the one before. The
 * rotation flag must be the same for the inversion and the summing, since it decides whether TImag
 * takes part.
 */
#include "girovan/optics/optictensors.h"

#include "girovan/optics/dipolesolve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace girovan {

namespace {

std::string InvxMessage(int ifail) {
    return "Error in invx ifail = " + std::to_string(ifail) +
           " MATRIX NOT INVERTED PROBABLE ROUNDOFF ERRORS! OR INPUT ERROR! CHECK AGAIN PLEASE "
           "PROGRAM EXECUTION STOPPED";
}

Matrix3 Product(const Matrix3& p, const Matrix3& q) {
    Matrix3 r{};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int k = 0; k < 3; ++k) r[a][b] += p[a][k] * q[k][b];
    return r;
}

Matrix3 Transposed(const Matrix3& m) {
    Matrix3 r{};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) r[a][b] = m[b][a];
    return r;
}

Matrix3 Symmetrised(const Matrix3& m) {
    Matrix3 r{};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) r[a][b] = 0.5 * (m[a][b] + m[b][a]);
    return r;
}

// Index 0 is unused, so each extent must exceed the order by one: two atoms give order 6 and need
// at least 7 rows and columns.
void CheckOrder(const DipoleMatrices& m, int order) {
    // Rows and columns 1 .. order of AReal and TImag; AComplex needs row order + 1 as well.
    const auto check = [order](int rows, int cols, const char* name) {
        if (rows < order + 1 || cols < order + 1)
            throw RangeError(std::string(name) + " is too small for order " + std::to_string(order));
    };
    check(m.AReal.rows(), m.AReal.cols(), "AReal");
    check(m.TImag.rows(), m.TImag.cols(), "TImag");
}

}  // namespace

InversionError::InversionError(int ifail) : DipoleError(InvxMessage(ifail)), Ifail(ifail) {}

void InvertDipoleMatrix(DipoleMatrices& m, int atoms, bool optRotation, ProgressMeter* meter) {
    const int order = 3 * atoms;
    if (meter != nullptr) meter->Begin(CalcStage::Inversion);
    if (order <= 0) return;
    CheckOrder(m, order);
    // Without a meter the hook stays empty, and both inversion routines test it before calling it.
    ProgressHook progress;
    if (meter != nullptr) progress = [meter](double fraction) { meter->Advance(fraction); };
    if (!optRotation) {
        // This works directly in AReal, so a zero pivot met after the first row throws with the
        // matrix already partly eliminated.
        InvertReal(m.AReal, order, progress);
        return;
    }
    // invx takes the lower triangle shifted down one row and returns the upper triangle.
    adigits aComplex(order + 3, order + 3, "AComplex");
    // Element (p, i) with i <= p goes to row p + 1, strictly below the diagonal, so the input does
    // not overlap the upper triangle where invx builds its result. For example (2, 2) is read from
    // [3][2] while its result lands in [2][2].
    for (int p = 1; p <= order; ++p)
        for (int i = 1; i <= p; ++i) aComplex[p + 1][i] = Complex(m.AReal[p][i], m.TImag[p][i]);
    vdigits work(order + 3, "work");
    int ifail = 0;
    invx(order, aComplex, order + 3, work, ifail, progress);
    // Thrown before anything is copied back, so AReal and TImag still hold the assembled matrix
    // after a failure.
    if (ifail != 0) throw InversionError(ifail);
    // The inverse of a Hermitian matrix is Hermitian, so the lower triangle is filled by
    // mirroring: same real part, opposite imaginary part. The test i != p keeps the diagonal from
    // being rewritten with its sign flipped.
    for (int p = 1; p <= order; ++p)
        for (int i = p; i <= order; ++i) {
            const Complex v = aComplex[p][i];
            m.AReal[p][i] = v.real();
            m.AReal[i][p] = v.real();
            m.TImag[p][i] = v.imag();
            if (i != p) m.TImag[i][p] = -v.imag();
        }
}

DipoleBlockSums BlockSumsOfInverse(const DipoleMatrices& m, int atoms, bool optRotation) {
    DipoleBlockSums sums;
    const int n = atoms;
    if (n > 0) CheckOrder(m, 3 * n);
    sums.AtomAlphaEff.assign(static_cast<std::size_t>(std::max(n, 0)), Matrix3{});
    for (int i = 1; i <= n; ++i) {
        Matrix3& eff = sums.AtomAlphaEff[static_cast<std::size_t>(i - 1)];
        // Block (i, j) starts after row 3(i - 1) and column 3(j - 1): for i = 2, j = 3, a = 1, b =
        // 2 the element read is [4][8], added to eff[0][1].
        for (int j = 1; j <= n; ++j)
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b) eff[a - 1][b - 1] += m.AReal[3 * (i - 1) + a][3 * (j - 1) + b];
    }
    // The remainder modulo 3 folds every block onto one 3x3 matrix: element [4][8] is added to
    // [0][1].
    if (optRotation)
        for (int i = 1; i <= 3 * n; ++i)
            for (int j = 1; j <= 3 * n; ++j) sums.GyrationSum[(i - 1) % 3][(j - 1) % 3] += m.TImag[i][j];
    return sums;
}

OpticalTensors OpticalTensorsFromBlockSums(const DipoleInput& in, const DipolePreparation& prep, DipoleBlockSums sums,
                                           const OpticsSettings& settings) {
    OpticalTensors r;
    const int n = static_cast<int>(in.Atoms.size());
    r.NUnitCell = n;
    r.CellVolume = prep.CellVolume;
    if (sums.AtomAlphaEff.size() != in.Atoms.size())
        throw RangeError("the block sums do not match the number of atoms");

    // Moves the vector alone; sums.GyrationSum is still intact when it is read further down.
    r.AtomAlphaEff = std::move(sums.AtomAlphaEff);
    for (const Matrix3& eff : r.AtomAlphaEff)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) r.AlphaTotal[a][b] += eff[a][b];

    if (settings.EllipsoidsOut) {
        const Matrix3& w = prep.RecipMatrix;
        const Matrix3 wt = Transposed(w);
        // A block-row sum need not be symmetric, so its symmetric part is taken before the change
        // of axes. The second symmetrising removes the small asymmetry that rounding leaves in the
        // triple product.
        for (const Matrix3& eff : r.AtomAlphaEff) {
            const Matrix3 sym = Symmetrised(eff);
            const Matrix3 work = Product(Product(w, sym), wt);
            r.AtomAlphaSym.push_back(sym);
            r.AtomAlphaWork.push_back(work);
            r.AtomAlphaCryst.push_back(Symmetrised(work));
        }
    }

    // eps = 1 + 4 pi alpha / V, with 4 pi taken as 4 x 3.141592653589.
    const double fourPi = 4.0 * 3.141592653589;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            // With a polarisability of 10 and a volume of 100 a diagonal element becomes 1.25664 +
            // 1 = 2.25664. The 1 is added before the cutoff, which therefore judges the finished
            // element; an off-diagonal 5e-6 becomes exactly 0.
            double e = fourPi * r.AlphaTotal[a][b] / r.CellVolume;
            if (a == b) e += 1.0;
            if (std::fabs(e) < 1e-5) e = 0.0;
            r.Epsilon[a][b] = e;
        }
    int status = 0;
    // SymEigen3 reads the upper triangle of Epsilon and returns ascending values, so NX is the
    // smallest principal index, not the index along the first axis.
    SymEigen3(r.Epsilon, r.Eigenvalues, r.Eigenvectors, status);
    r.NX = std::sqrt(r.Eigenvalues[0]);
    r.NY = std::sqrt(r.Eigenvalues[1]);
    r.NZ = std::sqrt(r.Eigenvalues[2]);
    // These roots belong to the axes Epsilon is expressed in, so the differences below generally
    // differ from those of NX, NY and NZ. Diagonal elements 2.25 and 2.56 give 1.5 and 1.6, hence
    // NXY = 0.1.
    const double d1 = std::sqrt(r.Epsilon[0][0]);
    const double d2 = std::sqrt(r.Epsilon[1][1]);
    const double d3 = std::sqrt(r.Epsilon[2][2]);
    r.NXY = std::fabs(d1 - d2);
    r.NYZ = std::fabs(d2 - d3);
    r.NXZ = std::fabs(d1 - d3);

    if (settings.OptRotation) {
        r.GyrationSum = sums.GyrationSum;
        const Matrix3& g = r.GyrationSum;
        // The imaginary part of a Hermitian inverse is antisymmetric, and so is its block sum up
        // to rounding; one element of each off-diagonal pair is enough. Swapping the two indices
        // of an element would reverse its sign.
        const double gs = prep.DirOrthX * g[2][1] + prep.DirOrthY * g[0][2] + prep.DirOrthZ * g[1][0];
        // 57.29578 degrees per radian; pi^2 * 4e8 with pi = 3.141592653589793.
        const double pi = 3.141592653589793;
        // A positive gs gives a negative Rho for positive wavelength, index and volume.
        r.Rho = -(57.29578 * gs * pi * pi * 4.0e8) / (in.Lambda * in.MeanIndex * r.CellVolume);
        r.RotatoryPower = r.Rho * 0.1;
    }
    return r;
}

OpticalTensors OpticalTensorsFromInverse(const DipoleInput& in, const DipoleMatrices& m,
                                         const OpticsSettings& settings) {
    const int atoms = static_cast<int>(in.Atoms.size());
    DipoleBlockSums sums = BlockSumsOfInverse(m, atoms, settings.OptRotation);
    return OpticalTensorsFromBlockSums(in, m.Prep, std::move(sums), settings);
}

namespace {

// The solve is passed in as a callable so that both overloads share one order of stages. If it
// throws, the tensor stage is not begun.
template <typename Solve>
OpticalTensors SolveAndForm(const DipoleInput& in, const DipolePreparation& prep, const OpticsSettings& settings,
                            ProgressMeter* meter, Solve solve) {
    if (meter != nullptr) meter->Begin(CalcStage::Inversion);
    DipoleBlockSums sums = solve();
    if (meter != nullptr) meter->Begin(CalcStage::Tensors);
    OpticalTensors tensors = OpticalTensorsFromBlockSums(in, prep, std::move(sums), settings);
    if (meter != nullptr) meter->Advance(1.0);
    return tensors;
}

}  // namespace

OpticalTensors ComputeOpticalTensors(const DipoleInput& in, DipoleMatrices& m, const OpticsSettings& settings,
                                     ProgressMeter* meter, unsigned threads) {
    const int atoms = static_cast<int>(in.Atoms.size());
    return SolveAndForm(in, m.Prep, settings, meter,
                        [&] { return SolveDipoleBlockSums(m, atoms, settings.OptRotation, meter, threads); });
}

OpticalTensors ComputeOpticalTensors(const DipoleInput& in, const DipolePreparation& prep,
                                     const DipoleMatrixSource& source, adigits& workspace,
                                     const OpticsSettings& settings, ProgressMeter* meter, unsigned threads) {
    const int atoms = static_cast<int>(in.Atoms.size());
    return SolveAndForm(in, prep, settings, meter, [&] {
        return SolveDipoleBlockSums(source, workspace, atoms, settings.OptRotation, meter, threads);
    });
}

OpticalTensors RunOpticalCalculation(DipoleInput& in, const OpticsSettings& settings, unsigned threads) {
    // This must come first: it may change the tensors in the input, and it supplies the
    // preparation the next call reads.
    DipoleMatrices m = ComputeDipoleMatrix(in, threads);
    return ComputeOpticalTensors(in, m, settings, nullptr, threads);
}

}  // namespace girovan
