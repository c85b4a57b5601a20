// The first half of the Go calculation: preparation of the unit-cell atoms (cell matrices,
// orthogonal coordinates, direction of propagation, renormalised polarisabilities), the Ewald
// sums of the dipole-dipole interaction tensor between every pair of atoms with its term of
// first order in the wave vector, and the assembly of the 3N x 3N dipole matrix.
//
// Conventions:
//  - Units: lengths and wavelength in Angstrom, polarisabilities and volumes in cubic Angstrom,
//    cell angles in degrees.
//  - Matrix3 and Tensor3 are 0-based: component a of the text's 1..3 is index a - 1. Atoms are
//    0-based in DipoleInput::Atoms and DipolePreparation::CellVec (atom i of the 1-based state
//    is element i - 1). The working matrices (TReal, TImag, AReal) are the 1-based arrays of
//    girovan/description/arrays.h with 3N + 3 rows and columns; component a (1..3) of atom i
//    (1..N) is index t = 3(i - 1) + a. BondDist[i][j] uses the atom numbers 1..N directly and
//    has N + 1 rows and columns.
//  - TReal is a complex array that holds real numbers: each value sits in the real part and the
//    imaginary part is 0 (its complex storage is the solve's workspace later, dipolesolve.h).
//    TImag, the first-order terms, is real. The dipole matrix element (t, c) is
//    AReal[t][c] + i TImag[t][c].
//  - The cell frame: y along b, a in the xy plane (see CellMatrices).
//  - The constants of the sums are the fixed decimal values given beside them in the source
//    (pi as 3.141592653589 in several places); they are part of the numerical results.
//  - Failures: DipoleError with a text for the user. "One of your atoms has zero
//    polarisability" is the program's own notice; the others name the atom, the direction or
//    the cell that cannot be used. RangeError comes from arrays too small for N atoms.
//  - The pair loop may run on several threads; the result is bit-identical for every thread
//    count because each pair is computed by the same sequence of operations and written to its
//    own elements.
#ifndef GIROVAN_OPTICS_DIPOLESUMS_H
#define GIROVAN_OPTICS_DIPOLESUMS_H

#include "girovan/optics/dipolematrixsource.h"
#include "girovan/optics/routines.h"
#include "girovan/optics/runcontrol.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace girovan {

// A structure the dipole calculation cannot use: zero polarisability, a singular tensor, the
// direction [0 0 0], a cell without volume, a non-positive Ewald parameter or wavelength.
class DipoleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lattice sums that have not converged within kMaxLatticeShells shells: the Ewald parameters
// R and RS do not suit the cell.
class ConvergenceError : public DipoleError {
public:
    using DipoleError::DipoleError;
};

// The last shell (index norm i^2 + j^2 + k^2) either lattice sum may reach. At the default R
// (sqrt(pi)) and RS (the cube root of the cell volume) the 40 cells of the shared test set,
// quartz among them, need at most 24 shells; at the ends of the range of R below at most 177
// (R = 0.5, the direct sum) and 192 (R = 7, the reciprocal sum; the cells long along c): the
// bound leaves a factor above ten, and a pair that reaches it costs a tenth of a second.
inline constexpr int kMaxLatticeShells = 2000;

// The range of the Ewald parameter R (with RS the cube root of the cell volume, R is the
// splitting in units of the cell), about a factor of four either side of the default. The
// shells needed grow as about 30 / R^2 in the direct sum and 4 R^2 in the reciprocal one:
// within this range realistic cells converge within a tenth of kMaxLatticeShells (R = 10
// already needs up to 428 shells, R = 50 up to 16000; R = 100 ran for hours before the bound).
inline constexpr double kMinEwaldR = 0.5;
inline constexpr double kMaxEwaldR = 7.0;

// "The lattice sums did not converge within <kMaxLatticeShells> shells: check the Ewald
// parameters R and RS."
std::string ConvergenceMessage();

using Vector3 = std::array<double, 3>;
using Tensor3 = std::array<Matrix3, 3>;  // [a][b][c]

// One atom of the full unit cell.
struct DipoleAtom {
    std::string Label;
    Vector3 Pos{};    // fractional x, y, z
    Matrix3 Polar{};  // polarisability tensor [i][j], cubic Angstrom, all nine elements as held
};

