/*
 * Turns the per-atom polarisability tensors of a calculation into ellipsoids and puts them on the
 * atoms of a scene. EllipsoidsOfGo gathers positions, principal values and axes together with the
 * cell's edge vectors, EllipsoidScaleFactor derives one length factor from the values, and
 * AttachEllipsoids takes both. Atoms are matched by fractional coordinates, because the two sides
 * use different orthogonal frames. Nothing is kept between calls.
 */
#include "girovan/shell/structureellipsoids.h"

#include "girovan/optics/ellipsoids.h"

#include <algorithm>
#include <cmath>

namespace girovan {

namespace {

constexpr double kLargestSemiAxis = 0.8;     // Angstrom
constexpr double kPositionTolerance = 1e-3;  // fractional

SceneVector Normalised(const SceneVector& v) {
    const double length = std::hypot(v[0], v[1], v[2]);
    if (length == 0) return v;
    return {v[0] / length, v[1] / length, v[2] / length};
}

// True when the positions differ by whole cells. Each difference is held against its nearest
// integer: 0.9996 and 0 match (0.0004 away from 1), 0.998 and 0 do not.
bool SameSiteInLattice(const SceneVector& a, const SceneVector& b) {
    for (int k = 0; k < 3; ++k) {
        const double d = a[k] - b[k];
        if (std::abs(d - std::round(d)) > kPositionTolerance) return false;
    }
    return true;
}

}  // namespace

std::optional<GoEllipsoids> EllipsoidsOfGo(const ProgramState& state, const OpticalTensors& tensors) {
    const TCryst& c = state.Cryst;
    if (tensors.AtomAlphaCryst.empty() || static_cast<int>(tensors.AtomAlphaCryst.size()) < c.NUnitCell) return {};
    const CellAngles angles{c.CellAlpha, c.CellBeta, c.CellGamma};
    GoEllipsoids out;
    try {
        const Matrix3 f = EllipsoidFrameMatrices(angles).F;
        const std::array<double, 3> lengths{c.CellA, c.CellB, c.CellC};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) out.edges[r][k] = f[r][k] * lengths[k];
        for (int k = 1; k <= c.NUnitCell; ++k) {
            std::array<float, 3> values{};
            Matrix3 axes{};
            EllipsoidPrincipalAxes(k, tensors.AtomAlphaCryst, angles, values, axes);
            CellEllipsoid atom;
            atom.fractional = {c.CellPos[1][k], c.CellPos[2][k], c.CellPos[3][k]};
            for (int n = 0; n < 3; ++n) {
                atom.values[n] = values[n];
                // The vectors come back as columns of axes; storing them one by one keeps axes[n]
                // paired with values[n].
                atom.axes[n] = {axes[0][n], axes[1][n], axes[2][n]};
            }
            out.atoms.push_back(atom);
        }
    } catch (const std::exception&) {
        return {};
    }
    // AttachEllipsoids has to invert these edges, so a flat cell is turned away here.
    if (!Inverse(out.edges)) return {};
    return out;
}

double EllipsoidScaleFactor(const GoEllipsoids& ellipsoids) {
    double largest = 0;
    for (const CellEllipsoid& atom : ellipsoids.atoms)
        for (double v : atom.values) largest = std::max(largest, std::abs(v));
    // An empty list, all zeros or an infinite value would spoil the logarithm below.
    if (!(largest > 0) || !std::isfinite(largest)) return 1.0;
    // For a largest value of 3, raw is 0.2667 and unit 0.01, so the factor becomes 26 * 0.01 =
    // 0.26.
    const double raw = kLargestSemiAxis / largest;
    const double unit = std::pow(10.0, std::floor(std::log10(raw)) - 1);
    return std::floor(raw / unit) * unit;
}

int AttachEllipsoids(StructureScene& scene, const SceneMatrix& modelEdges, const GoEllipsoids& ellipsoids,
                     double factor) {
    const std::optional<SceneMatrix> toFractional = Inverse(modelEdges);
    const std::optional<SceneMatrix> fromGo = Inverse(ellipsoids.edges);
    if (!toFractional || !fromGo) return 0;
    // The same edge vectors in both frames: model = edges_model * edges_go^-1 * go.
    const SceneMatrix frame = Multiply(modelEdges, *fromGo);
    int attached = 0;
    for (SceneAtom& atom : scene.atoms) {
        // Cleared first, so that an atom without a match does not keep the ellipsoid of an earlier
        // call.
        atom.ellipsoid.reset();
        const SceneVector fractional = Apply(*toFractional, atom.position);
        const auto match = std::find_if(ellipsoids.atoms.begin(), ellipsoids.atoms.end(), [&](const CellEllipsoid& e) {
            return SameSiteInLattice(e.fractional, fractional);
        });
        if (match == ellipsoids.atoms.end()) continue;
        std::array<double, 3> lengths{};
        std::array<SceneVector, 3> axes{};
        for (int k = 0; k < 3; ++k) {
            lengths[k] = factor * std::abs(match->values[k]);
            // Only the direction is carried over: small differences between the two cells must not
            // change the semi-axes in lengths.
            axes[k] = Normalised(Apply(frame, match->axes[k]));
        }
        atom.ellipsoid = EllipsoidMatrix(lengths, axes);
        ++attached;
    }
    return attached;
}

}  // namespace girovan
