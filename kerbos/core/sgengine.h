// The space-group engine: Hall-symbol parser, group closure, completion and classification,
// operator text, systematic absences and equivalent reflections.
//
// All arithmetic is exact integer arithmetic (see sgtypes.h for the conventions). Every
// function reports failure through the error slot of sgerror.h and returns -1 (or null).
#ifndef KERBOS_CORE_SGENGINE_H
#define KERBOS_CORE_SGENGINE_H

#include "kerbos/core/sgerror.h"
#include "kerbos/core/sgtypes.h"

// The nine lattices P, A, B, C, I, R, S, T, F.
KERBOS_API extern const T_LatticeInfo LI_P, LI_A, LI_B, LI_C, LI_I, LI_R, LI_S, LI_T, LI_F;
// The lattice of a code letter (case-insensitive), or null.
KERBOS_API const T_LatticeInfo* LatticeInfoFromCode(int code);

// Resets the record before a new group (MaxList and the list pointers are kept).
KERBOS_API void ResetGroup(T_SgInfo& SgInfo);

// Parses a Hall symbol into a freshly reset group. Returns the number of characters examined;
// success is an empty error slot.
KERBOS_API int ParseHallSymbol(const char* hsym, T_SgInfo& SgInfo);

// Adds one operation with closure: -1 error, 0 nothing new, 1 added.
KERBOS_API int AddOperator(T_SgInfo& SgInfo, const T_RTMx& NewSMx);

// Adds every non-zero centring vector of the lattice as a pure translation: 0 or -1.
KERBOS_API int AddLatticeTranslations(T_SgInfo& SgInfo, const T_LatticeInfo* LatticeInfo);

// Completes, normalises and classifies the group: 0 or -1.
KERBOS_API int CompleteSgInfo(T_SgInfo& SgInfo);

// Operator as coordinate-triplet text. With a null buffer a per-thread buffer of 80 characters
// is used. Returns the buffer, or null on overflow.
KERBOS_API const char* RTMx2XYZ(const T_RTMx& RTMx, int FacRo, int FacTr, int Decimal, int TrFirst, int Low,
                                const char* Separator, char* BufferXYZ, int SizeBufferXYZ);

// A reduced fraction as text ("1/2", "-1/4", "3", "0"). With a null buffer a per-thread buffer
// of 40 characters is used. Returns the buffer, or null on overflow.
KERBOS_API const char* FormatFraction(int nume, int deno, int Decimal, char* Buffer, int SizeBuffer);

// Parses 'x,-y,z+1/2' style text into an operation with translations in units of 1/FacTr:
// 0 or -1. Sets no message in the error slot (the result code is the report).
KERBOS_API int ParseXyzOperator(const char* xyz, T_RTMx& RTMx, int FacTr);

// 0 if the reflection is allowed, non-zero if systematically absent. TH_Restriction (may be
// null) receives the phase restriction: 0 for a centrosymmetric group, else the noted phase in
// twelfths or -1 when none.
KERBOS_API int IsSystematicallyAbsent(const T_SgInfo& SgInfo, int h, int k, int l, int* TH_Restriction);

// Lists the reflections equivalent to (h k l) (Friedel mates not listed). Returns the
// multiplicity 2N (1 for 0 0 0), or 0 on error.
KERBOS_API int EquivalentReflections(const T_SgInfo& SgInfo, T_Eq_hkl& Eq_hkl, int h, int k, int l);

// The 41 point groups, indexed 0..40 ("Unknown", "1", "-1", ..., "m-3m").
constexpr int nPointGroups = 41;
KERBOS_API const char* PointGroupName(int index);
// Name of the Laue class of a point group ("-1", "2/m", ..., "Unknown").
KERBOS_API const char* LaueClassName(int index);
// Crystal system (XS_*) of a point group.
KERBOS_API int PointGroupXtalSystem(int index);

#endif
