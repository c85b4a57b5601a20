// What the structure view draws, and the geometry of drawing it, without Qt: the atoms, bonds,
// cell and direction of a crystal as plain values, the orthographic camera that turns them into
// window positions, the painter's order of the drawn parts, the outline of an ellipsoid seen
// along the view direction, and the atom under a window point.
//
// Conventions:
//  - Positions and lengths in Angstrom, in the orthogonal frame of the crystal library's
//    structure model (its edge vectors a, b, c); window positions in pixels, x to the right and
//    y downwards.
//  - Matrices are row-major: m[r][c]. A rotation turns model vectors into view vectors; in the
//    view frame x points right, y up and z towards the viewer, so a larger depth is nearer.
//  - Colours are 0x00BBGGRR, as the library gives them.
//  - Indices are 0-based.
#ifndef GIROVAN_SHELL_STRUCTURESCENE_H
#define GIROVAN_SHELL_STRUCTURESCENE_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace girovan {

using SceneVector = std::array<double, 3>;
using SceneMatrix = std::array<std::array<double, 3>, 3>;

struct SceneAtom {
    std::string label;
    SceneVector position{};
    std::uint32_t colour = 0;
    double radius = 0.0;  // the display radius the model gives, Angstrom
    // The ellipsoid drawn in place of the ball, as the matrix A of the surface x^T A^-1 x = 1
    // about the atom (A = sum of s_k^2 u_k u_k^T for semi-axes s_k along unit axes u_k).
    std::optional<SceneMatrix> ellipsoid;
};

struct SceneBond {
    SceneVector start{};
    SceneVector end{};
    std::uint32_t startColour = 0;  // of the atom at the start; the stick's first half
    std::uint32_t endColour = 0;
};

struct StructureScene {
    std::vector<SceneAtom> atoms;
    std::vector<SceneBond> bonds;
    bool drawCell = true;
    std::uint32_t background = 0;
    // The corners of one cell in the library's order: 0, a, b, c, a+c, a+b, a+b+c, b+c.
    std::array<SceneVector, 8> cellVertices{};
    // The direction of propagation: a unit vector, drawn from the cell centre; absent for a
    // zero direction.
    std::optional<SceneVector> direction;
    std::string directionLabel;
};

// The twelve cell edges as pairs of indices into cellVertices.
extern const std::array<std::array<int, 2>, 12> kCellEdges;

// The centre of the cell (the mean of its corners).
SceneVector CellCentre(const StructureScene& scene);

// The window position and depth of a point.
struct ScreenPoint {
    double x = 0.0;
    double y = 0.0;
    double depth = 0.0;  // view z, Angstrom: larger is nearer
};

// An orthographic camera: the point `pivot` appears at the window position (centreX, centreY),
// `scale` pixels per Angstrom, turned by `rotation`.
struct SceneCamera {
    SceneMatrix rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    SceneVector pivot{};
    double scale = 40.0;
    double centreX = 0.0;
    double centreY = 0.0;
};

ScreenPoint Project(const SceneCamera& camera, const SceneVector& point);

// The camera turned by a mouse drag of (dx, dy) pixels: about the view's vertical axis by dx
// and about its horizontal axis by dy, `radiansPerPixel` each. The result stays a rotation.
SceneMatrix DragRotation(const SceneMatrix& rotation, double dx, double dy, double radiansPerPixel = 0.01);

// A camera that shows the whole scene in a window of width x height pixels with a margin of
// `margin` pixels, turned by `rotation`, centred on the scene's bounding box.
SceneCamera FitCamera(const StructureScene& scene, const SceneMatrix& rotation, int width, int height,
                      double margin = 30.0);

// The outline of an ellipsoid under orthographic projection, in window pixels: semi-axes and
// the angle of the first semi-axis from the window's x axis towards its y axis (downwards).
struct ScreenEllipse {
    double semiMajor = 0.0;
    double semiMinor = 0.0;
    double angle = 0.0;  // radians
};

// The projected outline of the ellipsoid x^T A^-1 x = 1: the ellipse whose matrix is the upper
// left 2 x 2 block of R A R^T, scaled to pixels.
ScreenEllipse ProjectEllipsoid(const SceneCamera& camera, const SceneMatrix& a);

// The matrix A of an ellipsoid with semi-axes lengths[k] along the unit vectors axes[k].
SceneMatrix EllipsoidMatrix(const std::array<double, 3>& lengths, const std::array<SceneVector, 3>& axes);

// The drawing radius of an atom's ball in Angstrom: its display radius, or a small ball for an
// atom without one.
double BallRadius(const SceneAtom& atom);

// One part of the picture in painter's order.
struct DrawItem {
    enum class Kind { Atom, HalfBond };
    Kind kind = Kind::Atom;
    int index = 0;        // atom index, or bond index
    bool second = false;  // for a half bond: the half at the end point
    double depth = 0.0;
};

// Every atom and the two halves of every bond, farthest first: drawn in this order, nearer
// parts cover farther ones.
std::vector<DrawItem> PaintersOrder(const StructureScene& scene, const SceneCamera& camera);

// The atom drawn at window position (x, y): among the atoms whose ball (or, when
// `withEllipsoids`, ellipsoid outline) covers the point, the nearest to the viewer; -1 for none.
int AtomAt(const StructureScene& scene, const SceneCamera& camera, double x, double y, bool withEllipsoids = false);

// Matrix helpers of the scene's geometry.
SceneMatrix Multiply(const SceneMatrix& a, const SceneMatrix& b);
SceneMatrix Transpose(const SceneMatrix& a);
SceneVector Apply(const SceneMatrix& m, const SceneVector& v);
// The inverse; nothing for a matrix that is singular (|det| below 1e-12 of its scale).
std::optional<SceneMatrix> Inverse(const SceneMatrix& m);
// The matrix whose columns are the three vectors.
SceneMatrix FromColumns(const SceneVector& a, const SceneVector& b, const SceneVector& c);

}  // namespace girovan

#endif
