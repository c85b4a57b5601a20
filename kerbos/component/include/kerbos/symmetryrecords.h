// The records that the symmetry interfaces exchange, laid out as the type library KERBOS
// describes them (C layout, no padding):
//  - SymmetryReflection (580 bytes): nReflections, then H, K, L of 48 entries each; entries
//    0..n-1 hold the n listed equivalents, entries n..2n-1 their negatives (Friedel mates).
//  - SymmetryTranslation (24 bytes): a translation in fractions of the cell edges.
//  - SymmetryOperator (96 bytes): the rotation part row-major (acting on column vectors of
//    fractional coordinates), then its translation.
//  - SymmetryCellMask (24 bytes): the cell-constraint codes for a, b, c, alpha, beta, gamma
//    (-1 free, 0..5 equal to that parameter, a larger value fixes an angle in degrees).
//
// The library's symmetry object (kerbos/core/symmetry.h) fills the same records; both headers
// hold this one definition under one guard, so whichever comes first defines them.
#ifndef KERBOS_SYMMETRY_RECORDS_DEFINED
#define KERBOS_SYMMETRY_RECORDS_DEFINED

struct SymmetryReflection {
    int nReflections;
    int H[48];
    int K[48];
    int L[48];
};

struct SymmetryTranslation {
    double t[3];
};

struct SymmetryOperator {
    double r[9];
    SymmetryTranslation t;
};

struct SymmetryCellMask {
    int mask[6];
};

#endif