// Everything the preparation and the sums read; the names are those of the program state.
struct DipoleInput {
    double CellA = 0.0, CellB = 0.0, CellC = 0.0;             // Angstrom
    double CellAlpha = 0.0, CellBeta = 0.0, CellGamma = 0.0;  // degrees
    std::vector<DipoleAtom> Atoms;                            // NUnitCell atoms
    int DirU = 0, DirV = 0, DirW = 0;                         // direction of propagation
    double MeanIndex = 0.0;                                   // n
    double Lambda = 0.0;                                      // wavelength, Angstrom
    double EwaldR = 0.0;                                      // R, sqrt(pi) by default
    double EwaldRS = 0.0;                                     // RS, the cube root of the cell volume by default
    bool Renormalise = false;
    bool AlphaPrepared = true;  // when false the preparation makes every tensor isotropic
};

// Results of the preparation, kept for the report and used by the sums.
struct DipolePreparation {
    Matrix3 CellMatrix{};                                   // columns: the a, b, c edges; rows x, y, z
    Matrix3 RecipMatrix{};                                  // inverse of the matrix of unit edge vectors
    double DirOrthX = 0.0, DirOrthY = 0.0, DirOrthZ = 0.0;  // unit vector of [U V W]
    std::vector<Vector3> CellVec;                           // orthogonal coordinates per atom
    double CellVolume = 0.0;                                // a . (b x c) of CellMatrix
    double RenormFactor = 1.0;                              // the factor last applied
    cdigits BondDist{"BondDist"};                           // [i][j] = |x_j - x_i|, 1-based
    Matrix3 Recip{};                                        // G: columns a*, b*, c*
    std::vector<Matrix3> AlphaInverse;                      // inverse of each atom's tensor
};

// The cell matrix and the inverse of the unit-edge matrix from the six cell parameters. Throws
// DipoleError when the parameters give no cell of positive volume.
void CellMatrices(const DipoleInput& input, Matrix3& cellMatrix, Matrix3& recipMatrix);

// The unit vector along M (u, v, w). Throws DipoleError for the direction [0 0 0].
Vector3 DirectionVector(const Matrix3& cellMatrix, int u, int v, int w);

// Volume of the cell from its six parameters,
// a b c 2 sqrt(sin s sin(s - alpha) sin(s - beta) sin(s - gamma)), s = (alpha + beta + gamma)/2;
// 0 when the angles admit no cell.
double DipoleCellVolume(const DipoleInput& input);

// Scales every tensor so that the Lorentz-Lorenz relation holds for MeanIndex and returns the
// factor applied. Throws DipoleError when the cell has no volume or the mean polarisabilities
// sum to zero.
double RenormalisePolarisabilities(DipoleInput& input);

// The direct-lattice part of the Ewald sum for the pair vector d (orthogonal, Angstrom) with
// X = V / RS^3: the zeroth-order tensor S0 and the first-order tensor S1. The lattice site at
// the origin is left out when |d| <= 1e-5.
int RealSpaceSum(const Matrix3& cellMatrix, double ewaldR, double ewaldRS, const Vector3& d, double x, Matrix3& s0,
                 Tensor3& s1);

// The reciprocal-lattice part for the reciprocal basis G (columns a*, b*, c*): the cosine part
// K0, the sine part KS (used only by the convergence test) and the first-order tensor K1.
int ReciprocalSpaceSum(const Matrix3& recip, const Vector3& d, double ewaldRS, double ewaldR, Matrix3& k0, Matrix3& ks,
                       Tensor3& k1);

// Preparation steps of Go: isotropic tensors unless AlphaPrepared, the zero-polarisability
// check, the Ewald parameters (positive, R within kMinEwaldR .. kMaxEwaldR), cell matrices and
// direction, orthogonal coordinates, renormalisation when asked, bond distances (without
// `bondTable` BondDist is left empty: N^2 square roots that only a report reads, skipped by a
// rank of a distributed run that writes no report and by a scan point), reciprocal basis and
// volume, and the tensor inverses. Changes the tensors of `input` in place as those steps say.
// Throws DipoleError.
DipolePreparation PrepareDipoleCalculation(DipoleInput& input, bool bondTable = true);

