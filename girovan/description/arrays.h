// The program's storage types: text fields with a maximum length and the bounds-checked 1-based
// arrays, which hold both the crystal description (per-atom arrays, the three-dimensional
// `abdigits`) and the work arrays of the optical calculation (xkdigits, vdigits: vectors;
// cdigits, adigits: matrices).
//
// Conventions:
//  - Arrays are indexed 0 .. extent-1 in every dimension and used from 1; element 0 exists and
//    carries nothing. Constructors and resize() take the allocated extent: a per-atom array of a
//    count N is allocated N + 1 along its atom index, and an n x n problem needs n + 1 rows of
//    n + 1 elements (the optical calculation allocates 3N + 3 for the 3N problem of N atoms).
//  - Every indexed access (at(), operator[], operator()) is checked and throws RangeError, whose
//    text names the array, the dimension and the index, e.g.
//    "Index 7 out of range for cdigits row (0..6)" or
//    "Index 5 out of range for AsymPolar atom (0..1)". data() and rowData() are the unchecked
//    escape for inner loops that have checked the extents they need once.
//  - resize() keeps the leading elements (those whose indices lie inside both the old and the
//    new extents) and value-initialises new ones (zero, empty text). A caller that needs every
//    element cleared says so with fill().
//  - Dimensions are named in range errors: not at all for vectors; "row" and "column" for
//    matrices, whose second dimension may take another name ("atom" in the description);
//    "row", "column" and "atom" for three-dimensional arrays, indexed [i][j][k]. For the tensors
//    of the description i and j run 1..3 and k is the atom.
//  - Array names must have static storage (string literals); they appear in range errors. The
//    numeric types below are named after themselves unless given a name; other arrays need one.
//  - ShortText<Max> holds UTF-8 text of at most Max characters and silently cuts longer text on
//    construction and assignment, after whole characters: a character is a byte that is not a
//    UTF-8 continuation byte (10xxxxxx) with the continuation bytes that follow it, at most
//    three. For ASCII text that is Max bytes; a character's byte sequence is never split, and
//    bytes that are not UTF-8 still count one character each (or with up to three following
//    continuation bytes), so no text keeps more than 4 * Max bytes.
//  - Complex numbers are std::complex<double>.
#ifndef GIROVAN_DESCRIPTION_ARRAYS_H
#define GIROVAN_DESCRIPTION_ARRAYS_H

#include <algorithm>
#include <complex>
#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace girovan {

// An index outside an array's allocated extent, or an array too small for the requested order.
class RangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Complex = std::complex<double>;

namespace detail {

// The number of bytes of the first `max` characters of `text` (see ShortText).
inline std::size_t CharacterPrefixBytes(std::string_view text, std::size_t max) {
    const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    std::size_t bytes = 0;
    for (std::size_t n = 0; n < max && bytes < text.size(); ++n) {
        ++bytes;
        for (int k = 0; k < 3 && bytes < text.size() && continuation(text[bytes]); ++k) ++bytes;
    }
    return bytes;
}

}  // namespace detail

template <std::size_t Max>
class ShortText {
public:
    static constexpr std::size_t kMaxLength = Max;  // characters

    ShortText() = default;
    ShortText(std::string_view text) : m_text(Cut(text)) {}
    ShortText(const char* text) : ShortText(std::string_view(text)) {}
    ShortText(const std::string& text) : ShortText(std::string_view(text)) {}

    ShortText& operator=(std::string_view text) {
        m_text.assign(Cut(text));
        return *this;
    }
    ShortText& operator=(const char* text) { return *this = std::string_view(text); }
    ShortText& operator=(const std::string& text) { return *this = std::string_view(text); }

    const std::string& str() const { return m_text; }
    operator const std::string&() const { return m_text; }
    std::size_t size() const { return m_text.size(); }  // bytes
    bool empty() const { return m_text.empty(); }

    bool operator==(const ShortText&) const = default;
    friend bool operator==(const ShortText& a, std::string_view b) { return a.m_text == b; }
    friend bool operator==(const ShortText& a, const std::string& b) { return a.m_text == b; }
    friend bool operator==(const ShortText& a, const char* b) { return a.m_text == b; }
    friend std::ostream& operator<<(std::ostream& out, const ShortText& text) { return out << text.m_text; }

private:
    static std::string_view Cut(std::string_view text) {
        return text.substr(0, detail::CharacterPrefixBytes(text, Max));
    }

    std::string m_text;
};

