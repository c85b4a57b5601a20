#include "girovan/optics/optictensors.h"

#include <gtest/gtest.h>

#include "girovan/optics/dipole_fixtures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace girovan {
namespace {

constexpr double kPi = std::numbers::pi;

using fixtures::Cell;
using fixtures::Diagonal;

DipoleInput Cubic(double edge, const std::vector<Vector3>& sites, double alpha) {
    DipoleInput in = Cell(edge, edge, edge, 90.0, 90.0, 90.0);
    for (const Vector3& p : sites) in.Atoms.push_back({"X", p, Diagonal(alpha, alpha, alpha)});
    return in;
}

using fixtures::Quartz;

// Four anisotropic atoms on a right-handed 4_1 helix along c of a tetragonal cell; `sign` = -1
// mirrors it through the plane x = 1/2 (and the tensors with it), giving the left-handed helix.
DipoleInput Helix(double sign) {
    DipoleInput in = Cell(5.0, 5.0, 6.0, 90.0, 90.0, 90.0);
    for (int k = 0; k < 4; ++k) {
        const double phi = k * kPi / 2.0;
        const double c = std::cos(phi), s = std::sin(phi);
        // Long axis 2.5, short axes 1.5, the long axis along the helix tangent in the ab plane.
        Matrix3 t = Diagonal(1.5, 1.5, 1.5);
        const double tx = -s, ty = c;
        t[0][0] += tx * tx;
        t[0][1] += tx * ty;
        t[1][0] += tx * ty;
        t[1][1] += ty * ty;
        t[0][1] *= sign;
        t[1][0] *= sign;
        in.Atoms.push_back({"C", {0.5 + sign * 0.25 * c, 0.5 + 0.25 * s, k / 4.0}, t});
    }
    return in;
}

// `in` repeated 2 x 2 x 2 times in a cell of doubled edges.
DipoleInput Supercell(const DipoleInput& base) {
    DipoleInput in = Cell(2 * base.CellA, 2 * base.CellB, 2 * base.CellC, base.CellAlpha, base.CellBeta,
                          base.CellGamma);
    in.DirU = base.DirU;
    in.DirV = base.DirV;
    in.DirW = base.DirW;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                for (DipoleAtom atom : base.Atoms) {
                    atom.Pos = {(atom.Pos[0] + i) / 2, (atom.Pos[1] + j) / 2, (atom.Pos[2] + k) / 2};
                    in.Atoms.push_back(atom);
                }
    return in;
}

OpticalTensors Calculate(DipoleInput in, bool optRotation = true) {
    OpticsSettings settings;
    settings.OptRotation = optRotation;
    return RunOpticalCalculation(in, settings);
}

double RelativeGap(double x, double y) { return std::fabs(x - y) / std::max(std::fabs(y), 1e-300); }

// Clausius-Mossotti is exact for identical isotropic atoms on a cubic Bravais lattice: the
// Lorentz field is 4 pi P / 3, so eps = (1 + 2x)/(1 - x) with x = 4 pi N alpha / (3 V), and each
// atom's effective polarisability is alpha / (1 - x).
TEST(OpticalTensors, CubicLatticesFollowClausiusMossotti) {
    struct Case {
        const char* name;
        double edge, alpha;
        std::vector<Vector3> sites;
    };
    const Case cases[] = {
        {"simple cubic", 4.0, 1.0, {{0, 0, 0}}},
        {"body-centred cubic", 4.5, 2.0, {{0, 0, 0}, {0.5, 0.5, 0.5}}},
        {"face-centred cubic", 5.0, 1.5, {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpticalTensors r = Calculate(Cubic(c.edge, c.sites, c.alpha));
        const double n = static_cast<double>(c.sites.size());
        const double x = 4.0 * kPi * n * c.alpha / (3.0 * c.edge * c.edge * c.edge);
        const double eps = (1.0 + 2.0 * x) / (1.0 - x);
        EXPECT_EQ(r.NUnitCell, static_cast<int>(c.sites.size()));
        EXPECT_NEAR(r.CellVolume, c.edge * c.edge * c.edge, 1e-9);
        for (int a = 0; a < 3; ++a) {
            EXPECT_LT(RelativeGap(r.Epsilon[a][a], eps), 1e-6) << r.Epsilon[a][a] << " vs " << eps;
            EXPECT_LT(RelativeGap(r.Eigenvalues[a], eps), 1e-6);
            for (int b = 0; b < 3; ++b) {
                if (a != b) {
                    EXPECT_EQ(r.Epsilon[a][b], 0.0);
                }
            }
        }
        for (const Matrix3& eff : r.AtomAlphaEff) {
            EXPECT_LT(RelativeGap(eff[1][1], c.alpha / (1.0 - x)), 1e-6);
        }
        EXPECT_LT(RelativeGap(r.NZ, std::sqrt(eps)), 1e-6);
        EXPECT_NEAR(r.NX, r.NZ, 1e-9);
        EXPECT_NEAR(r.NXY, 0.0, 1e-9);
        EXPECT_NEAR(r.NXZ, 0.0, 1e-9);
        EXPECT_NEAR(r.RotatoryPower, 0.0, 1e-9);
    }
}

// The new project: one atom with a unit tensor in a cubic 4 Angstrom cell, n = 1.5, 5000 A.
TEST(OpticalTensors, DefaultProjectWithAndWithoutRenormalisation) {
    const OpticalTensors plain = Calculate(Cubic(4.0, {{0, 0, 0}}, 1.0));
    EXPECT_NEAR(plain.Epsilon[2][2], 1.21010059, 1e-8);
    EXPECT_NEAR(plain.NX, 1.10004572, 1e-8);
    EXPECT_NEAR(plain.NZ, 1.10004572, 1e-8);

    DipoleInput in = Cubic(4.0, {{0, 0, 0}}, 1.0);
    in.Renormalise = true;
    DipoleMatrices m = ComputeDipoleMatrix(in);
    EXPECT_NEAR(m.Prep.RenormFactor, 4.4937866285, 1e-9);
    const OpticalTensors r = ComputeOpticalTensors(in, m, OpticsSettings{});
    EXPECT_NEAR(r.NX, 1.5, 1e-6);
    EXPECT_NEAR(r.NY, 1.5, 1e-6);
    EXPECT_NEAR(r.NZ, 1.5, 1e-6);
    // Eigenvectors of a multiple of the identity: an orthonormal set, row by row.
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            double dot = 0.0;
            for (int a = 0; a < 3; ++a) dot += r.Eigenvectors[k][a] * r.Eigenvectors[l][a];
            EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, 1e-12);
        }
}

// With inversion symmetry the gyration sum vanishes. The real inversion gives the dielectric
// tensor of the complex one up to the term of second order in the wave vector (a few 1e-10
// here), which the imaginary part feeds back into the real part of the inverse.
TEST(OpticalTensors, CentrosymmetricStructuresAreInactive) {
    struct Case {
        const char* name;
        std::function<DipoleInput()> make;
    };
    const Case cases[] = {
        {"CsCl type",
         [] {
             DipoleInput in = Cubic(4.1, {{0, 0, 0}}, 2.5);
             in.Atoms.push_back({"Cl", {0.5, 0.5, 0.5}, Diagonal(3.0, 3.0, 3.0)});
             in.DirU = 1;
             in.DirV = 1;
             return in;
         }},
        {"triclinic pair at +-x",
         [] {
             DipoleInput in = Cell(5.1, 6.3, 7.2, 78.0, 85.0, 102.0);
             const Matrix3 t{{{1.2, 0.1, 0.0}, {0.1, 1.0, 0.2}, {0.0, 0.2, 0.9}}};
             in.Atoms = {{"C1", {0.1, 0.2, 0.3}, t}, {"C2", {-0.1, -0.2, -0.3}, t}};
             in.DirU = 1;
             in.DirV = 2;
             in.DirW = 3;
             return in;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpticalTensors complex = Calculate(c.make());
        const OpticalTensors real = Calculate(c.make(), false);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                EXPECT_NEAR(complex.GyrationSum[a][b], 0.0, 1e-9);
                EXPECT_NEAR(complex.Epsilon[a][b], real.Epsilon[a][b], 1e-8);
                EXPECT_EQ(real.GyrationSum[a][b], 0.0);
            }
        EXPECT_NEAR(complex.RotatoryPower, 0.0, 1e-6);
        EXPECT_EQ(real.RotatoryPower, 0.0);
    }
}

struct ChiralCase {
    const char* name;
    std::function<DipoleInput(double)> make;
};
const ChiralCase kChiral[] = {{"quartz", Quartz}, {"4_1 helix", Helix}};

// Enantiomorphs have the same dielectric tensor and opposite rotatory power.
TEST(OpticalTensors, EnantiomorphsRotateOppositely) {
    for (const ChiralCase& c : kChiral) {
        SCOPED_TRACE(c.name);
        const OpticalTensors right = Calculate(c.make(1.0));
        const OpticalTensors left = Calculate(c.make(-1.0));
        EXPECT_GT(std::fabs(right.RotatoryPower), 1.0);
        EXPECT_LT(RelativeGap(left.RotatoryPower, -right.RotatoryPower), 1e-9);
        EXPECT_NEAR(left.NX, right.NX, 1e-12);
        EXPECT_NEAR(left.NY, right.NY, 1e-12);
        EXPECT_NEAR(left.NZ, right.NZ, 1e-12);
        EXPECT_GT(right.NZ - right.NX, 1e-3);   // uniaxial, not accidentally isotropic
        EXPECT_NEAR(right.NX, right.NY, 1e-8);  // the 120 degree cell converges less tightly
    }
}

// With the mean index fixed the rotatory power falls as 1 / lambda^2. The term of next order,
// of relative size about (2 pi n d / lambda)^2 for atom distances d, leaves 1e-4 between 5000
// and 10000 Angstrom in quartz and a hundred times less ten times further out; it also moves
// the indices by some 1e-6.
TEST(OpticalTensors, RotatoryPowerFallsAsInverseSquareOfWavelength) {
    struct Pair {
        double lambda, tolerance;
    };
    const Pair pairs[] = {{5000.0, 2e-4}, {50000.0, 2e-6}};
    for (const ChiralCase& c : kChiral)
        for (const Pair& p : pairs) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(p.lambda));
            DipoleInput in = c.make(1.0);
            in.Lambda = p.lambda;
            const OpticalTensors r1 = Calculate(in);
            in.Lambda = 2.0 * p.lambda;
            const OpticalTensors r2 = Calculate(in);
            EXPECT_LT(RelativeGap(4.0 * r2.RotatoryPower, r1.RotatoryPower), p.tolerance);
            EXPECT_NEAR(r2.NZ, r1.NZ, 2e-5);
        }
}

