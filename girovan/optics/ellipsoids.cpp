/*
 * Finds the principal values and axes of a symmetric 3x3 polarisability tensor. The cell angles
 * give the matrices F and H, whose product Q carries the tensor to E = Q S Q^T. Plane rotations
 * then shrink the off-diagonal elements of E: its diagonal ends as the principal values, and the
 * accumulated rotations as the axes. EllipsoidPrincipalAxes picks an atom by number and runs this
 * chain through EllipsoidOfTensor; nothing is kept between calls.
 */
#include "girovan/optics/ellipsoids.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>

namespace girovan {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// Elements of E below this magnitude are rounding noise of the transformation (cubic Angstrom).
constexpr double kNegligibleElement = 1e-5;
// The sweeps end once the off-diagonal magnitudes at the start of a sweep sum to at most this.
constexpr double kConverged = 1e-4;
constexpr int kOrder = 3;

// Rounding to single precision. The cast is the rounding point: it discards any excess
// precision the expression may have been evaluated in.
float Single(double value) { return static_cast<float>(value); }

// One plane rotation of the pair (x, y) by the angle with sine s and tau = s / (1 + cos).
void Rotate(double& x, double& y, double s, double tau) {
    const double xOld = x;
    const double yOld = y;
    // Since 1 - s * tau is the cosine, these are x cos - y sin and y cos + x sin. For s = 0.6, cos
    // = 0.8 and tau = 1/3, the pair (1, 0) becomes (0.8, 0.6).
    x = xOld - s * (yOld + xOld * tau);
    y = yOld + s * (xOld - yOld * tau);
}

Matrix3 Transposed(const Matrix3& m) {
    Matrix3 t{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) t[i][j] = m[j][i];
    return t;
}

}  // namespace

Matrix3 MatrixProduct3(const Matrix3& a, const Matrix3& b) {
    Matrix3 c{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 3; ++k) sum += a[i][k] * b[k][j];
            c[i][j] = sum;
        }
    return c;
}

EllipsoidFrame EllipsoidFrameMatrices(const CellAngles& angles) {
    const float alpha = Single(angles.CellAlpha * kDegree);
    const float beta = Single(angles.CellBeta * kDegree);
    const float gamma = Single(angles.CellGamma * kDegree);
    // The rounded angle is widened again before the double cosine is taken. At 90 degrees the
    // result is therefore about -4.4e-8, not the 6e-17 of a double angle.
    const double ca = std::cos(static_cast<double>(alpha));
    const double cb = std::cos(static_cast<double>(beta));
    const double cg = std::cos(static_cast<double>(gamma));
    const double sa = std::sin(static_cast<double>(alpha));
    const double sb = std::sin(static_cast<double>(beta));
    const double sg = std::sin(static_cast<double>(gamma));

    // sigma = V / (abc), rounded after each subtraction and after the root.
    const float partial1 = Single(1.0 + 2.0 * ca * cb * cg - ca * ca);
    const float partial2 = Single(static_cast<double>(partial1) - cb * cb);
    const float partial3 = Single(static_cast<double>(partial2) - cg * cg);
    const float sigma = Single(std::sqrt(static_cast<double>(partial3)));
    // Written as a negated comparison so that NaN fails too. Angles of 60, 60 and 150 degrees give
    // partial3 of about -0.68, whose root is NaN.
    if (!(sigma > 0.0f) || !std::isfinite(sigma))
        throw NumericError("cell angles " + FormatGeneral(angles.CellAlpha) + ", " + FormatGeneral(angles.CellBeta) +
                           ", " + FormatGeneral(angles.CellGamma) + " span no volume");

    const float t = Single((cb - ca * cg) / sg);
    const float tSquared = t * t;  // float product: the exact product rounded once
    // The c edge has unit length and components t, cos a and cz, which leaves cz^2 = sin^2 a -
    // t^2.
    const double cz = std::sqrt(sa * sa - static_cast<double>(tSquared));

    EllipsoidFrame frame;
    frame.F = {{{sg, 0.0, static_cast<double>(t)}, {cg, 1.0, ca}, {0.0, 0.0, cz}}};
    const double s = static_cast<double>(sigma);
    frame.H = {{{sa / s, 0.0, 0.0}, {0.0, sb / s, 0.0}, {0.0, 0.0, sg / s}}};
    return frame;
}

Matrix3 EllipsoidTensor(const Matrix3& alphaCryst, const CellAngles& angles) {
    const Matrix3 s = {{{alphaCryst[0][0], alphaCryst[0][1], alphaCryst[0][2]},
                        {alphaCryst[0][1], alphaCryst[1][1], alphaCryst[1][2]},
                        {alphaCryst[0][2], alphaCryst[1][2], alphaCryst[2][2]}}};
    const EllipsoidFrame frame = EllipsoidFrameMatrices(angles);
    const Matrix3 q = MatrixProduct3(frame.F, frame.H);
    Matrix3 e = MatrixProduct3(q, MatrixProduct3(s, Transposed(q)));
    // Clears what the single-precision angles leave behind: an isotropic tensor of 3 in a cell
    // with three right angles gets off-diagonal elements of about -1.3e-7, which become 0 and need
    // no rotation.
    for (auto& row : e)
        for (double& x : row)
            if (std::fabs(x) < kNegligibleElement) x = 0.0;
    return e;
}

