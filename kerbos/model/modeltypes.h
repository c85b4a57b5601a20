// The value types of the structure model, exported for hosts that draw with their own code:
// vectors, 3x3 and 4x4 matrices, colours, the unit-cell outline and a set of drawing options,
// with the two geometric helpers GetRotation and vector3DLinePt.
//
// Conventions:
//  - Positions and lengths in Angstrom on the orthogonal axes of kerbos/core/cell.h; angles in
//    radians.
//  - matrix is row-major (m[row][column]); GLMatrix is stored column by column, element index =
//    column * 4 + row, as OpenGL takes it.
//  - colour is 0x00BBGGRR (red in the low byte), the crystal's display colours.
//  - Indices are 0-based. Packing into and construction from automation variants belong to the
//    component layer, which knows the variant type.
#ifndef KERBOS_MODEL_MODELTYPES_H
#define KERBOS_MODEL_MODELTYPES_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "kerbos/kerbos_export.h"

class KERBOS_API vector3D {
public:
    vector3D() = default;
    vector3D(double x0, double y0, double z0) : x(x0), y(y0), z(z0) {}
    explicit vector3D(const double v[3]) : x(v[0]), y(v[1]), z(v[2]) {}
    explicit vector3D(const float v[3]) : x(v[0]), y(v[1]), z(v[2]) {}

    vector3D operator+(const vector3D& v) const { return {x + v.x, y + v.y, z + v.z}; }
    vector3D operator-(const vector3D& v) const { return {x - v.x, y - v.y, z - v.z}; }
    vector3D operator-() const { return {-x, -y, -z}; }
    // Dot product.
    double operator*(const vector3D& v) const { return x * v.x + y * v.y + z * v.z; }
    // Cross product.
    vector3D operator^(const vector3D& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
    vector3D& operator+=(const vector3D& v);
    vector3D& operator-=(const vector3D& v);
    vector3D& operator*=(double s);
    // Normalises in place; a zero vector stays zero.
    vector3D& operator~();
    // Exact on all three components.
    bool operator==(const vector3D& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const vector3D& v) const { return !(*this == v); }

    double Length() const;
    void Get(double v[3]) const {
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline vector3D operator*(double s, const vector3D& v) { return {s * v.x, s * v.y, s * v.z}; }

// An ordered list of points. Indexing outside the list throws std::out_of_range.
class KERBOS_API vector3DArray {
public:
    vector3DArray() = default;
    explicit vector3DArray(std::vector<vector3D> points) : m_Points(std::move(points)) {}

    std::size_t size() const { return m_Points.size(); }
    bool empty() const { return m_Points.empty(); }
    void push_back(const vector3D& v) { m_Points.push_back(v); }
    void clear() { m_Points.clear(); }
    // "invalid vector<T> subscript" for an index outside the list.
    vector3D& operator[](std::size_t i);
    const vector3D& operator[](std::size_t i) const;
    // The mean of the points; zero for an empty list.
    vector3D Centroid() const;
    const std::vector<vector3D>& Points() const { return m_Points; }

private:
    std::vector<vector3D> m_Points;
};

class KERBOS_API matrix {
public:
    // The identity.
    matrix();
    explicit matrix(const double m[3][3]);
    // All zero.
    static matrix Empty();
    static matrix Identity() { return {}; }

    void Get(double m[3][3]) const;
    // Multiplies every element by s.
    void Scale(double s);
    matrix operator*(const matrix& other) const;
    vector3D operator*(const vector3D& v) const;
    double Determinant() const;
    double& operator()(int row, int column) { return m_m[row][column]; }
    double operator()(int row, int column) const { return m_m[row][column]; }

private:
    double m_m[3][3];
};

class KERBOS_API GLMatrix {
public:
    // The identity.
    GLMatrix();
    void LoadIdentity();
    // All zero.
    void Empty();
    // Multiplies the three diagonal elements by s, or by v.x, v.y, v.z.
    void Scale(double s);
    void Scale(const vector3D& v);
    // Adds v to elements 12, 13, 14 (the translation column).
    void Translate(const vector3D& v);
    // Loads the identity and puts vector i into row i (i = 0, 1, 2).
    void SetRotation(const vector3D& r0, const vector3D& r1, const vector3D& r2);
    double& operator[](int i) { return m_m[i]; }
    double operator[](int i) const { return m_m[i]; }
    double& operator()(int row, int column) { return m_m[column * 4 + row]; }
    double operator()(int row, int column) const { return m_m[column * 4 + row]; }
    GLMatrix operator*(const GLMatrix& other) const;
    // The image of the point p (w = 1).
    vector3D Apply(const vector3D& p) const;
    const double* Data() const { return m_m; }

private:
    double m_m[16];
};

class KERBOS_API colour {
public:
    static constexpr double MaxValue = 255.0;

    colour() = default;
    explicit colour(std::uint32_t value) : m_Value(value) {}
    colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
        : m_Value(static_cast<std::uint32_t>(red) | (static_cast<std::uint32_t>(green) << 8) |
                  (static_cast<std::uint32_t>(blue) << 16)) {}

    std::uint32_t Value() const { return m_Value; }
    std::uint8_t Red() const { return static_cast<std::uint8_t>(m_Value & 0xFF); }
    std::uint8_t Green() const { return static_cast<std::uint8_t>((m_Value >> 8) & 0xFF); }
    std::uint8_t Blue() const { return static_cast<std::uint8_t>((m_Value >> 16) & 0xFF); }
    void GetColours(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) const;
    double NormalisedRed() const { return Red() / MaxValue; }
    double NormalisedGreen() const { return Green() / MaxValue; }
    double NormalisedBlue() const { return Blue() / MaxValue; }
    // 0.299 red + 0.587 green + 0.114 blue, on the 0..255 scale.
    double GetIntensity() const;
    bool operator==(const colour& other) const { return m_Value == other.m_Value; }
    bool operator!=(const colour& other) const { return m_Value != other.m_Value; }

private:
    std::uint32_t m_Value = 0;
};

// The outline of one unit cell: corners in the order 0, a, b, c, a+c, a+b, a+b+c, b+c.
struct KERBOS_API drawUnitCell {
    drawUnitCell() = default;
    drawUnitCell(const vector3D& a0, const vector3D& b0, const vector3D& c0);
    // The midpoint of corner 0 and corner 6 when valid, else the origin.
    vector3D CellCentre() const;

    vector3D corners[8];
    vector3D a;
    vector3D b;
    vector3D c;
    bool valid = false;
};

// Drawing options kept for host renderers; the library gives the bits no meaning.
struct drawMask {
    std::uint32_t bits = 0;
};

// Axis and angle of the rotation that takes the direction u onto v: axis = u x v (not
// normalised), angle = atan2(|u x v|, u . v) with both scaled by 1 / (|u||v|). When |u||v| is 0
// axis and angle are left as they were.
KERBOS_API void GetRotation(const vector3D& u, const vector3D& v, vector3D& axis, double& angle);

// For 0 <= t <= 1 the point (1 - t) p + t q; otherwise p + t times the unit vector from p towards q.
KERBOS_API vector3D vector3DLinePt(const vector3D& p, const vector3D& q, double t);

#endif
