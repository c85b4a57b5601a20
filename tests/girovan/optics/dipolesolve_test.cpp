#include "girovan/optics/dipolesolve.h"

#include <gtest/gtest.h>

#include "girovan/description/notice.h"
#include "girovan/description/projectcommands.h"
#include "girovan/optics/blasthreads.h"
#include "girovan/optics/dipole_fixtures.h"
#include "girovan/optics/go.h"
#include "girovan/project_fixture.h"
#include "platform/notify/notify.h"
#include "test_paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace girovan {
namespace {

// The agreement the solve keeps with the full inversion, relative to the largest element of
// each compared quantity (elements that vanish by symmetry are rounding noise on that scale).
constexpr double kAgreement = 1e-12;

// max |x - y| over max |y| of two equally long lists of numbers.
double RelativeGap(const std::vector<double>& x, const std::vector<double>& y) {
    double gap = 0.0, scale = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        gap = std::max(gap, std::fabs(x[k] - y[k]));
        scale = std::max(scale, std::fabs(y[k]));
    }
    return scale > 0.0 ? gap / scale : gap;
}

void Append(std::vector<double>& list, const Matrix3& m) {
    for (const auto& row : m) list.insert(list.end(), row.begin(), row.end());
}

std::vector<double> Effective(const std::vector<Matrix3>& tensors) {
    std::vector<double> list;
    for (const Matrix3& m : tensors) Append(list, m);
    return list;
}

std::vector<double> Flat(const Matrix3& m) {
    std::vector<double> list;
    Append(list, m);
    return list;
}

// Everything the report prints, in both paths' results, compared quantity by quantity.
void ExpectSameTensors(const OpticalTensors& solved, const OpticalTensors& inverted) {
    ASSERT_EQ(solved.AtomAlphaEff.size(), inverted.AtomAlphaEff.size());
    EXPECT_LT(RelativeGap(Effective(solved.AtomAlphaEff), Effective(inverted.AtomAlphaEff)), kAgreement);
    EXPECT_LT(RelativeGap(Effective(solved.AtomAlphaCryst), Effective(inverted.AtomAlphaCryst)), kAgreement);
    EXPECT_LT(RelativeGap(Flat(solved.AlphaTotal), Flat(inverted.AlphaTotal)), kAgreement);
    EXPECT_LT(RelativeGap(Flat(solved.Epsilon), Flat(inverted.Epsilon)), kAgreement);
    EXPECT_LT(RelativeGap({solved.NX, solved.NY, solved.NZ}, {inverted.NX, inverted.NY, inverted.NZ}), kAgreement);
    EXPECT_LT(RelativeGap(Flat(solved.GyrationSum), Flat(inverted.GyrationSum)), kAgreement);
    EXPECT_LT(RelativeGap({solved.RotatoryPower}, {inverted.RotatoryPower}), kAgreement);
    EXPECT_EQ(solved.RotatoryPower == 0.0, inverted.RotatoryPower == 0.0);
}

// The full inversion's tensors for `in` (renormalised in place when asked, as Go does).
OpticalTensors ByInversion(DipoleInput& in, const OpticsSettings& settings) {
    DipoleMatrices m = ComputeDipoleMatrix(in);
    InvertDipoleMatrix(m, static_cast<int>(in.Atoms.size()), settings.OptRotation);
    return OpticalTensorsFromInverse(in, m, settings);
}

DipoleInput Triclinic() {
    // Two anisotropic atoms, one tensor not symmetric: the complex path reads the lower triangle
    // of the matrix, the real one the whole matrix, in both paths alike.
    DipoleInput in = fixtures::Cell(5.1, 6.3, 7.2, 78.0, 85.0, 102.0);
    const Matrix3 t{{{1.2, 0.1, 0.0}, {0.1, 1.0, 0.2}, {0.0, 0.2, 0.9}}};
    const Matrix3 u{{{0.8, 0.05, 0.1}, {0.02, 1.1, 0.0}, {0.1, 0.0, 1.4}}};
    in.Atoms = {{"C1", {0.1, 0.2, 0.3}, t}, {"N1", {0.62, 0.41, 0.77}, u}};
    in.DirU = 1;
    in.DirV = 2;
    in.DirW = 3;
    return in;
}