// The pair loop over 1 <= j <= i <= N: fills TReal (real interaction sums, symmetric) and TImag
// (first-order terms) in the 1-based layout; both need at least 3N + 1 rows and columns and
// their elements 1..3N are overwritten. `threads` = 0 uses every CPU the process may run on
// (cpucount.h); the result does not depend on it. The lattice points of both sums, with
// everything of their terms that does not depend on the pair, are tabled once by shell and
// shared by all pairs, which take them in the order RealSpaceSum and ReciprocalSpaceSum do: the
// elements are those of DipolePairLoopSeparate to the last bit. The self-block diagonal of TReal is E_self - (K0 +
// S0)[a][a], every other element -(K0 + S0). With a meter the calling thread reports the fraction of pairs done while
// the workers run; a cancel or a pair that fails (ConvergenceError) stops every worker after
// the pair in hand, and the loop throws once all have ended.
void DipolePairLoop(const DipoleInput& input, const DipolePreparation& prep, adigits& tReal, cdigits& tImag,
                    unsigned threads = 0, ProgressMeter* meter = nullptr);

// The same pair loop with every pair's sums computed on their own by RealSpaceSum and
// ReciprocalSpaceSum, as it was done before the shell tables; kept as the yardstick of the
// tabled loop (its tests and benchmarks).
void DipolePairLoopSeparate(const DipoleInput& input, const DipolePreparation& prep, adigits& tReal, cdigits& tImag,
                            unsigned threads = 0, ProgressMeter* meter = nullptr);

// The elements of TReal (real parts) and TImag that the pair loop writes for the pair (i, j),
// j <= i: [a][b] is row 3(i - 1) + a + 1, column 3(j - 1) + b + 1. For i == j the block is the
// self block as the loop leaves it; for j < i the mirror block (j, i) holds Real transposed and
// -Imag transposed.
struct DipolePairBlock {
    Matrix3 Real{};
    Matrix3 Imag{};
};

// The pair loop for the listed pairs alone (1-based, j <= i), each handed to `sink` with the
// elements DipolePairLoop writes for it, to the last bit. The pairs run on `threads` threads (0:
// every CPU) over shared shell tables; `sink` is called under a lock, in no particular order.
// Throws RangeError for a pair outside the atoms and the ConvergenceError of a pair that fails
// (the remaining pairs are then left undone).
void DipolePairBlocks(const DipoleInput& input, const DipolePreparation& prep,
                      const std::vector<std::pair<int, int>>& pairs, unsigned threads,
                      const std::function<void(int, int, const DipolePairBlock&)>& sink);

// The dipole matrix A = AReal + i TImag: AReal = -TReal / V plus the atom's inverse tensor on
// the self blocks; TImag is scaled in place by -1 / V and cleared below 1e-9. The rows are shared
// among `threads` threads (0: every CPU); each element is computed alone, so the count changes
// nothing.
void AssembleDipoleMatrix(const DipoleInput& input, const DipolePreparation& prep, const adigits& tReal, cdigits& tImag,
                          cdigits& aReal, unsigned threads = 0);

// The working matrices of one run.
struct DipoleMatrices {
    DipolePreparation Prep;
    adigits TReal{"TReal"};
    cdigits TImag{"TImag"};
    cdigits AReal{"AReal"};
};

// Preparation, pair loop and assembly in one call, allocating the working matrices. The
// memory needed is not checked here (runcost.h).
DipoleMatrices ComputeDipoleMatrix(DipoleInput& input, unsigned threads = 0, ProgressMeter* meter = nullptr);

// The dipole matrix of one run read from the sums a LatticeSumsCache keeps and the run's inverse
// tensors: the elements AssembleDipoleMatrix writes, to the last bit, without the two matrices
// of the order that the assembly fills. It reads the cache's storage and is valid while the cache
// keeps the sums it was made from (until the cache's next Compute or Prepare).
class KeptDipoleMatrix final : public DipoleMatrixSource {
public:
    KeptDipoleMatrix() = default;