namespace detail {

// Throws RangeError "Index <index> out of range for <array>[ <part>] (0..<extent-1>)", or
// "(empty)" for an extent of zero.
[[noreturn]] void ThrowIndexError(const char* array, const char* part, long index, long extent);

inline void CheckIndex(const char* array, const char* part, int index, int extent) {
    // One unsigned comparison covers both negative indices and indices past the end.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(extent)) ThrowIndexError(array, part, index, extent);
}

inline int ClampExtent(int extent) { return extent > 0 ? extent : 0; }

// The name tag of an array type that has no name of its own: its arrays must be given one.
struct Unnamed {};

// The checked view of one contiguous run of `extent` elements.
template <typename T>
class CheckedRow {
public:
    CheckedRow(T* row, int extent, const char* name, const char* part)
        : m_row(row), m_extent(extent), m_name(name), m_part(part) {}
    T& operator[](int k) const {
        CheckIndex(m_name, m_part, k, m_extent);
        return m_row[k];
    }

private:
    T* m_row;
    int m_extent;
    const char* m_name;
    const char* m_part;
};

}  // namespace detail

// A one-dimensional array. `Tag::name`, where the tag has one, is the default name.
template <typename T, typename Tag = detail::Unnamed>
class Array1D {
public:
    Array1D() : m_name(Tag::name) {}
    explicit Array1D(const char* name, int extent = 0) : m_name(name) { resize(extent); }
    explicit Array1D(int extent, const char* name = Tag::name) : m_name(name) { resize(extent); }

    void resize(int extent) { m_data.resize(static_cast<std::size_t>(detail::ClampExtent(extent))); }
    void fill(const T& value) { std::fill(m_data.begin(), m_data.end(), value); }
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

// A two-dimensional array of rows() rows of cols() elements in one contiguous row-major block,
// indexed [i][k] or (i, k); its dimensions are named "row" and `lastPart` ("column" unless
// given) in range errors.
template <typename T, typename Tag = detail::Unnamed>
class Array2D {
public:
    Array2D() : m_name(Tag::name), m_lastPart("column") {}
    explicit Array2D(const char* name, int rows = 0, int cols = 0, const char* lastPart = "column")
        : m_name(name), m_lastPart(lastPart) {
        resize(rows, cols);
    }
    Array2D(int rows, int cols, const char* name = Tag::name) : m_name(name), m_lastPart("column") {
        resize(rows, cols);
    }

    void resize(int rows, int cols) {
        rows = detail::ClampExtent(rows);
        cols = detail::ClampExtent(cols);
        if (rows == m_rows && cols == m_cols) return;
        std::vector<T> data(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), T{});
        const int keepRows = std::min(rows, m_rows);
        const int keepCols = std::min(cols, m_cols);
        for (int i = 0; i < keepRows; ++i)
            std::copy_n(m_data.begin() + static_cast<std::ptrdiff_t>(i) * m_cols, keepCols,
                        data.begin() + static_cast<std::ptrdiff_t>(i) * cols);
        m_data.swap(data);
        m_rows = rows;
        m_cols = cols;
    }
    void fill(const T& value) { std::fill(m_data.begin(), m_data.end(), value); }
    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    const char* name() const { return m_name; }

    T& operator()(int i, int k) { return (*this)[i][k]; }
    const T& operator()(int i, int k) const { return (*this)[i][k]; }
    detail::CheckedRow<T> operator[](int i) { return {rowData(i), m_cols, m_name, m_lastPart}; }
    detail::CheckedRow<const T> operator[](int i) const { return {rowData(i), m_cols, m_name, m_lastPart}; }

    // Start of row i (the row index is checked, the column offsets added to it are not).
    T* rowData(int i) {
        detail::CheckIndex(m_name, "row", i, m_rows);
        return m_data.data() + static_cast<std::ptrdiff_t>(i) * m_cols;
    }
    const T* rowData(int i) const {
        detail::CheckIndex(m_name, "row", i, m_rows);
        return m_data.data() + static_cast<std::ptrdiff_t>(i) * m_cols;
    }
    // Unchecked; element (i, k) is data()[i * cols() + k].
    T* data() { return m_data.data(); }
    const T* data() const { return m_data.data(); }

private:
    const char* m_name;
    const char* m_lastPart;
    int m_rows = 0;
    int m_cols = 0;
    std::vector<T> m_data;
};

