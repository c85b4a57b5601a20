#include "girovan/optics/dipolesums.h"

#include <gtest/gtest.h>

#include "girovan/optics/dipole_fixtures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace girovan {
namespace {

constexpr double kPi = std::numbers::pi;

using fixtures::Cell;
using fixtures::Diagonal;

DipoleInput SimpleCubic() {
    DipoleInput in = Cell(4.0, 4.0, 4.0, 90.0, 90.0, 90.0);
    in.Atoms = {{"Si", {0.0, 0.0, 0.0}, Diagonal(1.0, 1.0, 1.0)}};
    return in;
}

DipoleInput BodyCentredCubic() {
    DipoleInput in = Cell(3.5, 3.5, 3.5, 90.0, 90.0, 90.0);
    in.Atoms = {{"Cs", {0.0, 0.0, 0.0}, Diagonal(2.0, 2.0, 2.0)}, {"Cl", {0.5, 0.5, 0.5}, Diagonal(3.0, 3.0, 3.0)}};
    return in;
}

DipoleInput Triclinic() {
    DipoleInput in = Cell(5.1, 6.3, 7.2, 78.0, 85.0, 102.0);
    in.Atoms = {{"C1", {0.1, 0.2, 0.3}, Matrix3{{{1.2, 0.1, 0.0}, {0.1, 1.0, 0.2}, {0.0, 0.2, 0.9}}}},
                {"N2", {0.6, 0.15, 0.8}, Diagonal(0.8, 1.1, 1.3)},
                {"O3", {0.35, 0.7, 0.55}, Matrix3{{{0.7, 0.0, 0.05}, {0.0, 0.9, 0.0}, {0.05, 0.0, 1.1}}}}};
    in.DirU = 1;
    in.DirV = 2;
    in.DirW = 3;
    return in;
}

DipoleInput Quartz() { return fixtures::Quartz(); }

struct Structure {
    const char* name;
    std::function<DipoleInput()> make;
    double traceTolerance;
};

// The sums run over shells of equal index norm and stop after two shells that move no element
// by 1e-7. In the 120 degree cell of quartz the index norm follows the distance poorly (a + b is
// as short as a), so the tail left behind reaches a few 1e-6.
const Structure kStructures[] = {
    {"simple cubic", SimpleCubic, 1e-6},
    {"body-centred cubic", BodyCentredCubic, 1e-6},
    {"triclinic, 3 atoms", Triclinic, 1e-6},
    {"quartz, 9 atoms", Quartz, 1e-5},
};

// Element (a, b), 0-based, of block (i, j), 1-based, of a 1-based 3N matrix (TReal holds its
// values in the real parts, TImag is real).
double Block(const adigits& m, int i, int j, int a, int b) {
    return m[3 * (i - 1) + a + 1][3 * (j - 1) + b + 1].real();
}
double Block(const cdigits& m, int i, int j, int a, int b) { return m[3 * (i - 1) + a + 1][3 * (j - 1) + b + 1]; }

TEST(DipoleSums, QuartzStructureHasNineAtoms) { EXPECT_EQ(Quartz().Atoms.size(), 9u); }

TEST(DipoleSums, CellMatricesDescribeTheCell) {
    const DipoleInput cells[] = {Cell(4.0, 4.0, 4.0, 90.0, 90.0, 90.0), Cell(4.913, 4.913, 5.405, 90.0, 90.0, 120.0),
                                 Cell(5.1, 6.3, 7.2, 78.0, 85.0, 102.0)};
    for (const DipoleInput& in : cells) {
        SCOPED_TRACE(in.CellGamma);
        Matrix3 m, w;
        CellMatrices(in, m, w);
        const auto column = [&](int k) { return Vector3{m[0][k], m[1][k], m[2][k]}; };
        const auto dot = [](const Vector3& p, const Vector3& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
        const double edges[3] = {in.CellA, in.CellB, in.CellC};
        const double angles[3] = {in.CellAlpha, in.CellBeta, in.CellGamma};
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(std::sqrt(dot(column(k), column(k))), edges[k], 1e-12);
        for (int k = 0; k < 3; ++k) {
            const int p = (k + 1) % 3, q = (k + 2) % 3;
            EXPECT_NEAR(dot(column(p), column(q)) / (edges[p] * edges[q]), std::cos(angles[k] * kPi / 180.0), 1e-12);
        }
        EXPECT_EQ(m[0][1], 0.0);  // b along y
        EXPECT_EQ(m[2][1], 0.0);
        // RecipMatrix inverts the matrix of unit edge vectors.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                for (int k = 0; k < 3; ++k) sum += w[r][k] * m[k][c] / edges[c];
                EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-12);
            }
    }
}