    int Order() const override { return m_order; }
    double DiagonalImag(int p) const override;
    void LoadHermitianColumns(int first, int last, Complex* a, int lda) const override;
    void LoadRealColumns(int first, int last, double* a, int lda) const override;

private:
    friend class LatticeSumsCache;
    // real and imag point at element (1, 1), row t at (t - 1) times the row's stride.
    KeptDipoleMatrix(const double* real, std::size_t realStride, const double* imag, std::size_t imagStride, int order,
                     std::vector<Matrix3> alphaInverse)
        : m_real(real),
          m_imag(imag),
          m_realStride(realStride),
          m_imagStride(imagStride),
          m_order(order),
          m_alphaInverse(std::move(alphaInverse)) {}

    const double* m_real = nullptr;  // AReal without the inverse tensors, row by row
    const double* m_imag = nullptr;  // TImag as assembled, row by row
    std::size_t m_realStride = 0, m_imagStride = 0;
    int m_order = 0;
    std::vector<Matrix3> m_alphaInverse;
};

// One run's dipole problem as LatticeSumsCache::Prepare leaves it: the preparation (without the
// bond distances), the matrix read from the kept sums and the storage for the solve's workspace
// (3N + 3 rows and columns).
struct KeptDipoleProblem {
    DipolePreparation Prep;
    KeptDipoleMatrix Matrix;
    adigits Workspace{"TReal"};
};

// The pair loop's results kept from one run for the next, for a series of runs that change only
// the polarisabilities (the points of a scan, the trials of a fit): the sums depend on the cell,
// the atoms' positions, the direction, the index, the wavelength and R and RS, not on the
// tensors. They are kept as the reals they are, already divided by the cell volume as the
// assembly divides them, 16 (3N)^2 bytes.
class LatticeSumsCache {
public:
    // What ComputeDipoleMatrix returns for `input`, to the last bit; the pair loop runs only when
    // something it reads differs from the last run that completed it (a first run always). A
    // run that takes the kept sums assembles AReal and TImag from them directly and leaves TReal
    // (the solve's workspace) unfilled; it still opens the Sums stage of the meter and closes it.
    DipoleMatrices Compute(DipoleInput& input, unsigned threads = 0, ProgressMeter* meter = nullptr);

    // The same run for the solve alone: the preparation, the pair loop when Compute would run it,
    // and the dipole matrix left in the kept sums, which the solve reads element by element
    // (dipolesolve.h) instead of the assembled AReal and TImag, with the same results to the
    // last bit. Neither matrix is allocated or written: a run that takes the kept sums touches
    // nothing of the order but the workspace, which is not cleared either.
    KeptDipoleProblem Prepare(DipoleInput& input, unsigned threads = 0, ProgressMeter* meter = nullptr);

    // Takes back the matrices of a run that is done with them, so that the next run of the same
    // size writes into their storage instead of allocating and clearing its own.
    void Recycle(DipoleMatrices&& used);
    void Recycle(KeptDipoleProblem&& used);

    // How many runs took the kept sums (for the tests).
    long long Reused() const { return m_reused; }

private:
    bool Holds(const DipoleInput& input, const DipolePreparation& prep) const;
    // The kept sums from the pair loop's `tReal` and `tImag` (both of the run's extent); tImag is
    // scaled in place and kept as it is.
    void Keep(const DipoleInput& input, const DipolePreparation& prep, const adigits& tReal, cdigits&& tImag,
              unsigned threads);
    KeptDipoleMatrix KeptMatrix(const DipolePreparation& prep) const;
    void AssembleKept(const DipoleInput& input, const DipolePreparation& prep, cdigits& tImag, cdigits& aReal,
                      unsigned threads) const;
    // The storage of the last run, when it has `extent` rows and columns.
    DipoleMatrices TakeSpare(int extent);

    bool m_valid = false;
    int m_order = 0;
    // What the pair loop reads, as it read it.
    double m_ewaldR = 0.0, m_ewaldRS = 0.0, m_meanIndex = 0.0, m_lambda = 0.0;
    DipolePreparation m_prep;
    // -TReal[t][c] / V, t and c 1..3N, row by row: allocated without clearing, since every
    // element is written, and first written by the threads of the pass that fills it.
    std::unique_ptr<double[]> m_real;
    std::size_t m_realSize = 0;
    cdigits m_imag{"TImag"};  // TImag as assembled, in the pair loop's own array
    long long m_reused = 0;
    DipoleMatrices m_spare;  // the storage handed back by Recycle
};

}  // namespace girovan

#endif
