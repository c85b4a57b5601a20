/*
 * Computes how a crystal scene appears in a window. FitCamera builds a camera from the scene and a
 * rotation, DragRotation updates that rotation, and Project sends each point through the camera.
 * PaintersOrder and AtomAt both take their depths from Project, so drawing and picking agree on
 * what is nearer. Ellipsoids travel as symmetric matrices, built by EllipsoidMatrix and reduced to
 * a window ellipse by ProjectEllipsoid. The functions are free of shared state.
 */
#include "girovan/shell/structurescene.h"

#include <algorithm>
#include <cmath>

namespace girovan {

namespace {

// A ball for an atom the model gives no display radius, Angstrom.
constexpr double kDefaultBallRadius = 0.3;

SceneVector Midpoint(const SceneVector& a, const SceneVector& b) {
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

double Distance(const SceneVector& a, const SceneVector& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// Right-handed turn about coordinate axis 0, 1 or 2. The cyclic indices i and j are the two axes
// that change: for axis 1 they are z and x, so a positive angle moves z towards x, which is what
// brings the near side to the right in DragRotation.
SceneMatrix RotationAbout(int axis, double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    SceneMatrix m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const int i = (axis + 1) % 3;
    const int j = (axis + 2) % 3;
    m[i][i] = c;
    m[i][j] = -s;
    m[j][i] = s;
    m[j][j] = c;
    return m;
}

// Gram-Schmidt on the rows: many small turns must not let rounding shear the picture.
SceneMatrix Orthonormalised(SceneMatrix m) {
    // Each row loses its components along the rows already finished, then gets unit length. Row 0
    // therefore keeps its direction and the later rows absorb the correction.
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < r; ++k) {
            double dot = 0;
            for (int c = 0; c < 3; ++c) dot += m[r][c] * m[k][c];
            for (int c = 0; c < 3; ++c) m[r][c] -= dot * m[k][c];
        }
        const double length = std::hypot(m[r][0], m[r][1], m[r][2]);
        // A row that vanished is left at zero instead of being divided by zero.
        if (length > 0)
            for (int c = 0; c < 3; ++c) m[r][c] /= length;
    }
    return m;
}

}  // namespace

// Each pair differs by exactly one edge vector, four pairs for each of a, b and c; {1, 5} runs
// from a to a+b. The indices depend on the corner order of cellVertices and must change with it.
const std::array<std::array<int, 2>, 12> kCellEdges = {
    {{0, 1}, {0, 2}, {0, 3}, {1, 5}, {1, 4}, {3, 4}, {3, 7}, {4, 6}, {5, 6}, {2, 7}, {2, 5}, {6, 7}}};

SceneMatrix Multiply(const SceneMatrix& a, const SceneMatrix& b) {
    SceneMatrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) m[r][c] += a[r][k] * b[k][c];
    return m;
}

SceneMatrix Transpose(const SceneMatrix& a) {
    SceneMatrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = a[c][r];
    return m;
}

SceneVector Apply(const SceneMatrix& m, const SceneVector& v) {
    SceneVector out{};
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return out;
}

std::optional<SceneMatrix> Inverse(const SceneMatrix& m) {
    SceneMatrix cof{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Taking the next two indices cyclically builds the cofactor's sign into the order of
            // the factors, so no separate (-1)^(r+c) is needed.
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r][c] = m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1];
        }
    const double det = m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2];
    double size = 0;
    for (const auto& row : m)
        for (double x : row) size = std::max(size, std::abs(x));
    // The determinant grows with the cube of the entries, so the limit does too: with a largest
    // entry of 10 it is 1e-9. This makes the test independent of the unit of length. NaN and
    // infinity are caught by isfinite.
    if (!std::isfinite(det) || std::abs(det) <= 1e-12 * size * size * size || size == 0) return std::nullopt;
    SceneMatrix inverse{};
    // The inverse is the transposed cofactor matrix over the determinant, hence cof[c][r].
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) inverse[r][c] = cof[c][r] / det;
    return inverse;
}