TEST(DipoleSums, PreparationFillsCoordinatesDirectionVolumeAndReciprocalBasis) {
    DipoleInput in = Triclinic();
    const DipolePreparation prep = PrepareDipoleCalculation(in);
    EXPECT_NEAR(prep.CellVolume, DipoleCellVolume(in), 1e-9);
    EXPECT_EQ(prep.RenormFactor, 1.0);
    // The reciprocal basis is dual to the edges: a_k . g_l = delta_kl.
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            double sum = 0.0;
            for (int a = 0; a < 3; ++a) sum += prep.CellMatrix[a][k] * prep.Recip[a][l];
            EXPECT_NEAR(sum, k == l ? 1.0 : 0.0, 1e-12);
        }
    // s is parallel to M (1, 2, 3) and of unit length.
    Vector3 direction{};
    for (int a = 0; a < 3; ++a)
        direction[a] = prep.CellMatrix[a][0] + 2 * prep.CellMatrix[a][1] + 3 * prep.CellMatrix[a][2];
    const double length = std::hypot(direction[0], direction[1], direction[2]);
    EXPECT_NEAR(prep.DirOrthX, direction[0] / length, 1e-12);
    EXPECT_NEAR(prep.DirOrthY, direction[1] / length, 1e-12);
    EXPECT_NEAR(prep.DirOrthZ, direction[2] / length, 1e-12);
    // Bond distances between atoms as they lie in the cell.
    const Vector3& x1 = prep.CellVec[0];
    const Vector3& x3 = prep.CellVec[2];
    const double d13 = std::hypot(x3[0] - x1[0], x3[1] - x1[1], x3[2] - x1[2]);
    EXPECT_DOUBLE_EQ(prep.BondDist[1][3], d13);
    EXPECT_DOUBLE_EQ(prep.BondDist[3][1], d13);
    EXPECT_EQ(prep.BondDist[2][2], 0.0);
    EXPECT_EQ(prep.BondDist.rows(), 3 + 1);
}

TEST(DipoleSums, EveryBlockOfTRealHasTraceFourPi) {
    for (const Structure& structure : kStructures) {
        SCOPED_TRACE(structure.name);
        DipoleInput in = structure.make();
        const DipoleMatrices result = ComputeDipoleMatrix(in);
        const int n = static_cast<int>(in.Atoms.size());
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                const double trace = Block(result.TReal, i, j, 0, 0) + Block(result.TReal, i, j, 1, 1) +
                                     Block(result.TReal, i, j, 2, 2);
                EXPECT_NEAR(trace, 4.0 * kPi, structure.traceTolerance) << "block " << i << ", " << j;
            }
    }
}

// At a site of cubic symmetry a uniform polarisation gives the Lorentz field: the blocks of a
// row of TReal add up to (4 pi / 3) N times the unit matrix, and there is no first-order term.
TEST(DipoleSums, CubicSitesGiveTheLorentzFieldAndNoOpticalActivity) {
    for (auto make : {SimpleCubic, BodyCentredCubic}) {
        DipoleInput in = make();
        const DipoleMatrices result = ComputeDipoleMatrix(in);
        const int n = static_cast<int>(in.Atoms.size());
        for (int i = 1; i <= n; ++i)
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    double sum = 0.0;
                    for (int j = 1; j <= n; ++j) sum += Block(result.TReal, i, j, a, b);
                    EXPECT_NEAR(sum, a == b ? 4.0 * kPi / 3.0 * n : 0.0, 1e-6);
                }
        for (int t = 1; t <= 3 * n; ++t)
            for (int c = 1; c <= 3 * n; ++c) EXPECT_EQ(result.TImag[t][c], 0.0);
        // Clausius-Mossotti: the self block of the dipole matrix of one atom is
        // 1/alpha - 4 pi / (3 V).
        if (n == 1) {
            EXPECT_NEAR(result.AReal[1][1], 1.0 - 4.0 * kPi / (3.0 * 64.0), 1e-8);
        }
    }
}

