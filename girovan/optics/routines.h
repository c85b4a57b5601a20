// Numerical routines of the optical calculation: the 1-based array types, the error function,
// 3x3 and n x n real inversion, the in-place inversion of a Hermitian positive-definite complex
// matrix, and the Jacobi eigen-solution of a real symmetric matrix with its 3x3 wrapper.
//
// Conventions:
//  - The dynamic arrays (xkdigits, vdigits: vectors; cdigits, adigits: matrices) are used 1-based.
//    Element 0 of every vector and row is allocated and left unused, so an n x n problem needs
//    n + 1 rows of n + 1 elements (the callers allocate 3N + 3 for the 3N problem of N atoms).
//    Constructors and resize() take the allocated extent, i.e. valid indices are 0 .. extent-1.
//  - Every indexed access (at(), operator[], operator()) is bounds-checked and throws RangeError,
//    whose text names the array and the index, e.g.
//    "Index 7 out of range for cdigits row (0..6)". data() and rowData() are the unchecked
//    escape for inner loops; the routines below check the extents they need once on entry and
//    use raw pointers only inside their loops.
//  - Complex numbers are std::complex<double>.
//  - Matrix3 is a plain row-major 3x3 array indexed 0..2 (it is not one of the 1-based types).
//  - Failures: RangeError for a bad index or too small an array; NumericError for a singular
//    matrix in Invert3 and InvertReal; invx reports through its ifail code (0, 1, 2) and sends its
//    one notice through the handler installed with SetRoutinesMessageHandler.
//  - Angles are not used here; all arithmetic is in double precision.
#ifndef GIROVAN_OPTICS_ROUTINES_H
#define GIROVAN_OPTICS_ROUTINES_H

#include <array>
#include <complex>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace girovan {

// An index outside an array's allocated extent, or an array too small for the requested order.
class RangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A matrix that cannot be inverted ("singular 3x3 matrix", "singular matrix ...").
class NumericError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Complex = std::complex<double>;

namespace detail {
// Throws RangeError "Index <index> out of range for <array> (0..<extent-1>)".
[[noreturn]] void ThrowIndexError(const char* array, const char* part, long index, long extent);

inline void CheckIndex(const char* array, const char* part, int index, int extent) {
    // One unsigned comparison covers both negative indices and indices past the end.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(extent))
        ThrowIndexError(array, part, index, extent);
}
}  // namespace detail

// A vector indexed 0 .. size()-1, used from 1. `name` must have static storage (a literal); it
// names the array in range errors and defaults to the type's name.
template <typename T, typename Tag>
class DigitsVector {
public:
    explicit DigitsVector(const char* name = Tag::name) : m_name(name) {}
    explicit DigitsVector(int extent, const char* name = Tag::name) : m_name(name) {
        resize(extent);
    }

    // Reallocates with `extent` zero-initialised elements (valid indices 0 .. extent-1).
    void resize(int extent) {
        m_data.assign(extent > 0 ? static_cast<std::size_t>(extent) : 0u, T{});
    }
    int size() const { return static_cast<int>(m_data.size()); }
    const char* name() const { return m_name; }

    T& at(int i) {
        detail::CheckIndex(m_name, nullptr, i, size());
        return m_data[static_cast<std::size_t>(i)];
    }
    const T& at(int i) const {
        detail::CheckIndex(m_name, nullptr, i, size());
        return m_data[static_cast<std::size_t>(i)];
    }
    T& operator[](int i) { return at(i); }
    const T& operator[](int i) const { return at(i); }

    // Unchecked; for inner loops whose index range has been checked.
    T* data() { return m_data.data(); }
    const T* data() const { return m_data.data(); }

private:
    const char* m_name;
    std::vector<T> m_data;
};

// A matrix of rows() rows of cols() elements in one contiguous row-major block, indexed
// (0 .. rows()-1, 0 .. cols()-1) and used from 1. Both m(i, j) and m[i][j] are checked.
template <typename T, typename Tag>
class DigitsMatrix {
public:
    // The checked view of one row that m[i] returns.
    class RowRef {
    public:
        T& operator[](int j) const {
            detail::CheckIndex(m_name, "column", j, m_cols);
            return m_row[j];
        }

    private:
        friend class DigitsMatrix;
        RowRef(T* row, int cols, const char* name) : m_row(row), m_cols(cols), m_name(name) {}
        T* m_row;
        int m_cols;
        const char* m_name;
    };
    class ConstRowRef {
    public:
        const T& operator[](int j) const {
            detail::CheckIndex(m_name, "column", j, m_cols);
            return m_row[j];
        }

    private:
        friend class DigitsMatrix;
        ConstRowRef(const T* row, int cols, const char* name)
            : m_row(row), m_cols(cols), m_name(name) {}
        const T* m_row;
        int m_cols;
        const char* m_name;
    };

    explicit DigitsMatrix(const char* name = Tag::name) : m_name(name) {}
    DigitsMatrix(int rows, int cols, const char* name = Tag::name) : m_name(name) {
        resize(rows, cols);
    }

    // Reallocates with zero-initialised elements (valid indices 0 .. rows-1, 0 .. cols-1).
    void resize(int rows, int cols) {
        m_rows = rows > 0 ? rows : 0;
        m_cols = cols > 0 ? cols : 0;
        m_data.assign(static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(m_cols), T{});
    }
    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    const char* name() const { return m_name; }