EllipsoidPrincipal EllipsoidJacobi(const Matrix3& e) {
    for (std::size_t p = 0; p < 3; ++p)
        for (std::size_t q = p; q < 3; ++q)
            if (!std::isfinite(e[p][q])) throw NumericError("polarisability tensor with a non-finite element");

    Matrix3 a = e;  // only the upper triangle is read and rotated
    EllipsoidPrincipal result;
    Matrix3& v = result.Axes;
    double b[kOrder];  // diagonal accumulated over the sweeps
    float d[kOrder];   // single: the diagonal the rotation angles are taken from
    double z[kOrder];  // diagonal change within the current sweep
    for (int p = 0; p < kOrder; ++p) {
        v[p][p] = 1.0;
        b[p] = a[p][p];
        d[p] = Single(a[p][p]);
        z[p] = 0.0;
    }

    int sweep = 0;
    double sm = 1.0;
    while (std::fabs(sm) > kConverged) {
        ++sweep;
        sm = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        // The first three sweeps pass over small elements: magnitudes of 0.9, 0.09 and 0.01 sum to
        // 1.0, the threshold is 0.2 / 9 = 0.022, and an element of 0.01 waits.
        const double tresh = sweep < 4 ? 0.2 * sm / (kOrder * kOrder) : 0.0;
        for (int p = 0; p < kOrder - 1; ++p) {
            for (int q = p + 1; q < kOrder; ++q) {
                const double apq = a[p][q];
                const double g = 100.0 * std::fabs(apq);
                const double dp = std::fabs(static_cast<double>(d[p]));
                const double dq = std::fabs(static_cast<double>(d[q]));
                // After four sweeps, an element is dropped without a rotation if even a hundred
                // times its size changes neither diagonal value in double.
                if (sweep > 4 && dp + g == dp && dq + g == dq) {
                    a[p][q] = 0.0;
                    continue;
                }
                // The strict comparison also skips an element of exactly 0, which would be a
                // divisor below.
                if (!(std::fabs(apq) > tresh)) continue;

                double h = static_cast<double>(d[q]) - static_cast<double>(d[p]);
                double t;
                // When 100 |apq| vanishes beside |h|, theta would be huge and its square could
                // overflow, so the limit apq / h is used.
                if (std::fabs(h) + g == std::fabs(h)) {
                    t = apq / h;
                } else {
                    // Takes the smaller root of t^2 + 2 t theta - 1 = 0, which keeps the angle
                    // within 45 degrees. For diagonal values 2 and 2 with apq = 1, theta is 0, t
                    // is 1 and the diagonal becomes 1 and 3.
                    const double theta = 0.5 * h / apq;
                    t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
                    if (theta < 0.0) t = -t;
                }
                const double c = 1.0 / std::sqrt(1.0 + t * t);
                const double s = t * c;
                const double tau = s / (1.0 + c);
                h = t * apq;
                z[p] -= h;
                z[q] += h;
                d[p] = Single(static_cast<double>(d[p]) - h);
                d[q] = Single(static_cast<double>(d[q]) + h);
                a[p][q] = 0.0;
                // The three ranges of j keep the work inside the upper triangle. With order 3, one
                // of these three loops runs, once, for each pair.
                for (int j = 0; j < p; ++j) Rotate(a[j][p], a[j][q], s, tau);
                for (int j = p + 1; j < q; ++j) Rotate(a[p][j], a[j][q], s, tau);
                for (int j = q + 1; j < kOrder; ++j) Rotate(a[p][j], a[q][j], s, tau);
                for (int j = 0; j < kOrder; ++j) Rotate(v[j][p], v[j][q], s, tau);
                ++result.Rotations;
            }
        }
        // Restarts the single diagonal from the double sums, so roundings made in d during a sweep
        // are not carried into the next.
        for (int p = 0; p < kOrder; ++p) {
            b[p] += z[p];
            d[p] = Single(b[p]);
            z[p] = 0.0;
        }
    }
    for (int p = 0; p < kOrder; ++p) result.Values[static_cast<std::size_t>(p)] = d[p];
    return result;
}

EllipsoidPrincipal EllipsoidOfTensor(const Matrix3& alphaCryst, const CellAngles& angles) {
    return EllipsoidJacobi(EllipsoidTensor(alphaCryst, angles));
}

int EllipsoidPrincipalAxes(int atom, const std::vector<Matrix3>& atomAlphaCryst, const CellAngles& angles,
                           std::array<float, 3>& values, Matrix3& axes) {
    const int count = static_cast<int>(atomAlphaCryst.size());
    if (atom < 1 || atom > count)
        throw RangeError("Index " + std::to_string(atom) + " out of range for AtomAlphaCryst atom " +
                         (count > 0 ? "(1.." + std::to_string(count) + ")" : "(empty)"));
    const EllipsoidPrincipal result = EllipsoidOfTensor(atomAlphaCryst[static_cast<std::size_t>(atom - 1)], angles);
    // Assigned after the calculation has succeeded, so an exception leaves both outputs as they
    // were.
    values = result.Values;
    axes = result.Axes;
    return result.Rotations;
}

}  // namespace girovan