TEST(DipoleSums, InteractionBlocksHaveTheSymmetryOfTheLattice) {
    DipoleInput in = Triclinic();
    const DipoleMatrices result = ComputeDipoleMatrix(in);
    const int n = static_cast<int>(in.Atoms.size());
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    // TReal is symmetric, and so is each block; the first-order term is
                    // antisymmetric between different atoms.
                    EXPECT_EQ(Block(result.TReal, i, j, a, b), Block(result.TReal, j, i, b, a));
                    EXPECT_NEAR(Block(result.TReal, i, j, a, b), Block(result.TReal, i, j, b, a), 1e-10);
                    if (i != j) {
                        EXPECT_EQ(Block(result.TImag, i, j, a, b), -Block(result.TImag, j, i, b, a));
                    }
                }
    // The optically active terms are there at all in this acentric structure.
    EXPECT_NE(Block(result.TImag, 2, 1, 0, 1), 0.0);

    // Reversing the pair vector leaves the zeroth-order sums and negates the first-order ones,
    // so the loop over j <= i loses nothing.
    const DipolePreparation& prep = result.Prep;
    const Vector3 d = {prep.CellVec[1][0] - prep.CellVec[0][0], prep.CellVec[1][1] - prep.CellVec[0][1],
                       prep.CellVec[1][2] - prep.CellVec[0][2]};
    const Vector3 minus = {-d[0], -d[1], -d[2]};
    const double x = prep.CellVolume / std::pow(in.EwaldRS, 3);
    Matrix3 s0p, s0m, k0p, k0m, ksp, ksm;
    Tensor3 s1p, s1m, k1p, k1m;
    RealSpaceSum(prep.CellMatrix, in.EwaldR, in.EwaldRS, d, x, s0p, s1p);
    RealSpaceSum(prep.CellMatrix, in.EwaldR, in.EwaldRS, minus, x, s0m, s1m);
    ReciprocalSpaceSum(prep.Recip, d, in.EwaldRS, in.EwaldR, k0p, ksp, k1p);
    ReciprocalSpaceSum(prep.Recip, minus, in.EwaldRS, in.EwaldR, k0m, ksm, k1m);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            EXPECT_NEAR(s0p[a][b], s0m[a][b], 1e-12);
            EXPECT_NEAR(k0p[a][b], k0m[a][b], 1e-12);
            EXPECT_NEAR(ksp[a][b], -ksm[a][b], 1e-12);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(s1p[a][b][c], -s1m[a][b][c], 1e-10);
                EXPECT_NEAR(k1p[a][b][c], -k1m[a][b][c], 1e-10);
            }
        }
}

// The shell tables change only where the lattice points and their pair-independent factors
// come from, not the arithmetic: every element equals that of the pairs summed on their own, to
// the last bit, on one thread and on several (the pairs then finish in another order). The cells
// include both ends of R, where the sums reach far more shells, and a supercell with pairs of
// every distance.
TEST(DipoleSums, ShellTablesGiveTheSeparateSumsBitForBit) {
    const auto widened = [](double r) {
        return [r] {
            DipoleInput in = Triclinic();
            in.EwaldR = r;
            return in;
        };
    };
    const std::pair<const char*, std::function<DipoleInput()>> cases[] = {
        {"simple cubic", SimpleCubic},
        {"body-centred cubic", BodyCentredCubic},
        {"triclinic", Triclinic},
        {"triclinic, R = 0.5", widened(kMinEwaldR)},
        {"triclinic, R = 7", widened(kMaxEwaldR)},
        {"quartz 2x2x2", [] { return fixtures::QuartzSupercell(2); }},
    };
    const auto bytesOf = [](const auto& m) {
        return std::vector<unsigned char>(reinterpret_cast<const unsigned char*>(m.data()),
                                          reinterpret_cast<const unsigned char*>(m.data() + m.rows() * m.cols()));
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        DipoleInput in = make();
        const DipolePreparation prep = PrepareDipoleCalculation(in);
        const int extent = 3 * static_cast<int>(in.Atoms.size()) + 3;
        adigits separateReal(extent, extent);
        cdigits separateImag(extent, extent);
        DipolePairLoopSeparate(in, prep, separateReal, separateImag, 1);
        for (unsigned threads : {1u, 2u, 0u}) {
            SCOPED_TRACE(threads);
            adigits tReal(extent, extent);
            cdigits tImag(extent, extent);
            DipolePairLoop(in, prep, tReal, tImag, threads);
            EXPECT_EQ(bytesOf(tReal), bytesOf(separateReal));
            EXPECT_EQ(bytesOf(tImag), bytesOf(separateImag));
        }
    }
}