SceneMatrix FromColumns(const SceneVector& a, const SceneVector& b, const SceneVector& c) {
    SceneMatrix m{};
    for (int r = 0; r < 3; ++r) {
        m[r][0] = a[r];
        m[r][1] = b[r];
        m[r][2] = c[r];
    }
    return m;
}

SceneVector CellCentre(const StructureScene& scene) {
    SceneVector sum{};
    for (const SceneVector& v : scene.cellVertices)
        for (int k = 0; k < 3; ++k) sum[k] += v[k] / 8;
    return sum;
}

// Shifts to the pivot, turns, then scales. Window y runs downwards, so view y is subtracted: with
// centreY 150 and scale 40, a point 1 Angstrom above the pivot lands at y = 110. Depth stays in
// Angstrom, unaffected by the scale.
ScreenPoint Project(const SceneCamera& camera, const SceneVector& point) {
    const SceneVector relative{point[0] - camera.pivot[0], point[1] - camera.pivot[1], point[2] - camera.pivot[2]};
    const SceneVector view = Apply(camera.rotation, relative);
    return {camera.centreX + camera.scale * view[0], camera.centreY - camera.scale * view[1], view[2]};
}

SceneMatrix DragRotation(const SceneMatrix& rotation, double dx, double dy, double radiansPerPixel) {
    // Dragging right turns the near side to the right (about view y), dragging down turns it
    // down (about view x).
    const SceneMatrix turn = Multiply(RotationAbout(0, dy * radiansPerPixel), RotationAbout(1, dx * radiansPerPixel));
    // The turn is multiplied from the left because it is about the axes of the view, not those of
    // the model.
    return Orthonormalised(Multiply(turn, rotation));
}

SceneCamera FitCamera(const StructureScene& scene, const SceneMatrix& rotation, int width, int height, double margin) {
    SceneVector low{}, high{};
    bool any = false;
    const auto include = [&](const SceneVector& p) {
        for (int k = 0; k < 3; ++k) {
            low[k] = any ? std::min(low[k], p[k]) : p[k];
            high[k] = any ? std::max(high[k], p[k]) : p[k];
        }
        any = true;
    };
    for (const SceneAtom& atom : scene.atoms) include(atom.position);
    // Without atoms the corners are included even when the cell is not drawn, so the box always
    // has points to span.
    if (scene.drawCell || scene.atoms.empty())
        for (const SceneVector& v : scene.cellVertices) include(v);
    SceneCamera camera;
    camera.rotation = rotation;
    camera.pivot = Midpoint(low, high);
    camera.centreX = width / 2.0;
    camera.centreY = height / 2.0;
    // A sphere about the pivot that holds everything: the fit does not change as the view turns.
    double radius = Distance(low, high) / 2;
    for (const SceneAtom& atom : scene.atoms)
        radius = std::max(radius, Distance(atom.position, camera.pivot) + BallRadius(atom));
    // The sphere must fit half the shorter side: 400 x 300 pixels with a margin of 30 leave 120,
    // and a radius of 6 Angstrom gives 20 pixels per Angstrom. A window smaller than its margins,
    // or a scene of no extent, falls back to 40.
    const double room = std::min(width, height) / 2.0 - margin;
    camera.scale = radius > 0 && room > 0 ? room / radius : 40.0;
    return camera;
}

ScreenEllipse ProjectEllipsoid(const SceneCamera& camera, const SceneMatrix& a) {
    const SceneMatrix view = Multiply(Multiply(camera.rotation, a), Transpose(camera.rotation));
    const double p = view[0][0], q = view[0][1], r = view[1][1];
    // Mean plus and minus spread are the eigenvalues of the 2 x 2 block, the squared semi-axes in
    // Angstrom. For p = 4, r = 1, q = 0 they are 4 and 1, giving semi-axes of 2 and 1 at angle 0.
    const double mean = (p + r) / 2;
    const double spread = std::hypot((p - r) / 2, q);
    ScreenEllipse ellipse;
    // Rounding can push the eigenvalue of a very flat ellipsoid just below zero, where the square
    // root would give NaN.
    ellipse.semiMajor = camera.scale * std::sqrt(std::max(mean + spread, 0.0));
    ellipse.semiMinor = camera.scale * std::sqrt(std::max(mean - spread, 0.0));
    // The view's y axis points up, the window's down: the angle changes sign.
    ellipse.angle = -0.5 * std::atan2(2 * q, p - r);
    return ellipse;
}

