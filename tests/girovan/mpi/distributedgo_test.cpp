// The distributed Go against the single-process one, run by CTest under mpirun with 1 and with 4
// ranks: the same tensors to 1e-10 relative on a 576-atom quartz supercell, with and without
// optical rotation, and the same failures and notice at the polarisation catastrophe. Every rank
// checks its own result, so that a rank that went astray fails the test too.
#include <gtest/gtest.h>

#include "girovan/mpi/distributedgo.h"
#include "girovan/mpi/mpienv.h"
#include "girovan/optics/blasthreads.h"
#include "girovan/optics/cpucount.h"
#include "girovan/optics/dipole_fixtures.h"
#include "girovan/optics/dipolesums.h"
#include "girovan/optics/go.h"
#include "girovan/optics/optictensors.h"
#include "girovan/optics/routines.h"
#include "girovan/optics/runcost.h"
#include "platform/notify/notify.h"

#include <mpi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace girovan {
namespace {

constexpr double kRelative = 1e-10;

// The supercell of the Hermitian case: 4 x 4 x 4 quartz cells (576 atoms), fewer in a sanitized
// build.
#ifndef GIROVAN_DISTRIBUTED_TEST_REPEAT
#define GIROVAN_DISTRIBUTED_TEST_REPEAT 4
#endif
constexpr int kRepeat = GIROVAN_DISTRIBUTED_TEST_REPEAT;

// |x - y| within kRelative of the largest element of the tensor they belong to: the elements
// that vanish by symmetry are rounding noise on that scale.
void ExpectTensorNear(const Matrix3& x, const Matrix3& y, const char* what) {
    double scale = 0.0;
    for (const auto& row : y)
        for (double v : row) scale = std::max(scale, std::fabs(v));
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(x[a][b], y[a][b], kRelative * scale) << what << "[" << a << "][" << b << "]";
}

// Two NaNs are the same ending: an index of a dielectric tensor with a negative principal value.
void ExpectNear(double x, double y, const char* what) {
    if (std::isnan(x) && std::isnan(y)) return;
    EXPECT_NEAR(x, y, kRelative * std::fabs(y)) << what;
}

void ExpectSameTensors(const OpticalTensors& d, const OpticalTensors& s) {
    ASSERT_EQ(d.NUnitCell, s.NUnitCell);
    ExpectTensorNear(d.AlphaTotal, s.AlphaTotal, "AlphaTotal");
    ExpectTensorNear(d.Epsilon, s.Epsilon, "Epsilon");
    for (int k = 0; k < 3; ++k) ExpectNear(d.Eigenvalues[k], s.Eigenvalues[k], "Eigenvalues");
    for (auto [x, y, what] : {std::tuple{d.NX, s.NX, "NX"},
                              {d.NY, s.NY, "NY"},
                              {d.NZ, s.NZ, "NZ"},
                              {d.RotatoryPower, s.RotatoryPower, "RotatoryPower"}})
        ExpectNear(x, y, what);
    // The birefringences are differences of nearly equal indices: relative to the indices.
    for (auto [x, y] : {std::pair{d.NXY, s.NXY}, {d.NYZ, s.NYZ}, {d.NXZ, s.NXZ}})
        if (!std::isnan(x) || !std::isnan(y)) {
            EXPECT_NEAR(x, y, kRelative * std::fabs(s.NZ));
        }
    ExpectTensorNear(d.GyrationSum, s.GyrationSum, "GyrationSum");
    ASSERT_EQ(d.AtomAlphaEff.size(), s.AtomAlphaEff.size());
    for (std::size_t i = 0; i < s.AtomAlphaEff.size(); ++i)
        ExpectTensorNear(d.AtomAlphaEff[i], s.AtomAlphaEff[i], "AtomAlphaEff");
}

// The single process's Go on every rank at once, each on its share of the CPUs (as the
// distributed run takes them), so that the ranks do not crowd one another out.
OpticalTensors Serial(DipoleInput in, const OpticsSettings& settings) {
    const unsigned threads = std::max(1u, UsableCpuCount() / static_cast<unsigned>(mpi::Size()));
    const ScopedBlasThreads blas(static_cast<int>(threads));
    return RunOpticalCalculation(in, settings, threads);
}

OpticalTensors Distributed(DipoleInput in, const OpticsSettings& settings) {
    const DipolePreparation prep = PrepareDipoleCalculation(in);
    return mpi::DistributedTensors(in, prep, settings);
}

// The Hermitian matrix of 576 atoms (order 1728: 36 blocks each way over the grid), and the
// real one of 243 atoms (kRepeat below 4: smaller ones).
TEST(DistributedGo, QuartzSupercellAsOneProcess) {
    if (kRepeat == 4) {
        ASSERT_EQ(fixtures::QuartzSupercell(kRepeat).Atoms.size(), 576u);
    }
    for (const bool rotation : {true, false}) {
        SCOPED_TRACE(rotation ? "optical rotation" : "real matrix");
        const DipoleInput in = fixtures::QuartzSupercell(rotation ? kRepeat : kRepeat - 1);
        const OpticsSettings settings{rotation, true};
        const OpticalTensors distributed = Distributed(in, settings);
        const OpticalTensors serial = Serial(in, settings);
        ExpectSameTensors(distributed, serial);
        if (rotation) {
            EXPECT_GT(std::fabs(serial.RotatoryPower), 1.0);  // a case with something to compare
        }
    }
}

// A cubic lattice of 4 Angstrom, 3 x 3 x 3 cells of one atom each, polarisable beyond the
// catastrophe: the matrix is not positive definite. With optical rotation every rank fails as the
// single process does, with its notice; without it the real matrix is solved all the same, and
// every rank ends as the single process does, with its tensors or its failure. The real matrix
// also on 5 x 5 x 5 cells (order 375): its LU goes in two steps and pivots across them.
TEST(DistributedGo, NotPositiveDefiniteEndsAsTheSingleProcess) {
    for (const auto& [rotation, edge] : {std::pair{true, 3}, {false, 3}, {false, 5}}) {
        SCOPED_TRACE((rotation ? "optical rotation, edge " : "real matrix, edge ") + std::to_string(edge));
        DipoleInput in = fixtures::Cell(4.0 * edge, 4.0 * edge, 4.0 * edge, 90.0, 90.0, 90.0);
        for (int i = 0; i < edge; ++i)
            for (int j = 0; j < edge; ++j)
                for (int k = 0; k < edge; ++k)
                    in.Atoms.push_back({"X" + std::to_string(in.Atoms.size() + 1),
                                        {i / double(edge), j / double(edge), k / double(edge)},
                                        fixtures::Diagonal(20.0, 20.0, 20.0)});
        in.EwaldRS = std::cbrt(DipoleCellVolume(in));
        const OpticsSettings settings{rotation, false};
        struct Ending {
            std::string failure;  // what() of the exception, empty for none
            OpticalTensors tensors;
            std::vector<std::string> notices;
        };
        const auto attempt = [&](bool distributed) {
            Ending end;
            const platform::ScopedNotifyHandler record([&end](const std::string&, const std::string& text,
                                                              platform::NotifyIcon) { end.notices.push_back(text); });
            try {
                end.tensors = distributed ? Distributed(in, settings) : Serial(in, settings);
            } catch (const std::exception& e) {
                end.failure = e.what();
            }
            return end;
        };
        const Ending serial = attempt(false);
        const Ending distributed = attempt(true);
        EXPECT_EQ(distributed.failure, serial.failure);
        ASSERT_EQ(distributed.notices.size(), serial.notices.size());
        if (rotation) {
            ASSERT_NE(serial.failure, "");
            ASSERT_EQ(serial.notices.size(), 1u);
            // The pivot is the Schur complement from another factor: equal to the digits printed,
            // or nearly.
            const std::string prefix = "**********Y IS ******* ";
            ASSERT_EQ(distributed.notices[0].substr(0, prefix.size()), prefix);
            const double expected = std::stod(serial.notices[0].substr(prefix.size()));
            EXPECT_NEAR(std::stod(distributed.notices[0].substr(prefix.size())), expected,
                        1e-9 * std::max(1.0, std::fabs(expected)));
        } else if (serial.failure.empty()) {
            ExpectSameTensors(distributed.tensors, serial.tensors);
        }
    }
}

// The fallback of the real solve at an exactly zero LU pivot against InvertReal itself, on a
// regular matrix (the same block sums of the inverse) and on singular ones, whose zero pivot
// comes at a row of Gauss-Jordan's own (the same message). 7 atoms: order 21, every rank holding
// rows and the pivot rows moving between ranks.
TEST(DistributedGo, SingularRealMatrixGetsTheSingleProcessVerdict) {
    constexpr int kAtoms = 7;
    constexpr int kOrder = 3 * kAtoms;
    // A deterministic dense matrix, diagonally dominant: regular.
    const auto regular = [](int r, int c) {
        return r == c ? 30.0 + r : std::sin(0.7 * r + 1.3 * c) + 0.1 * std::cos(2.1 * r * c);
    };
    struct Case {
        const char* what;
        std::function<double(int, int)> element;  // 1-based
    };
    const Case cases[] = {
        {"regular", regular},
        // Row 9 repeats row 4: the elimination leaves it zero.
        {"two equal rows", [&regular](int r, int c) { return regular(r == 9 ? 4 : r, c); }},
        // Column 5 is zero: Gauss-Jordan meets the zero at once.
        {"a zero column", [&regular](int r, int c) { return c == 5 ? 0.0 : regular(r, c); }},
        // Row 13 is zero, behind pivots moved by a large last column in row 1: it stays zero.
        {"a zero row",
         [&regular](int r, int c) {
             if (r == 13) return 0.0;
             return regular(r, c) + (r == 1 && c == kOrder ? 100.0 : 0.0);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        cdigits single(kOrder + 1, kOrder + 1, "AReal");
        for (int r = 1; r <= kOrder; ++r)
            for (int c = 1; c <= kOrder; ++c) single[r][c] = k.element(r, c);
        std::string expected;
        std::vector<Matrix3> sums(kAtoms, Matrix3{});
        try {
            InvertReal(single, kOrder);
            for (int i = 1; i <= kAtoms; ++i)
                for (int j = 1; j <= kAtoms; ++j)
                    for (int a = 1; a <= 3; ++a)
                        for (int b = 1; b <= 3; ++b)
                            sums[i - 1][a - 1][b - 1] += single[3 * (i - 1) + a][3 * (j - 1) + b];
        } catch (const NumericError& e) {
            expected = e.what();
        }
        std::string failure;
        std::vector<Matrix3> distributed;
        try {
            distributed = mpi::InvertedBlockSumsByRows(kAtoms, [&k](int t, double* values) {
                for (int c = 1; c <= kOrder; ++c) values[c] = k.element(t, c);
            });
        } catch (const NumericError& e) {
            failure = e.what();
        }
        EXPECT_EQ(failure, expected);
        if (std::string(k.what) == "regular") {
            ASSERT_EQ(expected, "");
            ASSERT_EQ(distributed.size(), sums.size());
            // The same arithmetic in the same order: the same numbers.
            for (std::size_t i = 0; i < sums.size(); ++i)
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) EXPECT_DOUBLE_EQ(distributed[i][a][b], sums[i][a][b]);
        } else {
            EXPECT_NE(expected.find("singular matrix (zero pivot in row "), std::string::npos) << expected;
        }
    }
}

// The state of a pulled unit cell: the defaults of New (the 4 Angstrom cubic cell) with a body-
// centred pair of atoms.
ProgramState BodyCentredState() {
    ProgramState s;
    s.SetNewProjectDefaults();
    TCryst& c = s.Cryst;
    c.NUnitCell = 2;
    s.SizeArrays();
    const double pos[2][3] = {{0.0, 0.0, 0.0}, {0.5, 0.5, 0.5}};
    for (int k = 1; k <= 2; ++k) {
        c.CellLabels[k] = k == 1 ? "Na" : "Cl";
        for (int i = 1; i <= 3; ++i) {
            c.CellPos[i][k] = pos[k - 1][i - 1];
            for (int j = 1; j <= 3; ++j) c.CellPolar[i][j][k] = i == j ? 0.4 * k : 0.0;
        }
    }
    s.CalcBonds = true;
    return s;
}

bool HasLine(const Report& report, const std::string& text) {
    return std::any_of(report.begin(), report.end(), [&text](const ReportLine& l) { return l.text == text; });
}

// Rank 0 writes the Results report, bond distances and all, as the single process does; the
// other ranks make none of it, and every rank stores the same state and tensors.
TEST(DistributedGo, OnlyRankZeroMakesTheReportAndItsBonds) {
    ProgramState single = BodyCentredState();
    const GoResult expected = RunGo(single);
    ASSERT_TRUE(HasLine(expected.results, "Bond distance check"));
    ProgramState state = BodyCentredState();
    const GoResult result = mpi::RunGoDistributed(state);
    ExpectSameTensors(result.tensors, expected.tensors);
    EXPECT_EQ(state.Cryst.CellVolume, single.Cryst.CellVolume);
    EXPECT_EQ(state.Cryst.CellVec[1][2], single.Cryst.CellVec[1][2]);
    if (mpi::Rank() == 0) {
        ASSERT_EQ(result.results.size(), expected.results.size());
        EXPECT_TRUE(HasLine(result.results, "Bond distance check"));
    } else {
        EXPECT_TRUE(result.results.empty()) << result.results.size() << " lines";
    }
}

// A limit that every rank's share fits but for rank 0's bond-distance lines refuses the run with
// a message that says so, on every rank.
TEST(DistributedGo, TheBondLinesOfRankZeroCanExceedTheLimit) {
    const ProgramState state = BodyCentredState();  // bonds on
    const int ranks = mpi::Size();
    const std::uint64_t first = mpi::DistributedRankBytes(2, true, ranks, true, 0);
    const std::uint64_t others = mpi::DistributedRankBytes(2, true, ranks, true, 1);
    EXPECT_NO_THROW(mpi::CheckDistributedRunFits(state, first));
    const std::string expected = ranks == 1
                                     ? "The unit cell holds 2 atoms: each of the 1 ranks needs " + FormatBytes(first) +
                                           " of memory, more than the limit of " + FormatBytes(first - 1) + "."
                                     : "The unit cell holds 2 atoms: rank 0 needs " + FormatBytes(first) +
                                           " of memory with the bond distances of the report (each of the other " +
                                           std::to_string(ranks - 1) + " ranks " + FormatBytes(others) +
                                           "), more than the limit of " + FormatBytes(first - 1) + ".";
    try {
        mpi::CheckDistributedRunFits(state, first - 1);
        ADD_FAILURE() << "no refusal";
    } catch (const ResourceError& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
}

// A stop asked on one rank (the last) stops every rank at the same check, each with
// CalculationCancelled and the state as it was; the progress that rank 0 reported rose and
// stayed within the run.
TEST(DistributedGo, AStopOnOneRankStopsEveryRank) {
    ProgramState state = BodyCentredState();
    const ProgramState before = state;
    std::atomic<bool> stop{mpi::Rank() == mpi::Size() - 1};
    std::vector<double> fractions;
    RunControl control;
    control.Cancel = &stop;
    control.OnProgress = [&fractions](const CalcProgress& p) { fractions.push_back(p.Fraction); };
    EXPECT_THROW(mpi::RunGoDistributed(state, {}, control), CalculationCancelled);
    EXPECT_EQ(state.Cryst.CellVec[1][2], before.Cryst.CellVec[1][2]);
    EXPECT_FALSE(state.CalcActive);
    // And without a stop the same control runs to the end, reporting on rank 0 alone.
    stop = false;
    const GoResult done = mpi::RunGoDistributed(state, {}, control);
    EXPECT_GT(done.tensors.NX, 1.0);
    if (mpi::Rank() == 0) {
        ASSERT_FALSE(fractions.empty());
        EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
        EXPECT_EQ(fractions.back(), 1.0);
    } else {
        EXPECT_TRUE(fractions.empty());
    }
}

// The memory of one rank's share falls as the ranks grow; the whole matrix is never counted.
TEST(DistributedGo, RankShareShrinksWithTheRanks) {
    const std::uint64_t one = mpi::DistributedRankBytes(8000, true, 1);
    const std::uint64_t four = mpi::DistributedRankBytes(8000, true, 4);
    EXPECT_GT(one, 16ULL * 24000 * 24000);
    EXPECT_LT(four, one / 3);
    EXPECT_LT(mpi::DistributedRankBytes(8000, false, 4), four);
    // The bond lines of the report and the bond table are rank 0's alone.
    EXPECT_GE(mpi::DistributedRankBytes(8000, true, 4, true) - four, 112ULL * 8000 * 7999);
    for (const bool bonds : {false, true}) {
        const std::uint64_t other = mpi::DistributedRankBytes(8000, true, 4, bonds, 1);
        EXPECT_EQ(mpi::DistributedRankBytes(8000, true, 4, bonds, 3), other);
        EXPECT_EQ(mpi::DistributedRankBytes(8000, true, 4, bonds, 0) - other,
                  8ULL * 8001 * 8001 + (bonds ? 112ULL * 8000 * 7999 : 0))
            << bonds;
    }
}

}  // namespace
}  // namespace girovan

// Every rank runs every test; rank 0 alone prints.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const girovan::mpi::JobEnvironment session;
    if (!girovan::mpi::Running()) {
        std::fprintf(stderr, "distributedgo_test must run under mpirun\n");
        return 1;
    }
    if (girovan::mpi::Rank() != 0)
        delete testing::UnitTest::GetInstance()->listeners().Release(
            testing::UnitTest::GetInstance()->listeners().default_result_printer());
    int failed = RUN_ALL_TESTS() != 0 ? 1 : 0;
    MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    return failed;
}