// A three-dimensional array indexed [i][j][k] or (i, j, k); its dimensions are named "row",
// "column" and "atom" in range errors. Element [i][j][k] is stored at (i * n2 + j) * n3 + k.
template <typename T, typename Tag = detail::Unnamed>
class Array3D {
public:
    class Plane {
    public:
        detail::CheckedRow<T> operator[](int j) const {
            detail::CheckIndex(m_array->m_name, "column", j, m_array->m_n2);
            return {m_array->m_data.data() + m_array->offset(m_i, j, 0), m_array->m_n3, m_array->m_name, "atom"};
        }

    private:
        friend class Array3D;
        Plane(Array3D* array, int i) : m_array(array), m_i(i) {}
        Array3D* m_array;
        int m_i;
    };
    class ConstPlane {
    public:
        detail::CheckedRow<const T> operator[](int j) const {
            detail::CheckIndex(m_array->m_name, "column", j, m_array->m_n2);
            return {m_array->m_data.data() + m_array->offset(m_i, j, 0), m_array->m_n3, m_array->m_name, "atom"};
        }

    private:
        friend class Array3D;
        ConstPlane(const Array3D* array, int i) : m_array(array), m_i(i) {}
        const Array3D* m_array;
        int m_i;
    };

    Array3D() : m_name(Tag::name) {}
    explicit Array3D(const char* name, int n1 = 0, int n2 = 0, int n3 = 0) : m_name(name) { resize(n1, n2, n3); }

    void resize(int n1, int n2, int n3) {
        n1 = detail::ClampExtent(n1);
        n2 = detail::ClampExtent(n2);
        n3 = detail::ClampExtent(n3);
        if (n1 == m_n1 && n2 == m_n2 && n3 == m_n3) return;
        std::vector<T> data(static_cast<std::size_t>(n1) * static_cast<std::size_t>(n2) * static_cast<std::size_t>(n3),
                            T{});
        const int keep1 = std::min(n1, m_n1);
        const int keep2 = std::min(n2, m_n2);
        const int keep3 = std::min(n3, m_n3);
        for (int i = 0; i < keep1; ++i)
            for (int j = 0; j < keep2; ++j)
                std::copy_n(m_data.begin() + static_cast<std::ptrdiff_t>(offset(i, j, 0)), keep3,
                            data.begin() + (static_cast<std::ptrdiff_t>(i) * n2 + j) * n3);
        m_data.swap(data);
        m_n1 = n1;
        m_n2 = n2;
        m_n3 = n3;
    }
    void fill(const T& value) { std::fill(m_data.begin(), m_data.end(), value); }
    int extent1() const { return m_n1; }
    int extent2() const { return m_n2; }
    int extent3() const { return m_n3; }
    const char* name() const { return m_name; }

    T& operator()(int i, int j, int k) { return (*this)[i][j][k]; }
    const T& operator()(int i, int j, int k) const { return (*this)[i][j][k]; }
    Plane operator[](int i) {
        detail::CheckIndex(m_name, "row", i, m_n1);
        return Plane(this, i);
    }
    ConstPlane operator[](int i) const {
        detail::CheckIndex(m_name, "row", i, m_n1);
        return ConstPlane(this, i);
    }

private:
    std::size_t offset(int i, int j, int k) const {
        return (static_cast<std::size_t>(i) * static_cast<std::size_t>(m_n2) + static_cast<std::size_t>(j)) *
                   static_cast<std::size_t>(m_n3) +
               static_cast<std::size_t>(k);
    }
    const char* m_name;
    int m_n1 = 0;
    int m_n2 = 0;
    int m_n3 = 0;
    std::vector<T> m_data;
};

namespace detail {
struct XkdigitsName {
    static constexpr const char* name = "xkdigits";
};
struct VdigitsName {
    static constexpr const char* name = "vdigits";
};
struct CdigitsName {
    static constexpr const char* name = "cdigits";
};
struct AdigitsName {
    static constexpr const char* name = "adigits";
};
struct AbdigitsName {
    static constexpr const char* name = "abdigits";
};
}  // namespace detail

using xkdigits = Array1D<double, detail::XkdigitsName>;  // vector of doubles
using vdigits = Array1D<Complex, detail::VdigitsName>;   // vector of complex numbers
using cdigits = Array2D<double, detail::CdigitsName>;    // matrix of doubles
using adigits = Array2D<Complex, detail::AdigitsName>;   // matrix of complex numbers
using abdigits = Array3D<double, detail::AbdigitsName>;  // doubles, [i][j][atom]

}  // namespace girovan

#endif