// The kept sums serve the next run only while everything the pair loop reads is unchanged:
// new polarisabilities take them (and give ComputeDipoleMatrix's AReal and TImag to the last
// bit; TReal, the solve's workspace, is then left unfilled), a new wavelength or position
// computes them afresh. The storage handed back by one run serves the next.
TEST(DipoleSums, KeptSumsServeOnlyRunsThatChangeNothingTheSumsRead) {
    const auto same = [](const auto& x, const auto& y) {
        return x.rows() == y.rows() && x.cols() == y.cols() &&
               std::memcmp(x.data(), y.data(), sizeof(*x.data()) * static_cast<std::size_t>(x.rows() * x.cols())) == 0;
    };
    struct Change {
        const char* name;
        std::function<void(DipoleInput&)> apply;
        bool reused;
    };
    const Change changes[] = {
        {"nothing", [](DipoleInput&) {}, true},
        {"polarisabilities", [](DipoleInput& in) { in.Atoms[1].Polar = Diagonal(2.5, 2.5, 2.5); }, true},
        {"wavelength", [](DipoleInput& in) { in.Lambda *= 1.1; }, false},
        {"mean index", [](DipoleInput& in) { in.MeanIndex += 0.1; }, false},
        {"position", [](DipoleInput& in) { in.Atoms[2].Pos[0] += 0.01; }, false},
        {"direction", [](DipoleInput& in) { in.DirW = 1; }, false},
        {"Ewald R", [](DipoleInput& in) { in.EwaldR *= 1.1; }, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        for (bool recycled : {false, true}) {
            SCOPED_TRACE(recycled ? "recycled storage" : "fresh storage");
            LatticeSumsCache cache;
            DipoleInput first = Triclinic();
            DipoleMatrices used = cache.Compute(first);
            EXPECT_EQ(cache.Reused(), 0);
            if (recycled) {
                used.TReal.fill(Complex(7.0, 7.0));  // as a solve leaves its workspace
                cache.Recycle(std::move(used));
            }
            DipoleInput second = Triclinic();
            change.apply(second);
            DipoleInput alone = second;
            const DipoleMatrices kept = cache.Compute(second);
            const DipoleMatrices fresh = ComputeDipoleMatrix(alone);
            EXPECT_EQ(cache.Reused(), change.reused ? 1 : 0);
            if (!change.reused) {
                const auto inner = [](const adigits& m) {
                    std::vector<Complex> values;
                    for (int t = 1; t < m.rows() - 2; ++t)
                        for (int c = 1; c < m.cols() - 2; ++c) values.push_back(m[t][c]);
                    return values;
                };
                EXPECT_EQ(inner(kept.TReal), inner(fresh.TReal));
            }
            EXPECT_EQ(kept.TReal.rows(), fresh.TReal.rows());
            EXPECT_TRUE(same(kept.TImag, fresh.TImag));
            EXPECT_TRUE(same(kept.AReal, fresh.AReal));
        }
    }
}

// What the solve reads from the kept sums is what it reads from the assembled matrices, bit for
// bit, column by column in both layouts: at the run that computes the sums and at later runs
// with other tensors (one of them not symmetric, so that a transposed inverse would show), in a
// workspace handed back as a solve leaves it.
TEST(DipoleSums, KeptMatrixIsTheAssembledMatrixToTheLastBit) {
    const auto bits = [](const auto& values) {
        std::vector<unsigned char> bytes(sizeof(values[0]) * values.size());
        std::memcpy(bytes.data(), values.data(), bytes.size());
        return bytes;
    };
    const std::function<void(DipoleInput&)> changes[] = {
        [](DipoleInput&) {},
        [](DipoleInput& in) {
            in.Atoms[1].Polar = Matrix3{{{2.0, 0.3, 0.1}, {-0.2, 2.5, 0.0}, {0.15, 0.05, 3.0}}};
        },
        [](DipoleInput& in) { in.Atoms[0].Polar = Diagonal(0.5, 0.5, 0.5); },
    };
    LatticeSumsCache cache;
    long long run = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(run);
        DipoleInput in = Triclinic();
        change(in);
        DipoleInput alone = in;
        KeptDipoleProblem kept = cache.Prepare(in);
        const DipoleMatrices fresh = ComputeDipoleMatrix(alone);
        EXPECT_EQ(cache.Reused(), run);
        const int order = 3 * static_cast<int>(in.Atoms.size());
        const AssembledDipoleMatrix assembled(fresh.AReal, fresh.TImag, order);
        ASSERT_EQ(kept.Matrix.Order(), order);
        EXPECT_EQ(kept.Workspace.rows(), order + 3);
        // The preparation is Go's but for the bond distances, which no solve reads.
        EXPECT_EQ(kept.Prep.CellVec, fresh.Prep.CellVec);
        EXPECT_EQ(kept.Prep.AlphaInverse, fresh.Prep.AlphaInverse);
        EXPECT_EQ(kept.Prep.BondDist.rows(), 0);

        // A leading dimension beyond the order: the loads write their elements and nothing else.
        const int lda = order + 2;
        const std::size_t size = static_cast<std::size_t>(lda) * static_cast<std::size_t>(order);
        std::vector<Complex> keptColumns(size, Complex(7.0, 7.0)), assembledColumns(size, Complex(7.0, 7.0));
        kept.Matrix.LoadHermitianColumns(1, order, keptColumns.data(), lda);
        assembled.LoadHermitianColumns(1, order, assembledColumns.data(), lda);
        EXPECT_EQ(bits(keptColumns), bits(assembledColumns));
        EXPECT_EQ(keptColumns[static_cast<std::size_t>(lda) + 2], Complex(7.0, 7.0));  // below the diagonal

        std::vector<double> keptReal(size, 7.0), assembledReal(size, 7.0);
        kept.Matrix.LoadRealColumns(1, order, keptReal.data(), lda);
        assembled.LoadRealColumns(1, order, assembledReal.data(), lda);
        EXPECT_EQ(bits(keptReal), bits(assembledReal));
        EXPECT_EQ(keptReal[static_cast<std::size_t>(order)], 7.0);  // the padding of column 1

        std::vector<double> keptDiagonal, assembledDiagonal;
        for (int p = 1; p <= order; ++p) {
            keptDiagonal.push_back(kept.Matrix.DiagonalImag(p));
            assembledDiagonal.push_back(assembled.DiagonalImag(p));
        }
        EXPECT_EQ(bits(keptDiagonal), bits(assembledDiagonal));

        kept.Workspace.fill(Complex(7.0, 7.0));
        cache.Recycle(std::move(kept));
        ++run;
    }
    // A new wavelength computes the sums afresh; what is read then follows it.
    DipoleInput in = Triclinic();
    in.Lambda *= 1.1;
    DipoleInput alone = in;
    const KeptDipoleProblem kept = cache.Prepare(in);
    const DipoleMatrices fresh = ComputeDipoleMatrix(alone);
    EXPECT_EQ(cache.Reused(), run - 1);
    const int order = kept.Matrix.Order();
    std::vector<Complex> keptColumns(static_cast<std::size_t>(order * order)), assembledColumns(keptColumns);
    kept.Matrix.LoadHermitianColumns(1, order, keptColumns.data(), order);
    AssembledDipoleMatrix(fresh.AReal, fresh.TImag, order)
        .LoadHermitianColumns(1, order, assembledColumns.data(), order);
    EXPECT_EQ(bits(keptColumns), bits(assembledColumns));
}

