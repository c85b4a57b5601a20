// The space group of a crystal: one group record of the space-group engine with its own
// operation storage, plus the cell mask the group imposes on the lattice parameters.
//
// Conventions:
//  - Setters return 1 for success and 0 for failure. A failure leaves the previous group in
//    force, except a failed completion of a group built from generators (see CompleteSymmetry)
//    and SetHallSymbol(nullptr), which leaves the record reset.
//  - Indices of generators, general positions and centring translations are 0-based.
//  - Operator outputs: rotation r[row][column] acting on column vectors of fractional
//    coordinates, translation t in fractions of the cell edges (the engine's twelfths / 12).
//  - Cell mask: six ints for a, b, c, alpha, beta, gamma; -1 free, 0..5 equal to the parameter
//    of that index, a larger value fixes an angle at that many degrees.
//  - Narrow text is the library's 8-bit text (UTF-8); every text operation has a W twin that
//    takes or returns UTF-16 and converts.
//  - The engine's error slot is read and cleared by every operation; no message reaches the
//    caller except the two warnings named at AddGenerator and CalculateCellMask.
//  - ShowDialog / ShowInfoDialog return the dialog's result: 1 OK, 2 Cancel, 0 not shown (no
//    dialog module, or no widget application to show it in).
#ifndef KERBOS_CORE_SYMMETRY_H
#define KERBOS_CORE_SYMMETRY_H

#include <functional>
#include <string>
#include <vector>

#include "kerbos/core/sgtypes.h"
#include "kerbos/kerbos_export.h"

// The records exchanged with callers. The component interfaces declare the same records
// (kerbos/component/include/kerbos/symmetryrecords.h, which states their layout); the two
// definitions are token for token the same and share one guard, so a unit that sees both
// headers gets one definition.
#ifndef KERBOS_SYMMETRY_RECORDS_DEFINED
#define KERBOS_SYMMETRY_RECORDS_DEFINED

// Equivalent reflections: entries 0..n-1 hold the n listed reflections, entries n..2n-1 their
// negatives (Friedel mates) in the same order.
struct SymmetryReflection {
    int nReflections;
    int H[48];
    int K[48];
    int L[48];
};

struct SymmetryTranslation {
    double t[3];  // fractions of the cell edges
};

struct SymmetryOperator {
    double r[9];  // rotation part, row-major
    SymmetryTranslation t;
};

struct SymmetryCellMask {
    int mask[6];  // a, b, c, alpha, beta, gamma
};

#endif

class CCrystal;

class KERBOS_API CSymmetry {
public:
    // "P 1".
    CSymmetry();
    // The group of a Hall symbol; P 1 when the symbol is not usable.
    explicit CSymmetry(const char* hallSymbol);
    explicit CSymmetry(const char16_t* hallSymbol);
    // A copy equals its source exactly, also for a group built from generators.
    CSymmetry(const CSymmetry& other);
    CSymmetry& operator=(const CSymmetry& other);
    virtual ~CSymmetry();

    // Copies a group record with the operation lists its pointers refer to and a cell mask; the
    // copied record points at this object's storage afterwards.
    void SetSgInfo(const T_SgInfo& sgInfo, const int mask[6]);
    const T_SgInfo& GetSgInfo() const { return m_SgInfo; }

    // Clears the record and the storage, then sets the Hall symbol; falls back to P 1 (result 0)
    // when the symbol is not usable.
    int Init(const char* hallSymbol);
    int InitW(const char16_t* hallSymbol);
    // Back to P 1.
    void Empty();
    void DeleteAllGenerators();

    // Setting the group. A null text leaves the record reset (no operations) with result 0.
    int SetHallSymbol(const char* hallSymbol);
    int SetHallSymbolW(const char16_t* hallSymbol);
    // Hermann-Mauguin symbol with optional setting (':b', ':2', ':R', ...), number or
    // Schoenflies symbol, looked up in the settings table.
    int SetHMSymbol(const char* symbol);
    int SetHMSymbolW(const char16_t* symbol);
    // The standard setting of space group n.
    int SetHMNumber(short n);
    // SetHMSymbol, else SetHallSymbol: what the rest of the library uses.
    int SetSpaceGroup(const char* symbol);
    int SetSpaceGroupW(const char16_t* symbol);

    // Building from generators: DeleteAllGenerators, then AddGenerator(..., 0) for each, then
    // SetLatticeType if needed, then CompleteSymmetry (or complete = 1 on the last call).
    // A text that is no coordinate triplet shows "Invalid generator string." and gives 0.
    int AddGenerator(const char* xyz, int complete);
    int AddGeneratorW(const char16_t* xyz, int complete);
    int AddGenerator(const T_RTMx& seitz, int complete);
    // Translations are rounded to twelfths (12 t + 0.5 truncated), matrix elements truncated.
    int AddGenerator(const double r[3][3], const double t[3], int complete);
    // Lattice code A, B, C, F, I, P, R, S or T (upper case); anything else gives 0, no change.
    int SetLatticeType(char code, int complete);
    // Re-derives the classification from the current operation list. On failure the record
    // keeps the state in which completion stopped; a later successful setter replaces it.
    int CompleteSymmetry();