    T& operator()(int i, int j) {
        detail::CheckIndex(m_name, "row", i, m_rows);
        detail::CheckIndex(m_name, "column", j, m_cols);
        return m_data[offset(i, j)];
    }
    const T& operator()(int i, int j) const {
        detail::CheckIndex(m_name, "row", i, m_rows);
        detail::CheckIndex(m_name, "column", j, m_cols);
        return m_data[offset(i, j)];
    }
    RowRef operator[](int i) { return RowRef(rowData(i), m_cols, m_name); }
    ConstRowRef operator[](int i) const { return ConstRowRef(rowData(i), m_cols, m_name); }

    // Start of row i (the row index is checked, the column offsets added to it are not).
    T* rowData(int i) {
        detail::CheckIndex(m_name, "row", i, m_rows);
        return m_data.data() + offset(i, 0);
    }
    const T* rowData(int i) const {
        detail::CheckIndex(m_name, "row", i, m_rows);
        return m_data.data() + offset(i, 0);
    }
    // Unchecked; element (i, j) is data()[i * cols() + j].
    T* data() { return m_data.data(); }
    const T* data() const { return m_data.data(); }

private:
    std::size_t offset(int i, int j) const {
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(m_cols) +
               static_cast<std::size_t>(j);
    }
    const char* m_name;
    int m_rows = 0;
    int m_cols = 0;
    std::vector<T> m_data;
};

namespace detail {
struct XkdigitsTag { static constexpr const char* name = "xkdigits"; };
struct VdigitsTag { static constexpr const char* name = "vdigits"; };
struct CdigitsTag { static constexpr const char* name = "cdigits"; };
struct AdigitsTag { static constexpr const char* name = "adigits"; };
}  // namespace detail

using xkdigits = DigitsVector<double, detail::XkdigitsTag>;   // vector of doubles
using vdigits = DigitsVector<Complex, detail::VdigitsTag>;    // vector of complex numbers
using cdigits = DigitsMatrix<double, detail::CdigitsTag>;     // matrix of doubles
using adigits = DigitsMatrix<Complex, detail::AdigitsTag>;    // matrix of complex numbers

using Matrix3 = std::array<std::array<double, 3>, 3>;

// Receives the notices of these routines (today only invx's non-positive pivot). The desktop
// shows them in a message box, the command line prints them; with no handler they are dropped.
using MessageHandler = std::function<void(const std::string&)>;
// Installs `handler` (an empty one drops notices) and returns the one it replaces.
MessageHandler SetRoutinesMessageHandler(MessageHandler handler);

// The general number format of notices: the shortest form with at most `precision` significant
// digits and no trailing zeros, in fixed notation unless the integer part needs more than
// `precision` digits or the magnitude is below 0.00001, then as mantissa "E" exponent
// ("-0.25", "1E-6", "1.5E20"). The decimal separator is a full stop.
std::string FormatGeneral(double value, int precision = 15);

// erf(x) to within about eps, from the asymptotic series of erfc with its remainder taken from a
// continued fraction (x > 2) or a power series (x <= 2). The series are evaluated on
// 1e-5 < |x| < 6; outside, erf(x) is 2x/sqrt(pi) for |x| <= 1e-5 (its first-order term, exact to
// double precision there) and the limit +-1 for |x| >= 6 (1 - erf(6) is below 3e-17). Odd in x.
// NaN gives NaN.
double ErrorFunction(double x, double eps);

// The inverse of a 3x3 matrix: the adjugate divided by the determinant (rule of Sarrus). Throws
// NumericError("singular 3x3 matrix") when the determinant is zero (or so small that its
// reciprocal overflows).
Matrix3 Invert3(const Matrix3& m);

// In-place inversion of the n x n Hermitian positive-definite matrix held in `a` through its
// Cholesky factor.
//  Input: the lower triangle with the diagonal shifted down one row, element (i, j) with j <= i
//  in a(i + 1, j), so rows 1 .. n+1 and columns 1 .. n are used.
//  Output: the upper triangle with the (real) diagonal of the inverse, element (i, j) with
//  j >= i in a(i, j). Input and output slots do not overlap.
//  `work` needs at least n + 1 elements; `lda` is the caller's allocated order and is not used.
//  ifail: 0 success; 1 a diagonal element has a non-zero imaginary part; 2 a pivot is not
//  positive (not positive definite), after the notice "**********Y IS ******* " followed by the
//  pivot in general format. On failure the matrix is partly transformed and must not be used.
// Throws RangeError when `a` or `work` is too small for n.
void invx(int n, adigits& a, int lda, vdigits& work, int& ifail);

// In-place Gauss-Jordan inversion of the real matrix a (rows and columns 1 .. n) with the pivot
// searched along the current row and the column exchanges undone at the end. Throws
// NumericError when a pivot is zero (the matrix is then partly transformed), RangeError when `a`
// is smaller than (n + 1) x (n + 1).
void InvertReal(cdigits& a, int n);

// Threshold Jacobi eigen-solution of the real symmetric n x n matrix packed column by column
// in `a`: element (i, j), i <= j, at position i + (j*j - j)/2 (1-based; a needs n(n+1)/2 + 1
// elements). On return the diagonal positions hold the eigenvalues in descending order. Unless
// flag == 1, `vectors` (n*n + 1 elements) receives the unit eigenvectors, eigenvector m in
// positions (m - 1)*n + 1 .. m*n; with flag == 1 it is not touched.
void JacobiEigen(xkdigits& a, xkdigits& vectors, int n, int flag);

// Eigen-solution of the symmetric 3x3 matrix s (its upper triangle is read): values in ascending
// order and row k of `vectors` the unit eigenvector of values[k]. status is always 0.
void SymEigen3(const Matrix3& s, std::array<double, 3>& values, Matrix3& vectors, int& status);

}  // namespace girovan

#endif
