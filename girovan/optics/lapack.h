// The few LAPACK and BLAS routines the optical calculation calls, declared by their standard
// Fortran interface so that any conforming implementation serves: the build links the system's
// generic liblapack.so / libblas.so (on Debian the alternatives that OpenBLAS, the reference
// implementation, BLIS and others provide), and the one in use can be swapped without a rebuild.
//
// Conventions:
//  - Matrices are column-major with a leading dimension, as in Fortran; info and pivot indices
//    are 1-based. Every argument goes by address.
//  - INTEGER is int (the default 32-bit integer; not an ILP64 build), COMPLEX*16 is
//    std::complex<double> (the same layout), CHARACTER*1 is char.
//  - Each character argument also has its hidden length, which the Fortran calling convention of
//    gfortran passes by value after the other arguments; it is always 1 here. Implementations
//    written in C ignore it.
//  - The wrappers in girovan::lapack return info where the routine has one: 0 success, -i the
//    i-th argument was wrong, > 0 the routine's own failure (see each).
#ifndef GIROVAN_OPTICS_LAPACK_H
#define GIROVAN_OPTICS_LAPACK_H

#include <complex>
#include <cstddef>

extern "C" {
void zpotrf_(const char* uplo, const int* n, std::complex<double>* a, const int* lda, int* info,
             std::size_t uploLength);
void zpotrs_(const char* uplo, const int* n, const int* nrhs, const std::complex<double>* a, const int* lda,
             std::complex<double>* b, const int* ldb, int* info, std::size_t uploLength);
void ztrtrs_(const char* uplo, const char* trans, const char* diag, const int* n, const int* nrhs,
             const std::complex<double>* a, const int* lda, std::complex<double>* b, const int* ldb, int* info,
             std::size_t uploLength, std::size_t transLength, std::size_t diagLength);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info, std::size_t transLength);
void dlaswp_(const int* n, double* a, const int* lda, const int* k1, const int* k2, const int* ipiv, const int* incx);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb, std::size_t sideLength,
            std::size_t uploLength, std::size_t transaLength, std::size_t diagLength);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, std::size_t transaLength, std::size_t transbLength);
void ztrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const std::complex<double>* alpha, const std::complex<double>* a, const int* lda, std::complex<double>* b,
            const int* ldb, std::size_t sideLength, std::size_t uploLength, std::size_t transaLength,
            std::size_t diagLength);
void zherk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
            const std::complex<double>* a, const int* lda, const double* beta, std::complex<double>* c, const int* ldc,
            std::size_t uploLength, std::size_t transLength);
void zgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const std::complex<double>* alpha, const std::complex<double>* a, const int* lda,
            const std::complex<double>* b, const int* ldb, const std::complex<double>* beta, std::complex<double>* c,
            const int* ldc, std::size_t transaLength, std::size_t transbLength);
}

namespace girovan::lapack {

// Cholesky factorisation of a Hermitian positive-definite matrix, A = U^H U ('U': the upper
// triangle is read and overwritten by U) or A = L L^H ('L'). info > 0: the leading minor of
// that order is not positive definite and the factorisation stopped.
inline int Zpotrf(char uplo, int n, std::complex<double>* a, int lda) {
    int info = 0;
    zpotrf_(&uplo, &n, a, &lda, &info, 1);
    return info;
}

// Solves A X = B with the factor from Zpotrf; B (n x nrhs) is overwritten by X.
inline int Zpotrs(char uplo, int n, int nrhs, const std::complex<double>* a, int lda, std::complex<double>* b,
                  int ldb) {
    int info = 0;
    zpotrs_(&uplo, &n, &nrhs, a, &lda, b, &ldb, &info, 1);
    return info;
}

// Solves op(T) X = B for the triangular T ('U' or 'L'; trans 'N', 'T' or 'C'; diag 'N' or 'U'
// for a unit diagonal). info > 0: T(info, info) is exactly zero.
inline int Ztrtrs(char uplo, char trans, char diag, int n, int nrhs, const std::complex<double>* a, int lda,
                  std::complex<double>* b, int ldb) {
    int info = 0;
    ztrtrs_(&uplo, &trans, &diag, &n, &nrhs, a, &lda, b, &ldb, &info, 1, 1, 1);
    return info;
}

// LU factorisation with partial pivoting, A = P L U, of the m x n matrix a. info > 0:
// U(info, info) is exactly zero (the factorisation is complete but U is singular).
inline int Dgetrf(int m, int n, double* a, int lda, int* ipiv) {
    int info = 0;
    dgetrf_(&m, &n, a, &lda, ipiv, &info);
    return info;
}

// Solves A X = B (trans 'N') or A^T X = B ('T') with the factors from Dgetrf.
inline int Dgetrs(char trans, int n, int nrhs, const double* a, int lda, const int* ipiv, double* b, int ldb) {
    int info = 0;
    dgetrs_(&trans, &n, &nrhs, a, &lda, ipiv, b, &ldb, &info, 1);
    return info;
}

// Row interchanges of rows k1 .. k2 (1-based) of the n columns of a by ipiv (LAPACK's swap of a
// factor's pivots into other columns).
inline void Dlaswp(int n, double* a, int lda, int k1, int k2, const int* ipiv) {
    const int inc = 1;
    dlaswp_(&n, a, &lda, &k1, &k2, ipiv, &inc);
}

// B = alpha op(A)^-1 B (side 'L') or alpha B op(A)^-1 ('R') for the triangular A (BLAS level 3;
// B is m x n).
inline void Dtrsm(char side, char uplo, char transa, char diag, int m, int n, double alpha, const double* a, int lda,
                  double* b, int ldb) {
    dtrsm_(&side, &uplo, &transa, &diag, &m, &n, &alpha, a, &lda, b, &ldb, 1, 1, 1, 1);
}
inline void Ztrsm(char side, char uplo, char transa, char diag, int m, int n, std::complex<double> alpha,
                  const std::complex<double>* a, int lda, std::complex<double>* b, int ldb) {
    ztrsm_(&side, &uplo, &transa, &diag, &m, &n, &alpha, a, &lda, b, &ldb, 1, 1, 1, 1);
}

// C = alpha op(A) op(B) + beta C for real matrices (BLAS level 3).
inline void Dgemm(char transa, char transb, int m, int n, int k, double alpha, const double* a, int lda,
                  const double* b, int ldb, double beta, double* c, int ldc) {
    dgemm_(&transa, &transb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}

// The Hermitian rank-k update C = alpha A^H A + beta C (trans 'C'; A is k x n) or
// alpha A A^H + beta C ('N'), of the uplo triangle of the n x n C (BLAS level 3).
inline void Zherk(char uplo, char trans, int n, int k, double alpha, const std::complex<double>* a, int lda,
                  double beta, std::complex<double>* c, int ldc) {
    zherk_(&uplo, &trans, &n, &k, &alpha, a, &lda, &beta, c, &ldc, 1, 1);
}

// C = alpha op(A) op(B) + beta C (BLAS level 3; C is m x n, the inner order k).
inline void Zgemm(char transa, char transb, int m, int n, int k, std::complex<double> alpha,
                  const std::complex<double>* a, int lda, const std::complex<double>* b, int ldb,
                  std::complex<double> beta, std::complex<double>* c, int ldc) {
    zgemm_(&transa, &transb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}

}  // namespace girovan::lapack

#endif