// R sets only how the sum is split between the two lattices; the sum itself does not move.
TEST(DipoleSums, ResultsDoNotDependOnTheEwaldParameter) {
    for (auto make : {Triclinic, Quartz}) {
        DipoleInput reference = make();
        const DipoleMatrices base = ComputeDipoleMatrix(reference);
        const int order = 3 * static_cast<int>(reference.Atoms.size());
        for (double factor : {0.8, 1.3}) {
            SCOPED_TRACE(factor);
            DipoleInput in = make();
            in.EwaldR *= factor;
            const DipoleMatrices other = ComputeDipoleMatrix(in);
            for (int t = 1; t <= order; ++t)
                for (int c = 1; c <= order; ++c) {
                    EXPECT_NEAR(other.TReal[t][c].real(), base.TReal[t][c].real(), 1e-5);
                    EXPECT_NEAR(other.TImag[t][c], base.TImag[t][c], 1e-9);
                }
        }
    }
}

TEST(DipoleSums, ThreadCountDoesNotChangeOneBit) {
    DipoleInput in = Quartz();
    DipoleInput copy = in;
    const DipoleMatrices serial = ComputeDipoleMatrix(in, 1);
    for (unsigned threads : {0u, 4u}) {
        SCOPED_TRACE(threads);
        DipoleInput again = copy;
        const DipoleMatrices parallel = ComputeDipoleMatrix(again, threads);
        const auto same = [](const auto& x, const auto& y) {
            return x.rows() == y.rows() && x.cols() == y.cols() &&
                   std::memcmp(x.data(), y.data(), sizeof(*x.data()) * static_cast<std::size_t>(x.rows() * x.cols())) ==
                       0;
        };
        EXPECT_TRUE(same(serial.TReal, parallel.TReal));
        EXPECT_TRUE(same(serial.TImag, parallel.TImag));
        EXPECT_TRUE(same(serial.AReal, parallel.AReal));
    }
}