TEST(DipoleSolve, AgreesWithTheFullInversion) {
    struct Case {
        const char* name;
        std::function<DipoleInput()> make;
    };
    const Case cases[] = {
        {"quartz", [] { return fixtures::Quartz(); }},
        {"quartz, other hand", [] { return fixtures::Quartz(-1.0); }},
        {"quartz 2x2x2 (72 atoms)", [] { return fixtures::QuartzSupercell(2); }},
        {"renormalised quartz 2x2x2",
         [] {
             DipoleInput in = fixtures::QuartzSupercell(2);
             in.Renormalise = true;
             return in;
         }},
        {"triclinic, anisotropic", Triclinic},
    };
    for (const Case& c : cases)
        for (const bool rotation : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (rotation ? ", rotation" : ", no rotation"));
            OpticsSettings settings;
            settings.OptRotation = rotation;
            settings.EllipsoidsOut = true;
            DipoleInput solvedInput = c.make(), invertedInput = c.make();
            const OpticalTensors solved = RunOpticalCalculation(solvedInput, settings);
            const OpticalTensors inverted = ByInversion(invertedInput, settings);
            ExpectSameTensors(solved, inverted);
            if (rotation && std::string(c.name).starts_with("quartz")) {
                EXPECT_GT(std::fabs(solved.RotatoryPower), 1.0);
            }
        }
}

// The solve leaves the assembled matrix as it is (TReal is its workspace), so the full inversion
// can follow it on the same matrices; and a TReal too small for the order is grown.
TEST(DipoleSolve, LeavesTheMatrixAndUsesTRealAsWorkspace) {
    DipoleInput in = fixtures::QuartzSupercell(2);
    const int atoms = static_cast<int>(in.Atoms.size());
    DipoleMatrices m = ComputeDipoleMatrix(in);
    const DipoleMatrices assembled = m;
    m.TReal.resize(0, 0);
    const DipoleBlockSums solved = SolveDipoleBlockSums(m, atoms, true);
    for (int t = 1; t <= 3 * atoms; ++t)
        for (int c = 1; c <= 3 * atoms; ++c) {
            ASSERT_EQ(m.AReal[t][c], assembled.AReal[t][c]);
            ASSERT_EQ(m.TImag[t][c], assembled.TImag[t][c]);
        }
    InvertDipoleMatrix(m, atoms, true);
    const DipoleBlockSums inverted = BlockSumsOfInverse(m, atoms, true);
    EXPECT_LT(RelativeGap(Effective(solved.AtomAlphaEff), Effective(inverted.AtomAlphaEff)), kAgreement);
    EXPECT_LT(RelativeGap(Flat(solved.GyrationSum), Flat(inverted.GyrationSum)), kAgreement);
}

// The notices sent to a person while it lives; all of them the program's own plain ones.
struct CapturedNotices {
    std::vector<std::string> texts;
    platform::ScopedNotifyHandler record{
        [this](const std::string& caption, const std::string& text, platform::NotifyIcon icon) {
            EXPECT_EQ(caption, kNoticeCaption) << text;
            EXPECT_EQ(icon, platform::NotifyIcon::None) << text;
            texts.push_back(text);
        }};
};

// What one path made of a matrix: 0 or InversionError's ifail, the exception text and the
// notices.
struct Outcome {
    int ifail = 0;
    std::string error;
    std::vector<std::string> notices;
};

using Hermitian = std::vector<std::vector<Complex>>;  // 0-based, full; order a multiple of 3

// The dipole matrices of a given Hermitian matrix: its lower triangle as the assembly leaves it
// (real part in AReal, imaginary part in TImag), the upper by symmetry.
DipoleMatrices MatricesOf(const Hermitian& h) {
    const int n = static_cast<int>(h.size());
    DipoleMatrices m;
    m.AReal.resize(n + 3, n + 3);
    m.TImag.resize(n + 3, n + 3);
    for (int t = 1; t <= n; ++t)
        for (int c = 1; c <= t; ++c) {
            const Complex v = h[t - 1][c - 1];
            m.AReal[t][c] = m.AReal[c][t] = v.real();
            m.TImag[t][c] = v.imag();
            if (c != t) m.TImag[c][t] = -v.imag();
        }
    return m;
}

