// Helpers shared by the engine's translation units (parser and closure in sgengine.cpp,
// completion and classification in sgcomplete.cpp). Not part of the library's interface.
#ifndef KERBOS_CORE_SGENGINE_INTERNAL_H
#define KERBOS_CORE_SGENGINE_INTERNAL_H

#include "kerbos/core/sgengine.h"

namespace kerbos::sg {

// Reduces a translation component into 0..11.
inline int Mod12(int v) {
    int r = v % STBF;
    return r < 0 ? r + STBF : r;
}

// One row of the rotation table (all for reference axis z).
struct RotationTableEntry {
    int Order;
    int EigenVector[3];
    int DirCode;
    int R[9];
};
constexpr int nRotationTable = 12;
extern const RotationTableEntry RotationTable[nRotationTable];

// The cyclic permutation P (z -> x -> y) and its inverse; the four-fold Q about z and its inverse.
extern const int RMx_P[9], RMx_Pinv[9], RMx_Q[9], RMx_Qinv[9];

// Translation symbols n a b c d u v w, in this order, in twelfths.
struct TranslationSymbol {
    int Symbol;
    int T[3];
};
constexpr int nTranslationSymbols = 8;
extern const TranslationSymbol TranslationSymbols[nTranslationSymbols];

// Integer 3x3 helpers (row-major).
int RotMxDeterminant(const int R[9]);
void RotMxMultiply(int ab[9], const int a[9], const int b[9]);        // ab = a.b
void RotMxMultiplyVector(int rv[3], const int R[9], const int v[3]);  // rv = R.v
void RotMxAdjugate(const int R[9], int adj[9]);                       // inverse for det 1
void RotMxNegate(int out[9], const int R[9]);
bool RotMxEqual(const int a[9], const int b[9]);
bool RotMxIsIdentity(const int R[9]);
bool RotMxIsInversion(const int R[9]);
// C = A.B with translation R_A.t_B + t_A reduced modulo 12.
void SeitzMxMultiply(T_RTMx& ab, const T_RTMx& a, const T_RTMx& b);

// Rotation order from determinant and trace (0: not crystallographic).
int GetRotMxOrder(const int R[9]);
// Fills info from the rotation table; returns the order, or 0 when the matrix is not found.
int GetRotMxInfo(const int R[9], T_RotMxInfo* info);

// True when t (reduced modulo 12) is one of the lattice's centring vectors.
bool IsCentringVector(const T_LatticeInfo* lattice, const int t[3]);
// True when a and b have the same rotation and translations differing by a centring vector.
bool EqualModCentring(const T_LatticeInfo* lattice, const T_RTMx& a, const T_RTMx& b);

// The core add of the closure: compares with every stored operation (same rotation and exactly
// the same translation: result 0), classifies the rotation and appends the operation with its
// rotation information (result 1); -1 with a message on failure.
int CoreAdd(T_SgInfo& SgInfo, const T_RTMx& SMx);

// Completion steps (sgcomplete.cpp).
int SortSgInfoList(T_SgInfo& SgInfo);
int FindXtalSystem(T_SgInfo& SgInfo);
int BuildHSym(T_SgInfo& SgInfo);

}  // namespace kerbos::sg

#endif
