/*
 * Copies the dipole matrix from 1-based working matrices, read by rows, into the 0-based column
 * layout of LAPACK. The constructor checks the sizes once; the load methods rely on that and do
 * not check their column range.
 */
#include "girovan/optics/dipolematrixsource.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace girovan {

namespace {

// Widened before multiplying: 50000 times 50000 would overflow a 32-bit int.
std::size_t Offset(int column, int ld) { return static_cast<std::size_t>(column) * static_cast<std::size_t>(ld); }

}  // namespace

AssembledDipoleMatrix::AssembledDipoleMatrix(const cdigits& aReal, const cdigits& tImag, int order)
    : m_aReal(aReal), m_tImag(tImag), m_order(order) {
    const auto check = [order](int rows, int cols, const char* name) {
        // Index 0 is unused, so order 6 needs 7 rows and 7 columns.
        if (rows < order + 1 || cols < order + 1)
            throw RangeError(std::string(name) + " is too small for order " + std::to_string(order));
    };
    check(aReal.rows(), aReal.cols(), "AReal");
    check(tImag.rows(), tImag.cols(), "TImag");
}

double AssembledDipoleMatrix::DiagonalImag(int p) const { return m_tImag[p][p]; }

void AssembledDipoleMatrix::LoadHermitianColumns(int first, int last, Complex* a, int lda) const {
    // Both the reads and the writes run along contiguous rows.
    for (int p = first; p <= last; ++p) {
        const double* re = m_aReal.rowData(p);
        const double* im = m_tImag.rowData(p);
        Complex* column = a + Offset(p - 1, lda);
        // For p = 3, elements 1 and 2 of row 3 go conjugated into rows 1 and 2 of column 3, which
        // by Hermitian symmetry is the upper triangle.
        for (int i = 1; i < p; ++i) column[i - 1] = Complex(re[i], -im[i]);
        column[p - 1] = Complex(re[p], 0.0);
    }
}

void AssembledDipoleMatrix::LoadRealColumns(int first, int last, double* a, int lda) const {
    for (int p = first; p <= last; ++p) {
        const double* row = m_aReal.rowData(p);
        std::copy(row + 1, row + m_order + 1, a + Offset(p - 1, lda));
    }
}

}  // namespace girovan
