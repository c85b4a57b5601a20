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
#include "girovan/optics/optictensors.h"
#include "platform/notify/notify.h"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

void ExpectNear(double x, double y, const char* what) { EXPECT_NEAR(x, y, kRelative * std::fabs(y)) << what; }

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
    for (auto [x, y] : {std::pair{d.NXY, s.NXY}, {d.NYZ, s.NYZ}, {d.NXZ, s.NXZ}}) EXPECT_NEAR(x, y, kRelative * s.NX);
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

// A cubic lattice 3 x 3 x 3 of one atom each, polarisable beyond the catastrophe: the matrix is
// not positive definite, and every rank fails as the single process does, with its notice.
TEST(DistributedGo, NotPositiveDefiniteFailsAsTheSingleProcess) {
    DipoleInput in = fixtures::Cell(12.0, 12.0, 12.0, 90.0, 90.0, 90.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                in.Atoms.push_back({"X" + std::to_string(in.Atoms.size() + 1),
                                    {i / 3.0, j / 3.0, k / 3.0},
                                    fixtures::Diagonal(20.0, 20.0, 20.0)});
    in.EwaldRS = std::cbrt(DipoleCellVolume(in));
    const auto attempt = [&in](bool distributed, std::vector<std::string>& notices) {
        const platform::ScopedNotifyHandler record(
            [&notices](const std::string&, const std::string& text, platform::NotifyIcon) { notices.push_back(text); });
        try {
            if (distributed)
                Distributed(in, {});
            else
                Serial(in, {});
        } catch (const InversionError& e) {
            return std::string(e.what());
        }
        return std::string("no InversionError");
    };
    std::vector<std::string> serialNotices, distributedNotices;
    const std::string serial = attempt(false, serialNotices);
    const std::string distributed = attempt(true, distributedNotices);
    ASSERT_NE(serial, "no InversionError");
    EXPECT_EQ(distributed, serial);
    ASSERT_EQ(serialNotices.size(), 1u);
    ASSERT_EQ(distributedNotices.size(), 1u);
    // The pivot is the Schur complement from another factor: equal to the digits printed, or
    // nearly.
    const std::string prefix = "**********Y IS ******* ";
    ASSERT_EQ(distributedNotices[0].substr(0, prefix.size()), prefix);
    const double expected = std::stod(serialNotices[0].substr(prefix.size()));
    EXPECT_NEAR(std::stod(distributedNotices[0].substr(prefix.size())), expected,
                1e-9 * std::max(1.0, std::fabs(expected)));
}

// The memory of one rank's share falls as the ranks grow; the whole matrix is never counted.
TEST(DistributedGo, RankShareShrinksWithTheRanks) {
    const std::uint64_t one = mpi::DistributedRankBytes(8000, true, 1);
    const std::uint64_t four = mpi::DistributedRankBytes(8000, true, 4);
    EXPECT_GT(one, 16ULL * 24000 * 24000);
    EXPECT_LT(four, one / 3);
    EXPECT_LT(mpi::DistributedRankBytes(8000, false, 4), four);
    // The bond lines of the report are every rank's, whatever the ranks.
    EXPECT_GE(mpi::DistributedRankBytes(8000, true, 4, true) - four, 112ULL * 8000 * 7999);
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