// How a matrix is taken: inverted by invx, solved from the matrices, or solved from a source
// over them with a workspace of its own.
enum class Path { Invert, Solve, SolveFromSource };

Outcome Attempt(DipoleMatrices m, Path path) {
    const int atoms = static_cast<int>(m.AReal.rows() - 3) / 3;
    CapturedNotices notices;
    Outcome outcome;
    try {
        if (path == Path::Solve) {
            SolveDipoleBlockSums(m, atoms, true);
        } else if (path == Path::SolveFromSource) {
            adigits workspace;
            SolveDipoleBlockSums(AssembledDipoleMatrix(m.AReal, m.TImag, 3 * atoms), workspace, atoms, true);
        } else {
            InvertDipoleMatrix(m, atoms, true);
        }
    } catch (const InversionError& e) {
        outcome.ifail = e.Ifail;
        outcome.error = e.what();
    }
    outcome.notices = notices.texts;
    return outcome;
}

// An upper triangular factor with a positive diagonal and complex elements above it.
Hermitian RandomFactor(int n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    Hermitian u(static_cast<std::size_t>(n), std::vector<Complex>(static_cast<std::size_t>(n)));
    for (int i = 0; i < n; ++i) {
        u[i][i] = 1.0 + 0.5 * std::fabs(value(random));
        for (int j = i + 1; j < n; ++j) u[i][j] = Complex(value(random), value(random));
    }
    return u;
}

// U^H U with its pivot `pivot` (0-based) moved to `y`: the Schur complement there is then y.
Hermitian WithPivot(const Hermitian& u, int pivot, double y) {
    const int n = static_cast<int>(u.size());
    Hermitian h(u.size(), std::vector<Complex>(u.size()));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            Complex sum = 0.0;
            for (int k = 0; k < n; ++k) sum += std::conj(u[k][i]) * u[k][j];
            h[i][j] = sum;
        }
    for (int i = 0; i < n; ++i) h[i][i] = h[i][i].real();
    h[pivot][pivot] += y - std::norm(u[pivot][pivot]);
    return h;
}

Hermitian Diagonal(std::vector<Complex> d) {
    Hermitian h(d.size(), std::vector<Complex>(d.size()));
    for (std::size_t i = 0; i < d.size(); ++i) h[i][i] = d[i];
    return h;
}

// The pivot a "Y IS" notice names.
double PivotOf(const std::string& notice) {
    const std::string prefix = "**********Y IS ******* ";
    EXPECT_EQ(notice.substr(0, prefix.size()), prefix);
    return std::stod(notice.substr(prefix.size()));
}

