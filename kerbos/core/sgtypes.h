// Data model of the space-group engine.
//
// Conventions used throughout the engine:
//  - A symmetry operation {R|t} acts on column vectors of fractional coordinates: x' = R.x + t.
//  - R is stored row-major in R[0..8]; T[0..2] is the translation in twelfths of a cell edge
//    (the translation base STBF is 12: 1/2 = 6, 1/3 = 4, 1/4 = 3, 1/6 = 2).
//  - A normalised translation lies in 0..11 (taken modulo 12).
//  - Character-valued fields (RefAxis, DirCode, lattice Code) hold the character code in an int.
//  - Functions return -1 (or a null pointer) on failure and leave one message in the thread's
//    error slot (see sgerror.h).
#ifndef KERBOS_CORE_SGTYPES_H
#define KERBOS_CORE_SGTYPES_H

#include "kerbos/kerbos_export.h"

// Translation base: translations are integers in twelfths of a lattice edge.
constexpr int STBF = 12;
// Rotation base (the engine's matrices are always integral).
constexpr int CRBF = 1;
// Capacity of an operation list: the largest group has 192 operations before the centring
// translations are factored out.
constexpr int MaxListSeitzMx = 192;
// Longest canonical Hall symbol, without the terminating zero.
constexpr int MaxLenHallSymbol = 39;

// One symmetry operation (Seitz matrix). The twelve integers are also used as one array through
// RTMxElement().
struct T_RTMx {
    int R[9];
    int T[3];
};

inline int& RTMxElement(T_RTMx& m, int i) { return i < 9 ? m.R[i] : m.T[i - 9]; }
inline int RTMxElement(const T_RTMx& m, int i) { return i < 9 ? m.R[i] : m.T[i - 9]; }

// Classification of the rotation part of one stored operation.
struct T_RotMxInfo {
    int EigenVector[3];  // axis direction; zero for identity and inversion
    int Order;           // 1, 2, 3, 4, 6 proper; negative for the improper counterpart
    int Inverse;         // 1 when matched only through the inverse of a table rotation
    int RefAxis;         // 'x', 'y', 'z' or 'o'
    int DirCode;         // '=', '"', '\'', '|', '\\', '*' or '.'
};

// A centring lattice: code letter and its centring vectors (zero vector first), in twelfths.
struct T_LatticeInfo {
    int Code;             // 'P', 'A', 'B', 'C', 'I', 'R', 'S', 'T' or 'F'
    int nTrVector;        // number of centring vectors, the zero vector included
    const int* TrVector;  // nTrVector * 3 integers
};

// One row of the table of space-group settings.
struct T_TabSgName {
    const char* HallSymbol;  // with a leading blank unless it starts with '-'
    int SgNumber;            // 1..230
    const char* Extension;   // setting code, "" for the standard setting
    const char* SgLabels;    // "P_21/c = P_1_21/c_1": one to three labels separated by " = "
};

// The engine's group record. The whole record is copied as one block; ListSeitzMx and
// ListRotMxInfo point into storage owned by the client (CSymmetry).
struct T_SgInfo {
    int GenOption;           // always 0 here
    int Centric;             // 0 none; 1 inversion at origin generated; -1 completed centrosymmetric
    int InversionOffOrigin;  // 1 when the group has an inversion off the origin
    const T_LatticeInfo* LatticeInfo;
    int StatusLatticeTr;  // -1 to be added; 1 added; 0 removed again
    int OriginShift[3];   // twelfths
    int nList;
    int MaxList;
    T_RTMx* ListSeitzMx;
    T_RotMxInfo* ListRotMxInfo;
    int OrderL;         // all operations including centring translations
    int OrderP;         // primitive part: nList, doubled when Centric == -1
    int XtalSystem;     // XS_* below
    int UniqueRefAxis;  // character code or 0
    int UniqueDirCode;  // character code or 0
    int ExtraInfo;      // EI_* below
    int PointGroup;     // point-group code, see PG_Index()
    int nGenerator;
    int Generator_iList[4];
    char HallSymbol[MaxLenHallSymbol + 1];
    const T_TabSgName* TabSgName;  // matching settings-table row, or null
    const int* CCMx_LP;            // centred-to-primitive matrix (9 ints), reference only
    int n_si_Vector;               // reserved (-1 after reset)
    int si_Vector[9];              // reserved
    int si_Modulus[3];             // reserved
};

// Crystal systems (T_SgInfo::XtalSystem).
enum {
    XS_Unknown = 0,
    XS_Triclinic = 1,
    XS_Monoclinic = 2,
    XS_Orthorhombic = 3,
    XS_Tetragonal = 4,
    XS_Trigonal = 5,
    XS_Hexagonal = 6,
    XS_Cubic = 7
};

// Extra information (T_SgInfo::ExtraInfo).
enum { EI_Unknown = 0, EI_Enantiomorphic = 1, EI_Obverse = 2, EI_Reverse = 3 };

// Point-group codes: index * 396 + crystal system * 33 + Laue-class index. Only the index is
// meaningful to callers.
constexpr int MakePGCode(int index, int xtalSystem, int laueIndex) { return index * 396 + xtalSystem * 33 + laueIndex; }
constexpr int PG_Index(int code) { return code / 396; }

// Number of equivalent reflections the engine lists at most.
constexpr int MaxEqHKL = 24;

// Result of EquivalentReflections(): N listed reflections (Friedel mates not listed), their
// phase shifts h.t in twelfths, and the multiplicity M = 2N (1 for 0 0 0).
struct T_Eq_hkl {
    int M;
    int N;
    int h[MaxEqHKL];
    int k[MaxEqHKL];
    int l[MaxEqHKL];
    int TH[MaxEqHKL];
};

#endif