    // Queries.
    std::string GetHallSymbol() const;
    std::u16string GetHallSymbolW() const;
    // First label (longForm 0) or last label (non-zero) of the table row, underscores as
    // blanks; empty when the group is not in the table.
    std::string GetHMSymbol(int longForm) const;
    std::u16string GetHMSymbolW(int longForm) const;
    // Space-group number, 0 when the group is not in the table.
    short GetHMNumber() const;
    // Setting code, "Standard" for the standard setting, empty when not in the table.
    std::string GetSettingInfo() const;
    std::u16string GetSettingInfoW() const;
    std::string GetCrystalSystem() const;
    std::u16string GetCrystalSystemW() const;
    std::string GetPointGroup() const;
    std::u16string GetPointGroupW() const;
    std::string GetLaueClass() const;
    std::u16string GetLaueClassW() const;
    std::string GetLatticeType() const;
    std::u16string GetLatticeTypeW() const;
    int GetCentrosymmetric() const;
    int GetInversionOffOrigin() const;
    std::string GetExtraInfo() const;
    std::u16string GetExtraInfoW() const;

    long GetNGenerators() const;
    // Centring vectors of the lattice, the zero vector included.
    long GetNCentringTranslations() const;
    // Stored operations, doubled for a group with the inversion at the origin.
    long GetNGeneralPositions() const;
    // 1 if list index i is one of the generators.
    int IsGenerator(int i) const;

    // Out-of-range indices give zero outputs and empty texts.
    void GetGeneratorOperator(int i, double t[3], double r[3][3]) const;
    // Position 2k + 1 of a group with the inversion at the origin is the negative of stored
    // operation k, its translation reduced into [0, 1).
    void GetGeneralPositionOperator(int i, double t[3], double r[3][3]) const;
    void GetCentringTranslationOperator(int i, double t[3]) const;
    // 'x, y, z' style texts.
    std::string GetGeneratorString(int i) const;
    std::u16string GetGeneratorStringW(int i) const;
    std::string GetGeneralPositionString(int i) const;
    std::u16string GetGeneralPositionStringW(int i) const;
    // Always empty.
    std::string GetCentringTranslationString(int i) const;
    std::u16string GetCentringTranslationStringW(int i) const;
    // Every general position combined with every centring vector, positions outermost.
    std::vector<std::string> GetAllEquivalentPositionStrings() const;
    std::vector<std::u16string> GetAllEquivalentPositionStringsW() const;

    // Fills out (when not null) with the equivalents of (h k l); unchanged after an error.
    void GetEquivReflections(int h, int k, int l, SymmetryReflection* out) const;
    // Twice the number of listed equivalents (Friedel mates counted), 1 for 0 0 0, 0 on error.
    int Multiplicity(int h, int k, int l, SymmetryReflection* out = nullptr) const;
    // 1 unless (h k l) is systematically absent.
    int IsReflectionAllowed(int h, int k, int l) const;
    // Perform no test; always 0.
    int SpecialPosition(double x, double y, double z) const;
    int EquivReflections(int h1, int k1, int l1, int h2, int k2, int l2) const;

    // Derives the cell mask from the rotation parts of the generators; warns with "Symmetry
    // leads to zero length lattice parameter!" for a length no solution constrains.
    void CalculateCellMask();
    void GetCellMask(int mask[6]) const;

    // The space-group chooser (crystal may be null; with one, Apply in the dialog replaces its
    // symmetry) and the symmetry information dialog, each on a copy of this object that is
    // assigned back when the dialog ends with OK.
    long ShowDialog(CCrystal* crystal);
    long ShowInfoDialog();

private:
    struct Snapshot;
    void ClearStorage();
    void Save(Snapshot& snapshot) const;
    void Restore(const Snapshot& snapshot);
    // Operation of general position i (the negated stored one for odd i of a centric group).
    bool GeneralPosition(int i, T_RTMx& op) const;
    const T_RTMx* Generator(int i) const;

    T_SgInfo m_SgInfo;
    T_RTMx m_ListSeitzMx[MaxListSeitzMx];
    T_RotMxInfo m_ListRotMxInfo[MaxListSeitzMx];
    int m_CellMask[6];
};

namespace kerbos {

// Dialog results, as the dialog hooks return them.
constexpr long kDialogNotShown = 0;
constexpr long kDialogOk = 1;
constexpr long kDialogCancel = 2;

// The dialogs live in the Qt part of the library, which installs these when it is loaded. Each
// hook edits the working copy it is given and returns a dialog result; the caller assigns the
// copy back after kDialogOk. An empty hook means "not shown".
struct SymmetryDialogHooks {
    std::function<long(CSymmetry& working, CCrystal* crystal)> chooser;
    std::function<long(CSymmetry& working)> info;
};

// Installs the hooks and returns the previous ones.
KERBOS_API SymmetryDialogHooks SetSymmetryDialogHooks(SymmetryDialogHooks hooks);
KERBOS_API SymmetryDialogHooks GetSymmetryDialogHooks();

}  // namespace kerbos

#endif