TEST(OpticalTensors, SupercellGivesTheSameResults) {
    for (const ChiralCase& c : kChiral) {
        SCOPED_TRACE(c.name);
        const OpticalTensors cell = Calculate(c.make(1.0));
        const OpticalTensors super = Calculate(Supercell(c.make(1.0)));
        EXPECT_EQ(super.NUnitCell, 8 * cell.NUnitCell);
        EXPECT_NEAR(super.NX, cell.NX, 1e-7);
        EXPECT_NEAR(super.NY, cell.NY, 1e-7);
        EXPECT_NEAR(super.NZ, cell.NZ, 1e-7);
        EXPECT_LT(RelativeGap(super.RotatoryPower, cell.RotatoryPower), 1e-6);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) EXPECT_NEAR(super.AlphaTotal[a][b], 8.0 * cell.AlphaTotal[a][b], 1e-4);
    }
}

// The per-atom tensors on the crystal axes, W S W^T with W the inverse of the unit-edge matrix
// B, turn back into the symmetric effective tensors S under B; the effective tensors sum to the
// total. Quartz, for a cell whose axes are not orthogonal.
TEST(OpticalTensors, EllipsoidTensorsReferToTheCrystalAxesOnRequest) {
    OpticsSettings settings;
    DipoleInput in = Quartz(1.0);
    EXPECT_TRUE(RunOpticalCalculation(in, settings).AtomAlphaCryst.empty());
    settings.EllipsoidsOut = true;
    in = Quartz(1.0);
    const OpticalTensors r = RunOpticalCalculation(in, settings);
    ASSERT_EQ(r.AtomAlphaCryst.size(), in.Atoms.size());

    Matrix3 m, w, unit{};
    CellMatrices(in, m, w);
    const double edges[3] = {in.CellA, in.CellB, in.CellC};
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 3; ++k) unit[a][k] = m[a][k] / edges[k];
    Matrix3 sum{};
    for (std::size_t i = 0; i < in.Atoms.size(); ++i)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                sum[a][b] += r.AtomAlphaEff[i][a][b];
                double back = 0.0;
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 3; ++l) back += unit[a][k] * r.AtomAlphaCryst[i][k][l] * unit[b][l];
                const double sym = 0.5 * (r.AtomAlphaEff[i][a][b] + r.AtomAlphaEff[i][b][a]);
                EXPECT_NEAR(back, sym, 1e-12);
                EXPECT_NEAR(r.AtomAlphaCryst[i][a][b], r.AtomAlphaCryst[i][b][a], 1e-15);
            }
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) EXPECT_NEAR(sum[a][b], r.AlphaTotal[a][b], 1e-12);
}

// Beyond the polarisation catastrophe (x > 1) the dipole matrix is not positive definite.
TEST(OpticalTensors, InvxFailureIsFatalWithTheProgramsNotice) {
    try {
        Calculate(Cubic(4.0, {{0, 0, 0}}, 20.0));
        FAIL() << "no InversionError";
    } catch (const InversionError& e) {
        EXPECT_EQ(e.Ifail, 2);
        EXPECT_EQ(std::string(e.what()),
                  "Error in invx ifail = 2 MATRIX NOT INVERTED PROBABLE ROUNDOFF ERRORS! OR INPUT "
                  "ERROR! CHECK AGAIN PLEASE PROGRAM EXECUTION STOPPED");
    }
}

}  // namespace
}  // namespace girovan