// invx's failures, reproduced by the factorisation: the same ifail, the same exception text, the
// same notice; the pivot it names exactly where both compute it from the same few numbers, and
// otherwise to kAgreement of the matrix's scale (its elements are of order 1), since the factors
// differ in rounding.
TEST(DipoleSolve, FailuresReproduceInvx) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Hermitian h;
        int ifail;
        const char* notice;  // the exact notice; nullptr: none, or compare the pivot (exact false)
        bool exact;
    };
    Hermitian singularMinor = Diagonal({1.0, 1.0, 1.0});
    singularMinor[0][1] = Complex(0, 1);
    singularMinor[1][0] = Complex(0, -1);
    Hermitian indefinite = Diagonal({1.0, 1.0, 1.0});
    indefinite[0][1] = indefinite[1][0] = 2.0;
    const Case cases[] = {
        {"negative first pivot", Diagonal({-0.25, 1.0, 1.0}), 2, "**********Y IS ******* -0.25", true},
        {"indefinite leading minor", indefinite, 2, "**********Y IS ******* -3", true},
        {"singular leading minor", singularMinor, 2, "**********Y IS ******* 0", true},
        {"diagonal element not real", Diagonal({2.0, {3.0, 1e-300}, 1.0}), 1, nullptr, true},
        {"not real after a failing pivot", Diagonal({-1.0, {3.0, 1.0}, 1.0}), 2, "**********Y IS ******* -1", true},
        {"not real before a failing pivot", Diagonal({{2.0, 1.0}, -1.0, 1.0}), 1, nullptr, true},
        {"NaN on the diagonal", Diagonal({2.0, nan, 1.0}), 2, "**********Y IS ******* NAN", true},
        {"late pivot -0.7", WithPivot(RandomFactor(6, 11), 4, -0.7), 2, nullptr, false},
        {"last pivot -1e-3", WithPivot(RandomFactor(9, 12), 8, -1e-3), 2, nullptr, false},
        {"tiny pivot -1e-9", WithPivot(RandomFactor(6, 13), 3, -1e-9), 2, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DipoleMatrices m = MatricesOf(c.h);
        const Outcome inverted = Attempt(m, Path::Invert);
        const Outcome solved = Attempt(m, Path::Solve);
        const Outcome fromSource = Attempt(m, Path::SolveFromSource);
        EXPECT_EQ(fromSource.ifail, solved.ifail);
        EXPECT_EQ(fromSource.error, solved.error);
        EXPECT_EQ(fromSource.notices, solved.notices);
        ASSERT_EQ(inverted.ifail, c.ifail);  // the case shows what it says
        EXPECT_EQ(solved.ifail, inverted.ifail);
        EXPECT_EQ(solved.error, inverted.error);
        ASSERT_EQ(solved.notices.size(), inverted.notices.size());
        ASSERT_EQ(solved.notices.size(), c.ifail == 2 ? 1u : 0u);
        if (c.ifail != 2) continue;
        if (c.exact) {
            EXPECT_EQ(inverted.notices[0], c.notice);
            EXPECT_EQ(solved.notices[0], inverted.notices[0]);
        } else {
            const double expected = PivotOf(inverted.notices[0]);
            EXPECT_NEAR(PivotOf(solved.notices[0]), expected, std::max(std::fabs(expected), 1.0) * kAgreement);
        }
    }
}

// A positive definite matrix whose inverse holds numbers near the top of the range of doubles is
// still solved, from the matrices and from a source, as the full inversion solves it.
TEST(DipoleSolve, HugeSolutionsAreSolvedToo) {
    for (const double small : {1e-301, 1e-200}) {
        SCOPED_TRACE(small);
        Hermitian h = Diagonal({small, 2.0, 4.0, 1.0, 1.0, 1.0});
        h[1][4] = Complex(0.5, 0.25);
        h[4][1] = Complex(0.5, -0.25);
        const DipoleMatrices m = MatricesOf(h);
        DipoleMatrices inverted = m;
        InvertDipoleMatrix(inverted, 2, true);
        const DipoleBlockSums expected = BlockSumsOfInverse(inverted, 2, true);
        DipoleMatrices solved = m;
        const DipoleBlockSums fromMatrices = SolveDipoleBlockSums(solved, 2, true);
        adigits workspace;
        const DipoleBlockSums fromSource = SolveDipoleBlockSums(AssembledDipoleMatrix(m.AReal, m.TImag, 6), workspace,
                                                                2, true);
        EXPECT_DOUBLE_EQ(expected.AtomAlphaEff[0][0][0], 1.0 / small);
        for (const DipoleBlockSums* sums : {&fromMatrices, &fromSource}) {
            EXPECT_LT(RelativeGap(Effective(sums->AtomAlphaEff), Effective(expected.AtomAlphaEff)), kAgreement);
            EXPECT_LT(RelativeGap(Flat(sums->GyrationSum), Flat(expected.GyrationSum)), kAgreement);
        }
    }
}

