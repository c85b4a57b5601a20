// The few BLACS and ScaLAPACK routines the distributed solve calls, by their standard
// interfaces (Debian's libscalapack-openmpi): the C interface of BLACS, the Fortran one of the
// rest, every argument by address, INTEGER as int, descriptors as int[9], indices 1-based.
#ifndef GIROVAN_MPI_SCALAPACK_H
#define GIROVAN_MPI_SCALAPACK_H

#include <complex>
#include <cstddef>

extern "C" {
// With what = 0 it yields the default system context, the starting value that Cblacs_gridinit
// replaces with the new grid's context.
void Cblacs_get(int context, int what, int* value);
void Cblacs_gridinit(int* context, const char* order, int rows, int cols);
// A process outside the grid gets row and col -1, so test these before using them as coordinates.
void Cblacs_gridinfo(int context, int* rows, int* cols, int* row, int* col);
void Cblacs_gridexit(int context);

// Counts the rows or columns one process holds. With n = 102, nb = 48 and 2 processes from source
// 0, the blocks are 48, 48 and 6: process 0 holds 54, process 1 holds 48.
int numroc_(const int* n, const int* nb, const int* iproc, const int* srcproc, const int* nprocs);
// lld must be at least 1 even where numroc_ gives 0 local rows.
void descinit_(int* desc, const int* m, const int* n, const int* mb, const int* nb, const int* irsrc, const int* icsrc,
               const int* context, const int* lld, int* info);

// Reads and overwrites only the uplo triangle. A positive info is the order k of the first leading
// minor that is not positive definite; the factorisation then stops unfinished. The trailing
// length is Fortran's hidden one, passed by value.
void pzpotrf_(const char* uplo, const int* n, std::complex<double>* a, const int* ia, const int* ja, const int* desca,
              int* info, std::size_t uploLength);
// Takes the factor left by pzpotrf_ with the same uplo, and overwrites b with the solution.
void pzpotrs_(const char* uplo, const int* n, const int* nrhs, const std::complex<double>* a, const int* ia,
              const int* ja, const int* desca, std::complex<double>* b, const int* ib, const int* jb, const int* descb,
              int* info, std::size_t uploLength);
// Tests the diagonal for exact zeros and reports one through info; pztrsm_ has no info and makes
// no such test.
void pztrtrs_(const char* uplo, const char* trans, const char* diag, const int* n, const int* nrhs,
              const std::complex<double>* a, const int* ia, const int* ja, const int* desca, std::complex<double>* b,
              const int* ib, const int* jb, const int* descb, int* info, std::size_t uploLength,
              std::size_t transLength, std::size_t diagLength);
// PBLAS, whose routines are C functions taking the Fortran arguments (no hidden lengths).
void pztrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
             const std::complex<double>* alpha, const std::complex<double>* a, const int* ia, const int* ja,
             const int* desca, std::complex<double>* b, const int* ib, const int* jb, const int* descb);
// Alpha and beta are real, which keeps c Hermitian; only its uplo triangle is updated.
void pzherk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
             const std::complex<double>* a, const int* ia, const int* ja, const int* desca, const double* beta,
             std::complex<double>* c, const int* ic, const int* jc, const int* descc);
void pdtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
             const double* alpha, const double* a, const int* ia, const int* ja, const int* desca, double* b,
             const int* ib, const int* jb, const int* descb);
void pdgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
             const double* a, const int* ia, const int* ja, const int* desca, const double* b, const int* ib,
             const int* jb, const int* descb, const double* beta, double* c, const int* ic, const int* jc,
             const int* descc);
// The order of the swaps matters: direc "F" applies the pivots from k1 to k2, "B" undoes them in
// reverse.
void pdlaswp_(const char* direc, const char* rowcol, const int* n, double* a, const int* ia, const int* ja,
              const int* desca, const int* k1, const int* k2, const int* ipiv, std::size_t direcLength,
              std::size_t rowcolLength);
// ipiv holds global row indices and needs room for the local rows plus one block. A positive info
// k means U(k,k) is exactly zero: the factors are complete, but solving with them would divide by
// zero.
void pdgetrf_(const int* m, const int* n, double* a, const int* ia, const int* ja, const int* desca, int* ipiv,
              int* info);
void pdgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* ia, const int* ja,
              const int* desca, const int* ipiv, double* b, const int* ib, const int* jb, const int* descb, int* info,
              std::size_t transLength);
}

#endif
