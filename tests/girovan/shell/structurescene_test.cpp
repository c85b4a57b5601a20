// The structure view's geometry without widgets: projection, the outline of a projected
// ellipsoid, the painter's order, hit testing, the turn of a drag, and how the ellipsoids of a Go
// are put on the model's atoms.
#include <gtest/gtest.h>

#include "girovan/optics/ellipsoids.h"
#include "girovan/shell/structureellipsoids.h"
#include "girovan/shell/structurescene.h"

#include <cmath>
#include <random>

namespace {

using namespace girovan;

constexpr double kPi = 3.14159265358979323846;
const SceneMatrix kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

SceneCamera Camera(const SceneMatrix& rotation = kIdentity, double scale = 10.0) {
    SceneCamera camera;
    camera.rotation = rotation;
    camera.scale = scale;
    camera.centreX = 100;
    camera.centreY = 50;
    return camera;
}

// The furthest reach of the outline along window direction (cos t, sin t).
double EllipseReach(const ScreenEllipse& e, double t) {
    const double along = t - e.angle;
    return std::hypot(e.semiMajor * std::cos(along), e.semiMinor * std::sin(along));
}

SceneMatrix RandomRotation(std::mt19937& random) {
    std::uniform_real_distribution<double> turn(-300, 300);
    SceneMatrix r = kIdentity;
    for (int k = 0; k < 3; ++k) r = DragRotation(r, turn(random), turn(random));
    return r;
}

TEST(StructureScene, ProjectionPutsThePivotAtTheCentreWithYUpAndDepthTowardsTheViewer) {
    SceneCamera camera = Camera();
    camera.pivot = {1, 2, 3};
    struct Case {
        SceneVector point;
        double x, y, depth;
    } const cases[] = {
        {{1, 2, 3}, 100, 50, 0},
        {{2, 2, 3}, 110, 50, 0},      // +x to the right
        {{1, 3, 3}, 100, 40, 0},      // +y up, so up the window
        {{1, 2, 4.5}, 100, 50, 1.5},  // +z towards the viewer
    };
    for (const Case& c : cases) {
        const ScreenPoint p = Project(camera, c.point);
        EXPECT_NEAR(p.x, c.x, 1e-12);
        EXPECT_NEAR(p.y, c.y, 1e-12);
        EXPECT_NEAR(p.depth, c.depth, 1e-12);
    }
}

TEST(StructureScene, ASphereProjectsToACircleOfItsRadiusFromEveryDirection) {
    std::mt19937 random(7);
    const SceneMatrix sphere = EllipsoidMatrix({0.6, 0.6, 0.6}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
    for (int n = 0; n < 20; ++n) {
        const ScreenEllipse e = ProjectEllipsoid(Camera(RandomRotation(random), 25.0), sphere);
        EXPECT_NEAR(e.semiMajor, 15.0, 1e-9);
        EXPECT_NEAR(e.semiMinor, 15.0, 1e-9);
    }
}

TEST(StructureScene, AnAxisAlignedEllipsoidShowsTheTwoAxesAcrossTheView) {
    const std::array<SceneVector, 3> axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // Seen along z: a along the window's x, b along its y.
    ScreenEllipse e = ProjectEllipsoid(Camera(), EllipsoidMatrix({3, 2, 1}, axes));
    EXPECT_NEAR(e.semiMajor, 30, 1e-9);
    EXPECT_NEAR(e.semiMinor, 20, 1e-9);
    EXPECT_NEAR(std::sin(e.angle), 0, 1e-12);
    // The longer axis upright.
    e = ProjectEllipsoid(Camera(), EllipsoidMatrix({1, 2, 0.5}, axes));
    EXPECT_NEAR(e.semiMajor, 20, 1e-9);
    EXPECT_NEAR(e.semiMinor, 10, 1e-9);
    EXPECT_NEAR(std::abs(std::sin(e.angle)), 1, 1e-12);
    // Seen along x (model z turned onto the window's x): c and b.
    const SceneMatrix alongX{{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};
    e = ProjectEllipsoid(Camera(alongX), EllipsoidMatrix({3, 2, 4}, axes));
    EXPECT_NEAR(e.semiMajor, 40, 1e-9);
    EXPECT_NEAR(e.semiMinor, 20, 1e-9);
    EXPECT_NEAR(std::sin(e.angle), 0, 1e-12);
}

TEST(StructureScene, AnEllipsoidTurnedInTheViewPlaneTurnsItsOutlineTheWindowsWay) {
    // The long axis 30 degrees up from x: in the window (y down) that is -30 degrees.
    const double t = 30 * kPi / 180;
    const std::array<SceneVector, 3> axes{{{std::cos(t), std::sin(t), 0}, {-std::sin(t), std::cos(t), 0}, {0, 0, 1}}};
    const ScreenEllipse e = ProjectEllipsoid(Camera(), EllipsoidMatrix({2, 1, 1}, axes));
    EXPECT_NEAR(e.semiMajor, 20, 1e-9);
    EXPECT_NEAR(e.semiMinor, 10, 1e-9);
    EXPECT_NEAR(std::sin(2 * (e.angle + t)), 0, 1e-9);
    EXPECT_NEAR(std::cos(e.angle + t), 1, 1e-9);
}

// Any ellipsoid seen from any side: the outline reaches, in every window direction, exactly as
// far as the projected points of the ellipsoid's surface do.
TEST(StructureScene, TheOutlineOfAnyEllipsoidIsTheShadowOfItsSurface) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> length(0.2, 2.0);
    for (int n = 0; n < 10; ++n) {
        const SceneMatrix frame = RandomRotation(random);
        const std::array<SceneVector, 3> axes{{{frame[0][0], frame[0][1], frame[0][2]},
                                               {frame[1][0], frame[1][1], frame[1][2]},
                                               {frame[2][0], frame[2][1], frame[2][2]}}};
        const std::array<double, 3> s{length(random), length(random), length(random)};
        const SceneCamera camera = Camera(RandomRotation(random), 12.0);
        const ScreenEllipse e = ProjectEllipsoid(camera, EllipsoidMatrix(s, axes));
        for (double t = 0; t < 2 * kPi; t += kPi / 7) {
            double reach = 0;
            for (double u = 0; u < 2 * kPi; u += kPi / 180)
                for (double v = -kPi / 2; v <= kPi / 2; v += kPi / 180) {
                    SceneVector p{};
                    const double c[3] = {std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v)};
                    for (int k = 0; k < 3; ++k)
                        for (int r = 0; r < 3; ++r) p[r] += s[k] * c[k] * axes[k][r];
                    const ScreenPoint q = Project(camera, p);
                    reach = std::max(reach,
                                     (q.x - camera.centreX) * std::cos(t) + (q.y - camera.centreY) * std::sin(t));
                }
            EXPECT_NEAR(EllipseReach(e, t), reach, 0.01 * e.semiMajor) << n << " " << t;
        }
    }
}

TEST(StructureScene, ADragTurnsTheNearSideWithThePointerAndStaysARotation) {
    // Dragging right brings the point nearest the viewer to the right; dragging down, down.
    const SceneVector nearest{0, 0, 1};
    EXPECT_GT(Apply(DragRotation(kIdentity, 50, 0), nearest)[0], 0.4);
    EXPECT_LT(Apply(DragRotation(kIdentity, 0, 50), nearest)[1], -0.4);
    SceneMatrix r = kIdentity;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> step(-20, 20);
    for (int n = 0; n < 5000; ++n) r = DragRotation(r, step(random), step(random));
    const SceneMatrix product = Multiply(r, Transpose(r));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(product[i][j], i == j ? 1.0 : 0.0, 1e-12);
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                       r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    EXPECT_NEAR(det, 1.0, 1e-12);
}

StructureScene TwoAtomsInLine() {
    StructureScene scene;
    SceneAtom back{"Back", {0, 0, -2}, 0x0000FF, 0.5, {}};
    SceneAtom front{"Front", {0.2, 0, 2}, 0xFF0000, 0.5, {}};
    scene.atoms = {back, front};
    scene.bonds = {{{0, 0, -2}, {0.2, 0, 2}, 0x0000FF, 0xFF0000}};
    return scene;
}

TEST(StructureScene, PaintersOrderDrawsFromTheBackToTheFront) {
    const StructureScene scene = TwoAtomsInLine();
    const std::vector<DrawItem> order = PaintersOrder(scene, Camera());
    ASSERT_EQ(order.size(), 4u);
    for (std::size_t i = 1; i < order.size(); ++i) EXPECT_LE(order[i - 1].depth, order[i].depth);
    EXPECT_EQ(order.front().kind, DrawItem::Kind::Atom);
    EXPECT_EQ(order.front().index, 0);
    EXPECT_EQ(order.back().kind, DrawItem::Kind::Atom);
    EXPECT_EQ(order.back().index, 1);
    // The half at the back end, then the half at the front end, between the two balls.
    EXPECT_FALSE(order[1].second);
    EXPECT_TRUE(order[2].second);
    // Turned half a turn, the order reverses.
    const SceneMatrix turned{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
    EXPECT_EQ(PaintersOrder(scene, Camera(turned)).back().index, 0);
}

TEST(StructureScene, TheAtomUnderAPointIsTheNearestThatCoversIt) {
    StructureScene scene = TwoAtomsInLine();
    const SceneCamera camera = Camera();
    // Both balls cover the window centre; the front one is taken.
    EXPECT_EQ(AtomAt(scene, camera, 100, 50), 1);
    // Only the back ball reaches 4.5 px to the left; nothing 6 px left.
    EXPECT_EQ(AtomAt(scene, camera, 95.5, 50), 0);
    EXPECT_EQ(AtomAt(scene, camera, 94, 50), -1);
    const SceneMatrix turned{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
    EXPECT_EQ(AtomAt(scene, Camera(turned), 100, 50), 0);
    // With ellipsoids the outline counts: a long ellipsoid along x on the back atom reaches out.
    scene.atoms[0].ellipsoid = EllipsoidMatrix({2, 0.2, 0.2}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
    EXPECT_EQ(AtomAt(scene, camera, 85, 50, true), 0);
    EXPECT_EQ(AtomAt(scene, camera, 85, 50, false), -1);
}

TEST(StructureScene, TheCameraFitsTheWholeSceneWhicheverWayItIsTurned) {
    StructureScene scene;
    for (int v = 0; v < 8; ++v)
        scene.cellVertices[v] = {4.0 * (v == 1 || v == 4 || v == 5 || v == 6),
                                 4.0 * (v == 2 || v == 5 || v == 6 || v == 7),
                                 4.0 * (v == 3 || v == 4 || v == 6 || v == 7)};
    scene.atoms = {{"Si1", {0, 0, 0}, 0, 0.4, {}}, {"O1", {4, 4, 4}, 0, 0.4, {}}};
    std::mt19937 random(5);
    for (int n = 0; n < 10; ++n) {
        const SceneCamera camera = FitCamera(scene, RandomRotation(random), 400, 300, 20);
        for (const SceneVector& v : scene.cellVertices) {
            const ScreenPoint p = Project(camera, v);
            EXPECT_GE(p.x, 20 - 1e-9);
            EXPECT_LE(p.x, 380 + 1e-9);
            EXPECT_GE(p.y, 20 - 1e-9);
            EXPECT_LE(p.y, 280 + 1e-9);
        }
    }
}

// Go's frame has y along b; a model frame with x along a and z along c* is another. The
// ellipsoid axes must keep their place in the crystal, and every lattice image of a unit-cell
// atom takes that atom's ellipsoid.
TEST(StructureEllipsoids, AxesFollowTheCrystalIntoTheModelsFrameAndImagesShareTheirAtomsEllipsoid) {
    const double a = 4.9, b = 4.9, c = 5.4;
    const CellAngles angles{90, 90, 120};
    GoEllipsoids go;
    const Matrix3 f = EllipsoidFrameMatrices(angles).F;
    const std::array<double, 3> lengths{a, b, c};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) go.edges[r][k] = f[r][k] * lengths[k];
    // One atom with its longest axis along the edge b, one along c.
    const SceneVector bInGo{go.edges[0][1] / b, go.edges[1][1] / b, go.edges[2][1] / b};
    const SceneVector cInGo{go.edges[0][2] / c, go.edges[1][2] / c, go.edges[2][2] / c};
    CellEllipsoid first{{0.25, 0.5, 0.0}, {3.0, 1.0, 1.0}, {}};
    first.axes[0] = bInGo;
    CellEllipsoid second{{0.5, 0.0, 0.5}, {1.0, 1.0, 2.0}, {}};
    second.axes[2] = cInGo;
    // Complete the frames: any unit vectors across the long axis will do for these values.
    const auto across = [](const SceneVector& u) {
        SceneVector p{u[1], -u[0], 0};
        if (std::hypot(p[0], p[1]) < 1e-9) p = {1, 0, 0};
        const double n = std::hypot(p[0], p[1], p[2]);
        p = {p[0] / n, p[1] / n, p[2] / n};
        const SceneVector q{u[1] * p[2] - u[2] * p[1], u[2] * p[0] - u[0] * p[2], u[0] * p[1] - u[1] * p[0]};
        return std::array<SceneVector, 2>{p, q};
    };
    const auto fb = across(bInGo);
    first.axes[1] = fb[0];
    first.axes[2] = fb[1];
    const auto fc = across(cInGo);
    second.axes[0] = fc[0];
    second.axes[1] = fc[1];
    go.atoms = {first, second};
    EXPECT_NEAR(EllipsoidScaleFactor(go), 0.26, 1e-12);  // 0.8 / 3 = 0.2667, two digits down

    // The model: a along x, b in the xy plane.
    const double g = 120 * kPi / 180;
    const SceneMatrix model = FromColumns({a, 0, 0}, {b * std::cos(g), b * std::sin(g), 0}, {0, 0, c});
    const auto at = [&](const SceneVector& fractional) { return Apply(model, fractional); };
    StructureScene scene;
    scene.atoms = {{"O1", at({0.25, 0.5, 0.0}), 0, 0.5, {}},
                   {"O1", at({1.25, -0.5, 1.0}), 0, 0.5, {}},  // an image of the first
                   {"Si1", at({0.5, 0.0, 0.5}), 0, 0.5, {}},
                   {"X", at({0.1, 0.1, 0.1}), 0, 0.5, {}}};  // no atom of Go
    EXPECT_EQ(AttachEllipsoids(scene, model, go, 0.5), 3);
    ASSERT_TRUE(scene.atoms[0].ellipsoid && scene.atoms[1].ellipsoid && scene.atoms[2].ellipsoid);
    EXPECT_FALSE(scene.atoms[3].ellipsoid);
    // The longest semi-axis, 0.5 * 3, lies along b of the model: A b = 1.5^2 b.
    const SceneVector bModel{std::cos(g), std::sin(g), 0};
    for (int atom : {0, 1}) {
        const SceneVector ab = Apply(*scene.atoms[atom].ellipsoid, bModel);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(ab[k], 2.25 * bModel[k], 1e-6) << atom;
    }
    // Go's frame is built from single-precision angles: agreement to about 1e-7.
    const SceneVector cz = Apply(*scene.atoms[2].ellipsoid, {0, 0, 1});
    EXPECT_NEAR(cz[2], 1.0, 1e-6);  // (0.5 * 2)^2
    EXPECT_NEAR(cz[0], 0, 1e-6);
    EXPECT_NEAR(cz[1], 0, 1e-6);
}

}  // namespace