// Without optical rotation a singular real matrix gets InvertReal's own verdict and message.
TEST(DipoleSolve, SingularRealMatrixFailsAsTheInversionDoes) {
    DipoleMatrices m;
    m.AReal.resize(6, 6);
    m.TImag.resize(6, 6);
    const double rows[3][3] = {{1.0, 2.0, 3.0}, {2.0, 4.0, 6.0}, {0.0, 0.0, 1.0}};
    for (int t = 1; t <= 3; ++t)
        for (int c = 1; c <= 3; ++c) m.AReal[t][c] = rows[t - 1][c - 1];
    std::string inverted, solved;
    try {
        DipoleMatrices copy = m;
        InvertDipoleMatrix(copy, 1, false);
    } catch (const NumericError& e) {
        inverted = e.what();
    }
    try {
        SolveDipoleBlockSums(m, 1, false);
    } catch (const NumericError& e) {
        solved = e.what();
    }
    EXPECT_NE(inverted, "");
    EXPECT_EQ(solved, inverted);
    // From a source the inversion gets the matrix assembled for it, with the same verdict (the
    // solve above has inverted what it could of m in place).
    std::string fromSource;
    try {
        for (int t = 1; t <= 3; ++t)
            for (int c = 1; c <= 3; ++c) m.AReal[t][c] = rows[t - 1][c - 1];
        adigits workspace;
        SolveDipoleBlockSums(AssembledDipoleMatrix(m.AReal, m.TImag, 3), workspace, 1, false);
    } catch (const NumericError& e) {
        fromSource = e.what();
    }
    EXPECT_EQ(fromSource, inverted);
}

// The bits of the block sums, for comparisons that must hold exactly.
std::vector<double> BitsOf(const DipoleBlockSums& sums) {
    std::vector<double> list = Effective(sums.AtomAlphaEff);
    Append(list, sums.GyrationSum);
    return list;
}

bool SameBits(const std::vector<double>& x, const std::vector<double>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), sizeof(double) * x.size()) == 0;
}

// The solve from a source is the solve from the matrices to the last bit, whether the source is
// the assembled matrices or the kept lattice sums (as a scan point takes them), with and without
// optical rotation, for any number of threads sharing the copy into the factor's layout: 243
// atoms make that copy large enough to be shared. The BLAS runs on one thread here, so that its
// own rounding stays the same throughout.
TEST(DipoleSolve, SourcesGiveTheSolveOfTheMatricesBitForBit) {
    const ScopedBlasThreads oneBlasThread(1);
    const DipoleInput input = fixtures::QuartzSupercell(3);
    const int atoms = static_cast<int>(input.Atoms.size());
    DipoleInput in = input;
    const DipoleMatrices assembled = ComputeDipoleMatrix(in);
    LatticeSumsCache cache;  // computes the sums at its first run only
    for (const bool rotation : {true, false}) {
        SCOPED_TRACE(rotation ? "rotation" : "no rotation");
        DipoleMatrices m = assembled;
        const std::vector<double> expected = BitsOf(SolveDipoleBlockSums(m, atoms, rotation, nullptr, 1));
        for (const unsigned threads : {1u, 2u, 0u}) {
            SCOPED_TRACE(threads);
            adigits workspace;
            const DipoleBlockSums fromAssembled =
                SolveDipoleBlockSums(AssembledDipoleMatrix(assembled.AReal, assembled.TImag, 3 * atoms), workspace,
                                     atoms, rotation, nullptr, threads);
            EXPECT_TRUE(SameBits(BitsOf(fromAssembled), expected));
            DipoleInput again = input;
            KeptDipoleProblem kept = cache.Prepare(again, threads);
            const DipoleBlockSums fromKept = SolveDipoleBlockSums(kept.Matrix, kept.Workspace, atoms, rotation, nullptr,
                                                                  threads);
            EXPECT_TRUE(SameBits(BitsOf(fromKept), expected));
            cache.Recycle(std::move(kept));
        }
        adigits workspace;
        EXPECT_THROW(SolveDipoleBlockSums(AssembledDipoleMatrix(assembled.AReal, assembled.TImag, 3 * atoms), workspace,
                                          atoms - 1, rotation),
                     RangeError);
    }
    EXPECT_EQ(cache.Reused(), 5);
}

