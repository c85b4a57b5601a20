/*
 * Implements the arithmetic of the vector, matrix, colour and cell-outline types. Both matrix
 * types act on column vectors, so in a product the right-hand factor is applied first. They differ
 * in storage: GLMatrix code goes through operator()(row, column) where rows matter and uses flat
 * indices for the diagonal (0, 5, 10, 15) and the translation (12, 13, 14).
 */
#include "kerbos/model/modeltypes.h"

#include <cmath>
#include <stdexcept>

vector3D& vector3D::operator+=(const vector3D& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}

vector3D& vector3D::operator-=(const vector3D& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}

vector3D& vector3D::operator*=(double s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
}

vector3D& vector3D::operator~() {
    const double length = Length();
    // The test avoids a division by zero, which would fill the vector with NaN; callers can thus
    // normalise without checking first.
    if (length > 0.0) *this *= 1.0 / length;
    return *this;
}

double vector3D::Length() const { return std::sqrt(x * x + y * y + z * z); }

namespace {
// The text the out-of-range error of an indexed list has always carried.
constexpr const char* kSubscriptError = "invalid vector<T> subscript";
}  // namespace

vector3D& vector3DArray::operator[](std::size_t i) {
    if (i >= m_Points.size()) throw std::out_of_range(kSubscriptError);
    return m_Points[i];
}

const vector3D& vector3DArray::operator[](std::size_t i) const {
    if (i >= m_Points.size()) throw std::out_of_range(kSubscriptError);
    return m_Points[i];
}

vector3D vector3DArray::Centroid() const {
    vector3D sum;
    if (m_Points.empty()) return sum;
    for (const vector3D& p : m_Points) sum += p;
    sum *= 1.0 / static_cast<double>(m_Points.size());
    return sum;
}

matrix::matrix() {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m_m[i][j] = i == j ? 1.0 : 0.0;
}

matrix::matrix(const double m[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m_m[i][j] = m[i][j];
}

matrix matrix::Empty() {
    matrix m;
    m.Scale(0.0);
    return m;
}

void matrix::Get(double m[3][3]) const {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = m_m[i][j];
}

void matrix::Scale(double s) {
    for (auto& row : m_m)
        for (double& e : row) e *= s;
}

matrix matrix::operator*(const matrix& other) const {
    // Starts from zero, not from the default identity, because the loop adds into the elements.
    matrix product = Empty();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) product.m_m[i][j] += m_m[i][k] * other.m_m[k][j];
    return product;
}

vector3D matrix::operator*(const vector3D& v) const {
    return {m_m[0][0] * v.x + m_m[0][1] * v.y + m_m[0][2] * v.z, m_m[1][0] * v.x + m_m[1][1] * v.y + m_m[1][2] * v.z,
            m_m[2][0] * v.x + m_m[2][1] * v.y + m_m[2][2] * v.z};
}

// Expansion along the first row; negative when the matrix mirrors, zero when it is singular.
double matrix::Determinant() const {
    return m_m[0][0] * (m_m[1][1] * m_m[2][2] - m_m[1][2] * m_m[2][1]) -
           m_m[0][1] * (m_m[1][0] * m_m[2][2] - m_m[1][2] * m_m[2][0]) +
           m_m[0][2] * (m_m[1][0] * m_m[2][1] - m_m[1][1] * m_m[2][0]);
}

GLMatrix::GLMatrix() { LoadIdentity(); }

void GLMatrix::LoadIdentity() {
    Empty();
    for (int i = 0; i < 4; ++i) m_m[i * 5] = 1.0;
}

void GLMatrix::Empty() {
    for (double& e : m_m) e = 0.0;
}

void GLMatrix::Scale(double s) {
    // Element 15 is left out so that w stays as it was. Off-diagonal elements are not scaled
    // either, so on a rotated matrix this differs from a product with a scaling matrix.
    for (int i = 0; i < 3; ++i) m_m[i * 5] *= s;
}

void GLMatrix::Scale(const vector3D& v) {
    m_m[0] *= v.x;
    m_m[5] *= v.y;
    m_m[10] *= v.z;
}

void GLMatrix::Translate(const vector3D& v) {
    // The shift is added as it is, not turned by the matrix, so Apply adds it after any rotation.
    m_m[12] += v.x;
    m_m[13] += v.y;
    m_m[14] += v.z;
}

void GLMatrix::SetRotation(const vector3D& r0, const vector3D& r1, const vector3D& r2) {
    LoadIdentity();
    // With the vectors as rows, Apply returns the dot products of the point with r0, r1 and r2:
    // its coordinates along those axes when they are orthonormal.
    const vector3D* rows[3] = {&r0, &r1, &r2};
    for (int row = 0; row < 3; ++row) {
        (*this)(row, 0) = rows[row]->x;
        (*this)(row, 1) = rows[row]->y;
        (*this)(row, 2) = rows[row]->z;
    }
}

GLMatrix GLMatrix::operator*(const GLMatrix& other) const {
    GLMatrix product;
    product.Empty();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            for (int k = 0; k < 4; ++k) product(row, column) += (*this)(row, k) * other(k, column);
    return product;
}

vector3D GLMatrix::Apply(const vector3D& p) const {
    const GLMatrix& m = *this;
    // The bottom row is not used and there is no division by w, so this suits affine matrices
    // only.
    return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
            m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
            m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)};
}

void colour::GetColours(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) const {
    red = Red();
    green = Green();
    blue = Blue();
}

double colour::GetIntensity() const { return 0.299 * Red() + 0.587 * Green() + 0.114 * Blue(); }

drawUnitCell::drawUnitCell(const vector3D& a0, const vector3D& b0, const vector3D& c0)
    : corners{vector3D(), a0, b0, c0, a0 + c0, a0 + b0, a0 + b0 + c0, b0 + c0}, a(a0), b(b0), c(c0), valid(true) {}

vector3D drawUnitCell::CellCentre() const {
    if (!valid) return {};
    return 0.5 * (corners[0] + corners[6]);
}

// atan2 stays accurate near 0 and pi, where an arc cosine loses digits. For u = (2, 0, 0) and v =
// (0, 3, 0) the axis is (0, 0, 6) and the angle atan2(1, 0), a quarter turn.
void GetRotation(const vector3D& u, const vector3D& v, vector3D& axis, double& angle) {
    const double lengths = u.Length() * v.Length();
    if (!(lengths > 0.0)) return;
    axis = u ^ v;
    angle = std::atan2(axis.Length() / lengths, (u * v) / lengths);
}

// Within 0..1, t is a fraction of the segment; outside, it is a distance from p. From x = 0 to x =
// 4, t = 0.5 gives 2, t = 1 gives 4, but t = 1.5 gives 1.5 and t = -1 gives -1. When p equals q
// the result is p.
vector3D vector3DLinePt(const vector3D& p, const vector3D& q, double t) {
    if (t >= 0.0 && t <= 1.0) return (1.0 - t) * p + t * q;
    vector3D direction = q - p;
    ~direction;
    return p + t * direction;
}