TEST(DipoleSums, DipoleMatrixIsScaledInteractionPlusInverseTensor) {
    DipoleInput in = Triclinic();
    DipoleMatrices result = ComputeDipoleMatrix(in);
    // Recompute the raw sums to compare with the assembled matrix.
    adigits tReal(12, 12);
    cdigits tImag(12, 12);
    DipolePairLoop(in, result.Prep, tReal, tImag, 1);
    const double v = result.Prep.CellVolume;
    const Matrix3 inverse = Invert3(in.Atoms[2].Polar);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            EXPECT_DOUBLE_EQ(result.AReal[1 + a][4 + b], -Block(tReal, 1, 2, a, b) / v);
            EXPECT_DOUBLE_EQ(result.AReal[7 + a][7 + b], -Block(tReal, 3, 3, a, b) / v + inverse[a][b]);
            const double imag = -Block(tImag, 2, 1, a, b) / v;
            EXPECT_EQ(Block(result.TImag, 2, 1, a, b), std::fabs(imag) < 1e-9 ? 0.0 : imag);
        }
}

TEST(DipoleSums, RenormalisationMeetsLorentzLorenzAndIsIdempotent) {
    DipoleInput in = Triclinic();
    in.Renormalise = true;
    const DipolePreparation first = PrepareDipoleCalculation(in);
    EXPECT_NE(first.RenormFactor, 1.0);
    double sum = 0.0;
    for (const DipoleAtom& atom : in.Atoms) sum += (atom.Polar[0][0] + atom.Polar[1][1] + atom.Polar[2][2]) / 3.0;
    const double n2 = in.MeanIndex * in.MeanIndex;
    EXPECT_NEAR(4.0 * kPi / (3.0 * DipoleCellVolume(in)) * sum, (n2 - 1.0) / (n2 + 2.0), 1e-10);
    EXPECT_NEAR(in.Atoms[0].Polar[0][1], 0.1 * first.RenormFactor, 1e-15);
    const DipolePreparation second = PrepareDipoleCalculation(in);
    EXPECT_NEAR(second.RenormFactor, 1.0, 1e-12);
}

TEST(DipoleSums, UnpreparedTensorsBecomeIsotropic) {
    DipoleInput in = Triclinic();
    in.AlphaPrepared = false;
    PrepareDipoleCalculation(in);
    EXPECT_EQ(in.Atoms[0].Polar, Diagonal(1.2, 1.2, 1.2));
    EXPECT_EQ(in.Atoms[1].Polar, Diagonal(0.8, 0.8, 0.8));
}

