// Where the solve reads the 3N x 3N dipole matrix A = AReal + i TImag from. The solve copies the
// matrix into the column layout LAPACK factorises in any case, so the copy can read each element
// where it is kept: from the assembled working matrices (AssembledDipoleMatrix), or from the
// lattice sums that a scan keeps and the atoms' inverse tensors of the point, without assembling
// the two whole matrices first (dipolesums.h). Each element read is the element the assembly
// writes, to the last bit.
//
// Conventions:
//  - Rows and columns are 1-based, 1..Order() (3N); component a (1..3) of atom i (1..N) is
//    index 3(i - 1) + a, as in dipolesums.h.
//  - Column p of the output (1-based) starts at a + (p - 1) lda; element t of it (1-based) is
//    a[(p - 1) lda + t - 1].
//  - Loads write only the elements they name and may run concurrently for disjoint columns.
#ifndef GIROVAN_OPTICS_DIPOLEMATRIXSOURCE_H
#define GIROVAN_OPTICS_DIPOLEMATRIXSOURCE_H

#include "girovan/description/arrays.h"

namespace girovan {

class DipoleMatrixSource {
public:
    virtual ~DipoleMatrixSource() = default;

    virtual int Order() const = 0;

    // TImag[p][p]: invx's test for a diagonal element that is not real.
    virtual double DiagonalImag(int p) const = 0;

    // Columns first..last of the upper triangle of the Hermitian matrix as invx reads it:
    // column p receives in rows 1..p-1 row p of the lower triangle conjugated,
    // AReal[p][t] - i TImag[p][t], and in row p the real AReal[p][p].
    virtual void LoadHermitianColumns(int first, int last, Complex* a, int lda) const = 0;

    // Columns first..last of the transpose of AReal: column p receives row p, Order() elements.
    virtual void LoadRealColumns(int first, int last, double* a, int lda) const = 0;
};

// The source over the assembled working matrices (AssembleDipoleMatrix), which must stay
// unchanged while it is read. Throws RangeError when they are too small for the order.
class AssembledDipoleMatrix final : public DipoleMatrixSource {
public:
    AssembledDipoleMatrix(const cdigits& aReal, const cdigits& tImag, int order);

    int Order() const override { return m_order; }
    double DiagonalImag(int p) const override;
    void LoadHermitianColumns(int first, int last, Complex* a, int lda) const override;
    void LoadRealColumns(int first, int last, double* a, int lda) const override;

private:
    const cdigits& m_aReal;
    const cdigits& m_tImag;
    int m_order;
};

}  // namespace girovan

#endif