// The beginning of the polarisation catastrophe through Go's own entry point: the notice and the
// error of invx.
TEST(DipoleSolve, PolarisationCatastropheGivesInvxsNoticeAndError) {
    DipoleInput in = fixtures::Cell(4.0, 4.0, 4.0, 90.0, 90.0, 90.0);
    in.Atoms = {{"X", {0.0, 0.0, 0.0}, fixtures::Diagonal(20.0, 20.0, 20.0)}};
    DipoleMatrices m = ComputeDipoleMatrix(in);
    const Outcome inverted = Attempt(m, Path::Invert);
    CapturedNotices notices;
    try {
        ComputeOpticalTensors(in, m, OpticsSettings{});
        FAIL() << "no InversionError";
    } catch (const InversionError& e) {
        EXPECT_EQ(e.Ifail, 2);
        EXPECT_EQ(e.what(), inverted.error);
    }
    ASSERT_EQ(inverted.notices.size(), 1u);
    EXPECT_EQ(notices.texts, inverted.notices);
}

// OpenBLAS divides the factorisation among its threads differently for each count, so the
// rounding may differ, but by no more; problems below order 512 are solved on one thread
// whatever the count, bit for bit alike. The count set before a solve is the count after it.
TEST(DipoleSolve, ThreadCountChangesNothingBeyondRounding) {
    const int threads = BlasThreadCount();
    if (threads == 0) GTEST_SKIP() << "the BLAS offers no thread control";
    for (const int repeat : {2, 3}) {
        SCOPED_TRACE(repeat);
        DipoleInput in = fixtures::QuartzSupercell(repeat);
        const int atoms = static_cast<int>(in.Atoms.size());
        const DipoleMatrices m = ComputeDipoleMatrix(in);
        std::vector<DipoleBlockSums> runs;
        for (const int count : {1, 2, 4, threads, threads}) {
            ASSERT_TRUE(SetBlasThreadCount(count));
            DipoleMatrices work = m;
            runs.push_back(SolveDipoleBlockSums(work, atoms, true));
            EXPECT_EQ(BlasThreadCount(), count);
        }
        SetBlasThreadCount(threads);
        for (std::size_t k = 1; k < runs.size(); ++k) {
            SCOPED_TRACE(k);
            const std::vector<double> eff = Effective(runs[k].AtomAlphaEff);
            const std::vector<double> first = Effective(runs[0].AtomAlphaEff);
            EXPECT_LT(RelativeGap(eff, first), kAgreement);
            EXPECT_LT(RelativeGap(Flat(runs[k].GyrationSum), Flat(runs[0].GyrationSum)), kAgreement);
            if (3 * atoms < 512) {
                EXPECT_EQ(eff, first);
                EXPECT_EQ(Flat(runs[k].GyrationSum), Flat(runs[0].GyrationSum));
            }
        }
    }
}

// The bundled example through Go, against the full inversion of the same unit cell.
class DipoleSolveExample : public projecttest::ComponentTest {};

TEST_F(DipoleSolveExample, BundledQuartzAgreesWithTheFullInversion) {
    if (HasFatalFailure()) return;
    const std::filesystem::path path = std::filesystem::path(KERBOS_TEST_DATA_DIR) / ".." / ".." / "examples" /
                                       "alpha-quartz.gyr";
    ProgramState state;
    OpenProject(Crystal(), state, path.string());
    ASSERT_EQ(state.Cryst.NUnitCell, 9);
    for (const bool rotation : {true, false}) {
        SCOPED_TRACE(rotation ? "rotation" : "no rotation");
        ProgramState run = state;
        run.OptRotation = rotation;
        run.EllipsoidsOut = true;
        DipoleInput in = DipoleInputOf(run);
        const OpticsSettings settings{rotation, true};
        const OpticalTensors inverted = ByInversion(in, settings);
        const GoResult go = RunGo(run);
        ExpectSameTensors(go.tensors, inverted);
        if (rotation) {
            EXPECT_GT(std::fabs(go.tensors.RotatoryPower), 1.0);
        }
    }
}

}  // namespace
}  // namespace girovan