TEST(DipoleSums, UnusableInputStopsWithAMessage) {
    const struct {
        const char* what;
        std::function<void(DipoleInput&)> spoil;
        const char* message;
    } cases[] = {
        {"alpha22 zero", [](DipoleInput& in) { in.Atoms[1].Polar[1][1] = 0.0; },
         "One of your atoms has zero polarisability"},
        {"singular tensor",
         [](DipoleInput& in) {
             in.Atoms[1].Polar = Matrix3{{{1.0, 1.0, 0.0}, {1.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
         },
         "The polarisability tensor of atom 2 (N2) is singular"},
        {"zero direction", [](DipoleInput& in) { in.DirU = in.DirV = in.DirW = 0; },
         "The direction [0 0 0] has no orientation"},
        {"zero edge", [](DipoleInput& in) { in.CellB = 0.0; },
         "The cell 5.1, 0, 7.2, 78, 85, 102 has zero or negative volume"},
        {"angles that close no cell",
         [](DipoleInput& in) {
             in.CellAlpha = 60.0;
             in.CellBeta = 60.0;
             in.CellGamma = 150.0;
         },
         "The cell 5.1, 6.3, 7.2, 60, 60, 150 has zero or negative volume"},
        {"zero RS", [](DipoleInput& in) { in.EwaldRS = 0.0; },
         "The Ewald parameters R = 1.77245385090552 and RS = 0 must be positive"},
        {"R far above its range (hours of reciprocal shells)", [](DipoleInput& in) { in.EwaldR = 100.0; },
         "The Ewald parameter R = 100 is outside the range 0.5 to 7 in which the lattice sums "
         "converge (the default is sqrt(pi) = 1.77245385090552)"},
        {"R far below its range (direct shells without end)", [](DipoleInput& in) { in.EwaldR = 1e-5; },
         "The Ewald parameter R = 0.00001 is outside the range 0.5 to 7 in which the lattice "
         "sums converge (the default is sqrt(pi) = 1.77245385090552)"},
        {"RS so small that no shell bound is enough", [](DipoleInput& in) { in.EwaldRS = 1e-3; },
         "The lattice sums did not converge within 2000 shells: check the Ewald parameters R "
         "and RS."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        DipoleInput in = Triclinic();
        test.spoil(in);
        try {
            ComputeDipoleMatrix(in);
            ADD_FAILURE() << "no error";
        } catch (const DipoleError& error) {
            EXPECT_EQ(std::string(error.what()), test.message);
        }
    }
}

// The range of R is closed, and values outside it never reach the sums, whatever their size.
TEST(DipoleSums, EwaldRIsCheckedAgainstItsRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double r;
        bool accepted;
    } cases[] = {{kMinEwaldR, true}, {kMaxEwaldR, true}, {0.4999, false}, {7.001, false}, {1e10, false}, {inf, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.r);
        DipoleInput in = SimpleCubic();
        in.EwaldR = test.r;
        if (test.accepted) {
            EXPECT_NO_THROW(ComputeDipoleMatrix(in));
            continue;
        }
        try {
            ComputeDipoleMatrix(in);
            ADD_FAILURE() << "no error";
        } catch (const DipoleError& error) {
            EXPECT_EQ(std::string(error.what())
                          .rfind("The Ewald parameter R = " + FormatGeneral(test.r) + " is outside the range 0.5 to 7 ",
                                 0),
                      0u)
                << error.what();
        }
    }
}

// Real cells need a few dozen shells at the default R and RS: the bound lies far beyond.
TEST(DipoleSums, DefaultParametersConvergeFarWithinTheShellBound) {
    for (const Structure& structure : kStructures) {
        SCOPED_TRACE(structure.name);
        DipoleInput in = structure.make();
        const DipolePreparation prep = PrepareDipoleCalculation(in);
        const double x = prep.CellVolume / (in.EwaldRS * in.EwaldRS * in.EwaldRS);
        for (std::size_t i = 0; i < in.Atoms.size(); ++i)
            for (std::size_t j = 0; j <= i; ++j) {
                Vector3 d;
                for (int a = 0; a < 3; ++a) d[a] = prep.CellVec[i][a] - prep.CellVec[j][a];
                Matrix3 s0, k0, ks;
                Tensor3 s1, k1;
                EXPECT_LE(RealSpaceSum(prep.CellMatrix, in.EwaldR, in.EwaldRS, d, x, s0, s1), 30);
                EXPECT_LE(ReciprocalSpaceSum(prep.Recip, d, in.EwaldRS, in.EwaldR, k0, ks, k1), 30);
            }
    }
}

// Parameters far from the cell's scale once made either sum run for hours; now each stops at
// the bound with the message.
TEST(DipoleSums, SumsThatDoNotConvergeStopAtTheShellBound) {
    const DipoleInput cell = SimpleCubic();
    Matrix3 m, w;
    CellMatrices(cell, m, w);
    const Matrix3 g = Diagonal(0.25, 0.25, 0.25);
    const Vector3 d = {0.5, 1.0, 1.5};
    const struct {
        const char* what;
        std::function<int()> sum;
    } cases[] = {
        {"direct sum, R = 0.01",
         [&] {
             Matrix3 s0;
             Tensor3 s1;
             return RealSpaceSum(m, 0.01, 4.0, d, 1.0, s0, s1);
         }},
        {"reciprocal sum, R = 500",
         [&] {
             Matrix3 k0, ks;
             Tensor3 k1;
             return ReciprocalSpaceSum(g, d, 4.0, 500.0, k0, ks, k1);
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        try {
            test.sum();
            ADD_FAILURE() << "no error";
        } catch (const ConvergenceError& error) {
            EXPECT_EQ(std::string(error.what()), ConvergenceMessage());
            EXPECT_EQ(ConvergenceMessage(),
                      "The lattice sums did not converge within 2000 shells: check the Ewald "
                      "parameters R and RS.");
        }
    }
}

// The pair loop with a meter: the same bits as without, reports that rise to 1, and a cancel
// (here from the first report past the start) that ends the loop on every thread count.
TEST(DipoleSums, PairLoopReportsProgressAndStopsWhenCancelled) {
    DipoleInput in = Quartz();  // 45 pairs
    const DipolePreparation prep = PrepareDipoleCalculation(in);
    const int extent = 3 * static_cast<int>(in.Atoms.size()) + 3;
    adigits plainReal(extent, extent);
    cdigits plainImag(extent, extent);
    DipolePairLoop(in, prep, plainReal, plainImag, 1);
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        std::vector<double> fractions;
        RunControl control;
        control.OnProgress = [&](const CalcProgress& p) {
            EXPECT_EQ(p.Stage, CalcStage::Sums);
            fractions.push_back(p.Fraction);
        };
        ProgressMeter meter(control);
        adigits tReal(extent, extent);
        cdigits tImag(extent, extent);
        DipolePairLoop(in, prep, tReal, tImag, threads, &meter);
        EXPECT_EQ(std::memcmp(tReal.data(), plainReal.data(), sizeof(Complex) * extent * extent), 0);
        EXPECT_EQ(std::memcmp(tImag.data(), plainImag.data(), sizeof(double) * extent * extent), 0);
        ASSERT_GE(fractions.size(), 2u);
        EXPECT_EQ(fractions.front(), 0.0);
        EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
        EXPECT_LE(fractions.back(), 0.5);  // the default weight of the sums

        std::atomic<bool> cancel{false};
        control.Cancel = &cancel;
        control.OnProgress = [&](const CalcProgress& p) {
            if (p.Fraction > 0.0) cancel = true;
        };
        ProgressMeter cancelling(control);
        EXPECT_THROW(DipolePairLoop(in, prep, tReal, tImag, threads, &cancelling), CalculationCancelled);
        cancel = true;
        EXPECT_THROW(DipolePairLoop(in, prep, tReal, tImag, threads, &cancelling), CalculationCancelled);
    }
}

// A pair whose sums fail ends the loop on one thread as on several (the case of an RS far too
// small in UnusableInputStopsWithAMessage), and the failure reaches the caller.
TEST(DipoleSums, FailingPairStopsThePairLoopOnOneThread) {
    DipoleInput in = Quartz();
    in.EwaldRS = 1e-3;
    EXPECT_THROW(ComputeDipoleMatrix(in, 1), ConvergenceError);
}

}  // namespace
}  // namespace girovan
