// The storage types of the crystal description: text fields with a maximum length and the
// bounds-checked per-atom arrays, including the three-dimensional `abdigits`.
//
// Conventions:
//  - Arrays are indexed 0 .. extent-1 in every dimension and used from 1; element 0 exists and
//    carries nothing. A per-atom array of a count N is allocated N + 1 along its atom index.
//  - Every indexed access is checked and throws girovan::RangeError (girovan/optics/routines.h)
//    whose text names the array, the dimension and the index, e.g.
//    "Index 5 out of range for AsymPolar atom (0..1)".
//  - resize() keeps the leading elements (those whose indices lie inside both the old and the
//    new extents) and fills new elements with zero or empty text; this differs from the
//    numeric work arrays of routines.h, whose resize() reallocates.
//  - Three-dimensional arrays are indexed [i][j][k]; for the tensors of the description i and j
//    run 1..3 and k is the atom.
//  - Array names must have static storage (string literals); they appear in range errors.
//  - ShortText<Max> holds at most Max characters (bytes of the single-byte code page) and
//    silently cuts longer text on construction and assignment.
#ifndef GIROVAN_DESCRIPTION_ARRAYS_H
#define GIROVAN_DESCRIPTION_ARRAYS_H

#include "girovan/optics/routines.h"

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace girovan {

template <std::size_t Max>
class ShortText {
public:
    static constexpr std::size_t kMaxLength = Max;

    ShortText() = default;
    ShortText(std::string_view text) : m_text(text.substr(0, Max)) {}
    ShortText(const char* text) : ShortText(std::string_view(text)) {}
    ShortText(const std::string& text) : ShortText(std::string_view(text)) {}

    ShortText& operator=(std::string_view text) {
        m_text.assign(text.substr(0, Max));
        return *this;
    }
    ShortText& operator=(const char* text) { return *this = std::string_view(text); }
    ShortText& operator=(const std::string& text) { return *this = std::string_view(text); }

    const std::string& str() const { return m_text; }
    operator const std::string&() const { return m_text; }
    std::size_t size() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }

    bool operator==(const ShortText&) const = default;
    friend bool operator==(const ShortText& a, std::string_view b) { return a.m_text == b; }
    friend bool operator==(const ShortText& a, const std::string& b) { return a.m_text == b; }
    friend bool operator==(const ShortText& a, const char* b) { return a.m_text == b; }
    friend std::ostream& operator<<(std::ostream& out, const ShortText& text) {
        return out << text.m_text;
    }

private:
    std::string m_text;
};

namespace detail {
inline int ClampExtent(int extent) { return extent > 0 ? extent : 0; }
}  // namespace detail

// A one-dimensional array; the optional `part` names its index in range errors.
template <typename T>
class Array1D {
public:
    explicit Array1D(const char* name, int extent = 0) : m_name(name) { resize(extent); }

    void resize(int extent) {
        m_data.resize(static_cast<std::size_t>(detail::ClampExtent(extent)));
    }
    int size() const { return static_cast<int>(m_data.size()); }
    const char* name() const { return m_name; }

    T& operator[](int i) {
        detail::CheckIndex(m_name, nullptr, i, size());
        return m_data[static_cast<std::size_t>(i)];
    }
    const T& operator[](int i) const {
        detail::CheckIndex(m_name, nullptr, i, size());
        return m_data[static_cast<std::size_t>(i)];
    }

private:
    const char* m_name;
    std::vector<T> m_data;
};

namespace detail {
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

// A two-dimensional array indexed [i][k] or (i, k); its dimensions are named "row" and
// `lastPart` ("column" unless given) in range errors.
template <typename T>
class Array2D {
public:
    explicit Array2D(const char* name, int rows = 0, int cols = 0, const char* lastPart = "column")
        : m_name(name), m_lastPart(lastPart) {
        resize(rows, cols);
    }

    void resize(int rows, int cols) {
        rows = detail::ClampExtent(rows);
        cols = detail::ClampExtent(cols);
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
    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    const char* name() const { return m_name; }

    T& operator()(int i, int k) { return (*this)[i][k]; }
    const T& operator()(int i, int k) const { return (*this)[i][k]; }
    detail::CheckedRow<T> operator[](int i) {
        detail::CheckIndex(m_name, "row", i, m_rows);
        return {m_data.data() + static_cast<std::ptrdiff_t>(i) * m_cols, m_cols, m_name,
                m_lastPart};
    }
    detail::CheckedRow<const T> operator[](int i) const {
        detail::CheckIndex(m_name, "row", i, m_rows);
        return {m_data.data() + static_cast<std::ptrdiff_t>(i) * m_cols, m_cols, m_name,
                m_lastPart};
    }

private:
    const char* m_name;
    const char* m_lastPart;
    int m_rows = 0;
    int m_cols = 0;
    std::vector<T> m_data;
};

// A three-dimensional array indexed [i][j][k] or (i, j, k); its dimensions are named "row",
// "column" and "atom" in range errors. Element [i][j][k] is stored at (i * n2 + j) * n3 + k.
template <typename T>
class Array3D {
public:
    class Plane {
    public:
        detail::CheckedRow<T> operator[](int j) const {
            detail::CheckIndex(m_array->m_name, "column", j, m_array->m_n2);
            return {m_array->m_data.data() + m_array->offset(m_i, j, 0), m_array->m_n3,
                    m_array->m_name, "atom"};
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
            return {m_array->m_data.data() + m_array->offset(m_i, j, 0), m_array->m_n3,
                    m_array->m_name, "atom"};
        }

    private:
        friend class Array3D;
        ConstPlane(const Array3D* array, int i) : m_array(array), m_i(i) {}
        const Array3D* m_array;
        int m_i;
    };

    explicit Array3D(const char* name = "abdigits", int n1 = 0, int n2 = 0, int n3 = 0)
        : m_name(name) {
        resize(n1, n2, n3);
    }

    void resize(int n1, int n2, int n3) {
        n1 = detail::ClampExtent(n1);
        n2 = detail::ClampExtent(n2);
        n3 = detail::ClampExtent(n3);
        std::vector<T> data(static_cast<std::size_t>(n1) * static_cast<std::size_t>(n2) *
                                static_cast<std::size_t>(n3),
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
        return (static_cast<std::size_t>(i) * static_cast<std::size_t>(m_n2) +
                static_cast<std::size_t>(j)) *
                   static_cast<std::size_t>(m_n3) +
               static_cast<std::size_t>(k);
    }
    const char* m_name;
    int m_n1 = 0;
    int m_n2 = 0;
    int m_n3 = 0;
    std::vector<T> m_data;
};

using abdigits = Array3D<double>;  // three-dimensional array of doubles, [i][j][atom]

}  // namespace girovan

#endif