// Sums the outer products of the axes weighted by squared length, so the signs of lengths and axes
// do not matter. Lengths 2, 1, 1 along x, y, z give diag(4, 1, 1). The axes must be unit vectors,
// or their length enters squared as well.
SceneMatrix EllipsoidMatrix(const std::array<double, 3>& lengths, const std::array<SceneVector, 3>& axes) {
    SceneMatrix m{};
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m[r][c] += lengths[k] * lengths[k] * axes[k][r] * axes[k][c];
    return m;
}

double BallRadius(const SceneAtom& atom) { return atom.radius > 0 ? atom.radius : kDefaultBallRadius; }

std::vector<DrawItem> PaintersOrder(const StructureScene& scene, const SceneCamera& camera) {
    std::vector<DrawItem> items;
    items.reserve(scene.atoms.size() + 2 * scene.bonds.size());
    for (std::size_t i = 0; i < scene.atoms.size(); ++i)
        items.push_back(
            {DrawItem::Kind::Atom, static_cast<int>(i), false, Project(camera, scene.atoms[i].position).depth});
    for (std::size_t i = 0; i < scene.bonds.size(); ++i) {
        const SceneBond& bond = scene.bonds[i];
        const SceneVector middle = Midpoint(bond.start, bond.end);
        // Each half is sorted by its own midpoint, a quarter and three quarters along the bond.
        // For ends at depths 0 and 4 the halves get 1 and 3, so one bond can pass behind one atom
        // and in front of another.
        items.push_back({DrawItem::Kind::HalfBond, static_cast<int>(i), false,
                         Project(camera, Midpoint(bond.start, middle)).depth});
        items.push_back(
            {DrawItem::Kind::HalfBond, static_cast<int>(i), true, Project(camera, Midpoint(middle, bond.end)).depth});
    }
    // Parts of equal depth keep the order in which they were added: atoms first, then bonds by
    // index.
    std::stable_sort(items.begin(), items.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.depth < b.depth; });
    return items;
}

int AtomAt(const StructureScene& scene, const SceneCamera& camera, double x, double y, bool withEllipsoids) {
    int found = -1;
    double nearest = 0;
    for (std::size_t i = 0; i < scene.atoms.size(); ++i) {
        const SceneAtom& atom = scene.atoms[i];
        const ScreenPoint centre = Project(camera, atom.position);
        const double dx = x - centre.x, dy = y - centre.y;
        bool inside = false;
        if (withEllipsoids && atom.ellipsoid) {
            const ScreenEllipse e = ProjectEllipsoid(camera, *atom.ellipsoid);
            const double c = std::cos(e.angle), s = std::sin(e.angle);
            // The offset expressed along the ellipse's own axes; e.angle is already measured in
            // the window's y-down sense, as dx and dy are.
            const double u = dx * c + dy * s, v = -dx * s + dy * c;
            // At least one pixel, so that an outline seen edge-on can still be hit and the
            // division below never meets zero.
            const double a = std::max(e.semiMajor, 1.0), b = std::max(e.semiMinor, 1.0);
            inside = (u / a) * (u / a) + (v / b) * (v / b) <= 1.0;
        } else {
            const double r = std::max(camera.scale * BallRadius(atom), 1.0);
            inside = dx * dx + dy * dy <= r * r;
        }
        // The test on found is needed because depths are relative to the pivot and may be
        // negative, so the initial 0 of nearest is no lower bound. Centres are compared, not the
        // surfaces under the pointer.
        if (inside && (found < 0 || centre.depth > nearest)) {
            found = static_cast<int>(i);
            nearest = centre.depth;
        }
    }
    return found;
}

}  // namespace girovan
