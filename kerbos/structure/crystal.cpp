/*
 * Implements the crystal model as a cell, a symmetry object and an asymmetric unit, from which an
 * expanded unit cell is derived. A setter changes one part, records change bits and normally calls
 * MaintainCrystal, which completes the symmetry, passes its mask to the cell, expands the atoms,
 * notifies the owner and clears the bits. While suppression is set the bits only accumulate, so a
 * batch of edits costs one expansion when it is lifted. Structure factors combine per-site values
 * from the asymmetric unit with positions and betas from the expanded cell, so they need
 * maintenance to have run. File formats and most dialogs are reached through one process-wide set
 * of hooks.
 */
#include "kerbos/structure/crystal.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "kerbos/core/textconv.h"
#include "kerbos/structure/crystalhooks.h"
#include "kerbos/structure/symtensor.h"

namespace {

constexpr double kPi = std::numbers::pi;
// amu / A^3 -> g/cm^3: 1 amu = 1.660542e-24 g (the factor this library has always used; CODATA
// 1986 gives 1.6605402e-24 g) and 1 A^3 = 1e-24 cm^3.
constexpr double kDensityFactor = 1.660542;
// The three changes that each make the expanded unit cell out of date. Empty raises them together
// so that clearing the model costs one expansion, not three.
constexpr std::uint32_t kExpansionBits = CrystalCellChanged | CrystalSymmetryChanged | CrystalAtomsChanged;
// The part of a label that the type derivation reads.
constexpr std::size_t kTypeLabelLength = 19;

// Plain range tests instead of the C library's character functions: the result does not depend on
// the locale, and a negative char, such as a byte of a multi-byte UTF-8 character, is simply
// neither digit nor letter.
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Narrow(const char16_t* text) { return Utf16ToUtf8(text); }
// Constructing a std::string from a null pointer is undefined, so a null argument becomes the
// empty text here.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Cyclic Jacobi diagonalisation of a symmetric 3x3 matrix a (overwritten). d receives the
// eigenvalues, the columns of v the eigenvectors, in the order the rotations leave them.
void JacobiEigen(double a[3][3], double d[3], double v[3][3]) {
    // The sweeps are bounded so that the loop ends even if the off-diagonal sum never reaches
    // exactly zero, for instance with a NaN in the matrix; d and v then hold the state after the
    // last sweep. The eigenvalues are not sorted, so a caller must pair d[n] with column n of v.
    constexpr int kMaxSweeps = 50;
    for (int i = 0; i < 3; ++i) {
        d[i] = a[i][i];
        for (int j = 0; j < 3; ++j) v[i][j] = i == j ? 1.0 : 0.0;
    }
    for (int sweep = 1; sweep <= kMaxSweeps; ++sweep) {
        // Sum over the distinct off-diagonal elements (upper triangle).
        const double offDiagonal = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        // An exact comparison with zero works because rotated elements are set to 0.0 and, from
        // the fifth sweep on, negligible ones are too. A matrix that is already diagonal returns
        // here with v still the identity.
        if (offDiagonal == 0.0) return;
        // Early sweeps leave small elements for later, when the large ones are gone.
        const double threshold = sweep <= 3 ? 0.2 * offDiagonal / 9.0 : 0.0;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                const double apq = a[p][q];
                // The factor 100 makes the test below stricter: an element is dropped only if even
                // a hundred times its size vanishes when added to either diagonal value in double
                // precision.
                const double g = 100.0 * std::fabs(apq);
                // An element too small to move either diagonal element is dropped.
                if (sweep >= 5 && std::fabs(d[p]) + g == std::fabs(d[p]) && std::fabs(d[q]) + g == std::fabs(d[q])) {
                    a[p][q] = a[q][p] = 0.0;
                    continue;
                }
                if (apq == 0.0 || std::fabs(apq) < threshold) continue;

                const double h = d[q] - d[p];
                double t;  // tangent of the rotation angle
                // When apq is negligible beside the difference h, theta would be huge and its
                // square could overflow, so the tangent is taken from its limit, apq / h.
                if (std::fabs(h) + g == std::fabs(h)) {
                    t = apq / h;
                } else {
                    // Takes the smaller root of t*t + 2*theta*t - 1 = 0, which keeps the rotation
                    // within 45 degrees and the iteration stable. With d[p] = d[q] = 2 and apq =
                    // 1, h and theta are 0, t is 1, and the diagonal values become 2 - 1 = 1 and 2
                    // + 1 = 3, the eigenvalues of that 2x2 block.
                    const double theta = 0.5 * h / apq;
                    t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
                    if (theta < 0.0) t = -t;
                }
                const double c = 1.0 / std::sqrt(1.0 + t * t);
                const double s = t * c;
                // tau is the tangent of half the angle. Since 1 - s * tau equals c, the updates
                // below amount to c * arp - s * arq and s * arp + c * arq, written as small
                // corrections to the old value to lose less to rounding.
                const double tau = s / (1.0 + c);
                // The running diagonal lives in d alone; a[p][p] and a[q][q] are not updated after
                // the start, so nothing below may read them. Both corrections have the same size,
                // which keeps the trace.
                d[p] -= t * apq;
                d[q] += t * apq;
                a[p][q] = a[q][p] = 0.0;
                // In a 3x3 matrix this leaves a single r, the index that is neither p nor q. Both
                // triangles are written so that a stays symmetric for the next pair.
                for (int r = 0; r < 3; ++r) {
                    if (r == p || r == q) continue;
                    const double arp = a[r][p];
                    const double arq = a[r][q];
                    a[r][p] = a[p][r] = arp - s * (arq + arp * tau);
                    a[r][q] = a[q][r] = arq + s * (arp - arq * tau);
                }
                // The same rotation applied to the columns of v accumulates the product of all
                // rotations, whose columns are the eigenvectors.
                for (int r = 0; r < 3; ++r) {
                    const double vrp = v[r][p];
                    const double vrq = v[r][q];
                    v[r][p] = vrp - s * (vrq + vrp * tau);
                    v[r][q] = vrq + s * (vrp - vrq * tau);
                }
            }
        }
    }
}

// By-type rule A: a label, or with byType a type text matched exactly.
template <typename F>
void ForSitesByType(CAsymmUnit& unit, const char* name, int byType, F&& change) {
    // The private copy turns null into an empty key and keeps the comparison stable while change
    // rewrites types, even if name points into a site's own text. With byType the name is a type
    // and no label is looked up: "Si" reaches sites of type "Si" but not those of type "Si4+". A
    // name that matches nothing changes nothing.
    const std::string key = Text(name);
    if (byType == 0) {
        const int i = unit.FindSite(key.c_str());
        if (i >= 0) change(unit.GetSite(i));
        return;
    }
    for (int i = 0; i < unit.GetNSites(); ++i) {
        if (unit.GetSite(i).GetType() == key) change(unit.GetSite(i));
    }
}

// By-type rule B: a label, or with byType every site of the labelled site's type.
template <typename F>
void ForSitesLikeLabel(CAsymmUnit& unit, const char* name, int byType, F&& change) {
    const int labelled = unit.FindSite(name);
    if (labelled < 0) return;
    if (byType == 0) {
        change(unit.GetSite(labelled));
        return;
    }
    // The type is copied before the loop because change may modify the labelled site itself. Given
    // "Si1" and byType, the type of Si1 is read first and then sites sharing it are changed; rule
    // A would search for sites whose type text is "Si1".
    const std::string type = unit.GetSite(labelled).GetType();
    for (int i = 0; i < unit.GetNSites(); ++i) {
        if (unit.GetSite(i).GetType() == type) change(unit.GetSite(i));
    }
}

kerbos::CrystalHooks& Hooks() {
    // A function-local static is built on first use, so hooks can be installed during static
    // initialisation of another source file without depending on the order of that initialisation.
    // Access to it afterwards is not locked.
    static kerbos::CrystalHooks hooks;
    return hooks;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Hooks and helpers

namespace kerbos {

// Replaces the whole set, not single hooks, and returns the previous one, so a caller can put it
// back later or start from it to change one entry.
CrystalHooks SetCrystalHooks(CrystalHooks hooks) { return std::exchange(Hooks(), std::move(hooks)); }

const CrystalHooks& GetCrystalHooks() { return Hooks(); }

// The type is built from leading digits, up to maxLetters letters, and digits that are followed by
// a sign. "Fe3+" gives "Fe3+", while "Si1" gives "Si" because its digit is never confirmed by a
// sign. With a limit of two letters "Oa1" gives "Oa"; with one it gives "O".
std::string TypeFromLabel(const std::string& label, int maxLetters) {
    // Labels are short in practice; a longer one keeps its start, which is where the element and
    // any charge are written, so a long descriptive label still names its atom.
    const std::string s = label.substr(0, kTypeLabelLength);
    std::string type;
    std::size_t i = 0;
    while (i < s.size() && IsAsciiDigit(s[i])) type += s[i++];
    for (int letters = 0; letters < maxLetters && i < s.size() && IsAsciiLetter(s[i]); ++letters) type += s[i++];
    // Digits after the letters are held back, since only a following sign shows whether they
    // belong to a charge or are just the site's number. What is still held at the end is dropped.
    std::string digits;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (IsAsciiDigit(c)) {
            digits += c;
        } else if (c == '+' || c == '-') {
            type += digits;
            type += c;
            digits.clear();
        }
    }
    return type;
}

}  // namespace kerbos

// ---------------------------------------------------------------------------------------------
// CCrystal: model as a whole

CCrystal::CCrystal()
    : m_Cell(),
      m_Symmetry(),
      m_AsymmUnit(),
      m_ChangeWord(CrystalNewModelBits),
      m_Owner(nullptr),
      m_UnitCell(),
      m_Title("Untitled"),
      m_Formula(),
      m_FormulaUnits(0),
      m_Comments() {
    // The change word starts with the bits of a new model, so this brings the derived state up to
    // date from the start. The owner is still null, hence nobody is notified.
    MaintainCrystal();
}

// Memberwise, so the copy takes over the change word too, with any pending bits and a suppression
// flag still set in it. The expanded unit cell is copied rather than rebuilt.
CCrystal::CCrystal(const CCrystal& other) = default;

CCrystal& CCrystal::operator=(const CCrystal& other) = default;

CCrystal::~CCrystal() = default;

void CCrystal::Empty() {
    m_Title = "Untitled";
    m_Formula.clear();
    m_Comments.clear();
    m_FormulaUnits = 0;
    m_AsymmUnit.DeleteAllSites();
    m_Symmetry.Empty();
    m_Cell.Empty();
    // Runs once, after the three parts are empty, so no expansion sees a half-cleared model. The
    // owner stays attached and is notified. Under suppression the old expanded atoms remain until
    // maintenance is allowed again.
    MaintainCrystal(kExpansionBits);
}

void CCrystal::MaintainCrystal() {
    // Leaves the accumulated bits untouched, so that the call made when suppression is lifted
    // still knows everything that changed.
    if (m_ChangeWord & MaintenanceSuppressed) return;
    // A copy of the hook, so the closing call at the end goes to the same function even if the
    // hooks are replaced in between.
    const std::function<void(bool)> busy = kerbos::GetCrystalHooks().busyCursor;
    if (busy) busy(true);

    const bool cell = (m_ChangeWord & CrystalCellChanged) != 0;
    const bool symmetry = (m_ChangeWord & CrystalSymmetryChanged) != 0;
    const bool atoms = (m_ChangeWord & CrystalAtomsChanged) != 0;
    if (symmetry) {
        // The order matters: the mask is read from the completed symmetry and given to the cell,
        // and the expansion below then uses both.
        m_Symmetry.CompleteSymmetry();
        int mask[6];
        m_Symmetry.GetCellMask(mask);
        m_Cell.SetCellMask(mask);
    }
    // The betas depend on the reciprocal cell, so every one of the three bits expands, once.
    if (symmetry || cell || atoms) m_UnitCell.Expand(m_Symmetry, m_Cell, m_AsymmUnit);

    // The owner gets the bits before they are cleared, so it can tell what changed, and it is
    // called after the expansion, so it can read current atoms. It is called even when no bit is
    // set.
    if (m_Owner) m_Owner->OnCrystalChanged(m_ChangeWord);
    m_ChangeWord = 0;
    if (busy) busy(false);
}

void CCrystal::MaintainCrystal(std::uint32_t bits) {
    // Bits are recorded even under suppression; only the work is postponed.
    m_ChangeWord |= bits;
    MaintainCrystal();
}

void CCrystal::SupressMaintainence(int flag) {
    // A flag, not a counter: nested suppressions do not add up, and the first call with 0 ends
    // them all. That call also runs maintenance for whatever was gathered meanwhile.
    if (flag) {
        m_ChangeWord |= MaintenanceSuppressed;
    } else {
        m_ChangeWord &= ~MaintenanceSuppressed;
        MaintainCrystal();
    }
}

// Title, formula and comments have no influence on the derived state, so setting them raises no
// change bit and does not notify the owner.
void CCrystal::SetTitle(const char* title) { m_Title = Text(title); }
void CCrystal::SetTitleW(const char16_t* title) { m_Title = Narrow(title); }
std::u16string CCrystal::GetTitleW() const { return Utf8ToUtf16(m_Title); }
void CCrystal::SetFormula(const char* formula) { m_Formula = Text(formula); }
void CCrystal::SetFormulaW(const char16_t* formula) { m_Formula = Narrow(formula); }
std::u16string CCrystal::GetFormulaW() const { return Utf8ToUtf16(m_Formula); }
void CCrystal::SetComments(const char* comments) { m_Comments = Text(comments); }
void CCrystal::SetCommentsW(const char16_t* comments) { m_Comments = Narrow(comments); }
std::u16string CCrystal::GetCommentsW() const { return Utf8ToUtf16(m_Comments); }

void CCrystal::SetAsymmUnit(const CAsymmUnit& unit) {
    m_AsymmUnit = unit;
    MaintainCrystal(CrystalAtomsChanged);
}

// ---------------------------------------------------------------------------------------------
// Cell and symmetry

int CCrystal::SetCell(double a, double b, double c, double alpha, double beta, double gamma) {
    // When the cell refuses the values there is no maintenance and no notification, and the caller
    // gets 0. The other cell setters follow the same pattern.
    if (!m_Cell.SetCell(a, b, c, alpha, beta, gamma)) return 0;
    MaintainCrystal(CrystalCellChanged);
    return 1;
}

int CCrystal::SetCellDegrees(double a, double b, double c, double alpha, double beta, double gamma) {
    if (!m_Cell.SetCellDegrees(a, b, c, alpha, beta, gamma)) return 0;
    MaintainCrystal(CrystalCellChanged);
    return 1;
}

int CCrystal::SetCell(const double p[6], int degrees) {
    if (!m_Cell.SetCell(p, degrees)) return 0;
    MaintainCrystal(CrystalCellChanged);
    return 1;
}

void CCrystal::GetCell(double& a, double& b, double& c, double& alpha, double& beta, double& gamma) const {
    m_Cell.GetCell(a, b, c, alpha, beta, gamma);
}

void CCrystal::GetCellDegrees(double& a, double& b, double& c, double& alpha, double& beta, double& gamma) const {
    m_Cell.GetCellDegrees(a, b, c, alpha, beta, gamma);
}

void CCrystal::GetRCell(double& as, double& bs, double& cs, double& alphas, double& betas, double& gammas) const {
    m_Cell.GetRCell(as, bs, cs, alphas, betas, gammas);
}

void CCrystal::GetRCellDegrees(double& as, double& bs, double& cs, double& alphas, double& betas,
                               double& gammas) const {
    m_Cell.GetRCellDegrees(as, bs, cs, alphas, betas, gammas);
}

void CCrystal::GetCell(double p[6], int degrees) const { m_Cell.GetCell(p, degrees); }

void CCrystal::GetRCell(double p[6], int degrees) const { m_Cell.GetRCell(p, degrees); }

double CCrystal::DSpacing(int h, int k, int l) const { return m_Cell.DSpacing(h, k, l); }

int CCrystal::SetSpaceGroup(const char* symbol) {
    // The symmetry object's result is handed on unchanged, and any non-zero value counts as a
    // change.
    const int result = m_Symmetry.SetSpaceGroup(symbol);
    if (result) MaintainCrystal(CrystalSymmetryChanged);
    return result;
}

// The temporary UTF-8 string lives until the end of the full expression, so its pointer is valid
// for the whole call. The other wide-character forwarders rely on this too.
int CCrystal::SetSpaceGroupW(const char16_t* symbol) { return SetSpaceGroup(Narrow(symbol).c_str()); }

int CCrystal::SetHMNumber(short n) {
    const int result = m_Symmetry.SetHMNumber(n);
    if (result) MaintainCrystal(CrystalSymmetryChanged);
    return result;
}

int CCrystal::AddGenerator(const char* xyz) {
    // Under suppression the group is not completed after each generator. The symmetry bit recorded
    // below makes MaintainCrystal call CompleteSymmetry once when suppression ends, so a list of
    // generators can be added cheaply.
    const int complete = (m_ChangeWord & MaintenanceSuppressed) ? 0 : 1;
    const int result = m_Symmetry.AddGenerator(xyz, complete);
    if (result) MaintainCrystal(CrystalSymmetryChanged);
    return result;
}

int CCrystal::AddGeneratorW(const char16_t* xyz) { return AddGenerator(Narrow(xyz).c_str()); }

int CCrystal::AddGenerator(const double r[3][3], const double t[3]) {
    // The symmetry object rounds translations to twelfths and truncates the matrix.
    const int complete = (m_ChangeWord & MaintenanceSuppressed) ? 0 : 1;
    const int result = m_Symmetry.AddGenerator(r, t, complete);
    if (result) MaintainCrystal(CrystalSymmetryChanged);
    return result;
}

int CCrystal::SetLatticeType(char code) {
    const int complete = (m_ChangeWord & MaintenanceSuppressed) ? 0 : 1;
    const int result = m_Symmetry.SetLatticeType(code, complete);
    if (result) MaintainCrystal(CrystalSymmetryChanged);
    return result;
}

void CCrystal::DeleteAllGenerators() {
    m_Symmetry.DeleteAllGenerators();
    MaintainCrystal(CrystalSymmetryChanged);
}

void CCrystal::SetSymmetry(const CSymmetry& symmetry) {
    m_Symmetry = symmetry;
    MaintainCrystal(CrystalSymmetryChanged);
}

// ---------------------------------------------------------------------------------------------
// Atoms

const CAsymmSite* CCrystal::FindSite(const char* label) const {
    const int i = m_AsymmUnit.FindSite(label);
    // The pointer refers to the site inside the asymmetric unit, so it must not be kept across
    // calls that add, delete or replace sites.
    return i < 0 ? nullptr : &m_AsymmUnit.GetSite(i);
}

int CCrystal::AddSite(CAsymmSite& site) {
    const int index = m_AsymmUnit.AddSite(site);
    if (index >= 0) MaintainCrystal(CrystalAtomsChanged);
    return index;
}

// Returns 1 or 0, unlike the overloads below that take an atomic number or only a type: those
// return the new site's index, which may be 0, or a negative value on failure. A label already in
// use is refused before anything is built.
int CCrystal::AddAtomA(const char* label, const char* type, double x, double y, double z) {
    std::string siteLabel = Text(label);
    if (!siteLabel.empty() && m_AsymmUnit.FindSite(siteLabel.c_str()) >= 0) return 0;
    std::string siteType = Text(type);
    const bool derived = siteType.empty();
    if (derived) siteType = kerbos::TypeFromLabel(siteLabel);

    CAsymmSite site;
    int accepted = site.SetType(siteType.c_str(), 0);
    // The result 3 of SetType is treated as a refusal. Only a type derived from the label gets a
    // second try; one given by the caller is not reinterpreted. For "Oa1", if "Oa" is refused, "O"
    // is tried next.
    if (accepted == 3 && derived) {
        // Labels such as "Oa1" or "Ob2" (an element and a site letter) are common in mineral
        // structures; when the two letters name no element, the first one alone is the element.
        const std::string shorter = kerbos::TypeFromLabel(siteLabel, 1);
        // If one letter gives the same text, as for a label like "X1", trying again could not
        // change the answer.
        if (shorter != siteType) {
            siteType = shorter;
            accepted = site.SetType(siteType.c_str(), 0);
        }
    }
    if (accepted == 3) return 0;
    // A missing label can be generated only now, because it is built from the type that was
    // finally accepted.
    if (siteLabel.empty()) siteLabel = m_AsymmUnit.GenerateLabel(siteType.c_str());
    if (!site.SetLabel(siteLabel.c_str())) return 0;
    site.SetCoords(x, y, z);
    return AddSite(site) >= 0 ? 1 : 0;
}

int CCrystal::AddAtomW(const char16_t* label, const char16_t* type, double x, double y, double z) {
    return AddAtomA(Narrow(label).c_str(), Narrow(type).c_str(), x, y, z);
}

int CCrystal::AddAtomA(int Z, double x, double y, double z, double occupancy) {
    const std::string symbol = CAtomInfo::ElementFromZ(Z);
    if (symbol.empty()) return -1;
    CAsymmSite site;
    if (site.SetType(symbol.c_str(), 1) == 3) return -1;
    if (!site.SetLabel(m_AsymmUnit.GenerateLabel(symbol.c_str()).c_str())) return -1;
    site.SetCoords(x, y, z);
    site.SetOccupancy(occupancy);
    return AddSite(site);
}

int CCrystal::AddAtomA(const char* type, double x, double y, double z, double occupancy, int typeFlag) {
    const std::string label = m_AsymmUnit.GenerateLabel(type);
    if (label.empty()) return -1;
    CAsymmSite site;
    if (site.SetType(type, typeFlag) == 3) return -1;
    site.SetLabel(label.c_str());
    site.SetCoords(x, y, z);
    site.SetOccupancy(occupancy);
    return AddSite(site);
}

int CCrystal::AddAtomW(const char16_t* type, double x, double y, double z, double occupancy, int typeFlag) {
    return AddAtomA(Narrow(type).c_str(), x, y, z, occupancy, typeFlag);
}

void CCrystal::DeleteAtom(const char* label) {
    // Maintenance runs only if DeleteSite reports a removal, so a failed deletion neither expands
    // the cell nor notifies the owner.
    if (m_AsymmUnit.DeleteSite(m_AsymmUnit.FindSite(label))) MaintainCrystal(CrystalAtomsChanged);
}

void CCrystal::DeleteAtomW(const char16_t* label) { DeleteAtom(Narrow(label).c_str()); }

void CCrystal::DeleteAllAtoms() {
    m_AsymmUnit.DeleteAllSites();
    MaintainCrystal(CrystalAtomsChanged);
}

int CCrystal::SetAtomLabel(const char* oldLabel, const char* newLabel) {
    // The change is marked before the lookup, so also for an unknown label. Like SetCoords and
    // SetAtomType, this calls Mark and runs no maintenance after the edit, whereas the setters
    // from SetOccupancy on maintain at once.
    Mark(CrystalAtomsChanged);
    const int i = m_AsymmUnit.FindSite(oldLabel);
    if (i < 0) return 0;
    return m_AsymmUnit.GetSite(i).SetLabel(newLabel);
}

int CCrystal::SetAtomLabelW(const char16_t* oldLabel, const char16_t* newLabel) {
    return SetAtomLabel(Narrow(oldLabel).c_str(), Narrow(newLabel).c_str());
}

void CCrystal::SetCoords(const char* label, double x, double y, double z) {
    Mark(CrystalAtomsChanged);
    const int i = m_AsymmUnit.FindSite(label);
    if (i >= 0) m_AsymmUnit.GetSite(i).SetCoords(x, y, z);
}

void CCrystal::SetCoordsW(const char16_t* label, double x, double y, double z) {
    SetCoords(Narrow(label).c_str(), x, y, z);
}

void CCrystal::SetAtomType(const char* name, const char* type, int byType) {
    Mark(CrystalAtomsChanged);
    ForSitesByType(m_AsymmUnit, name, byType, [type](CAsymmSite& s) { s.SetType(type, 0); });
}

void CCrystal::SetAtomTypeW(const char16_t* name, const char16_t* type, int byType) {
    SetAtomType(Narrow(name).c_str(), Narrow(type).c_str(), byType);
}

void CCrystal::SetOccupancy(const char* name, double occupancy, int byType) {
    ForSitesByType(m_AsymmUnit, name, byType, [occupancy](CAsymmSite& s) { s.SetOccupancy(occupancy); });
    // One maintenance pass after the loop covers all the sites changed, however many matched. It
    // also runs when none did.
    MaintainCrystal(CrystalAtomsChanged);
}

void CCrystal::SetOccupancyW(const char16_t* name, double occupancy, int byType) {
    SetOccupancy(Narrow(name).c_str(), occupancy, byType);
}

void CCrystal::SetUtype(const char* name, int type, int byType) {
    ForSitesByType(m_AsymmUnit, name, byType, [type](CAsymmSite& s) { s.SetUtype(type); });
    MaintainCrystal(CrystalAtomsChanged);
}

void CCrystal::SetUtypeW(const char16_t* name, int type, int byType) { SetUtype(Narrow(name).c_str(), type, byType); }

void CCrystal::SetUiso(const char* name, double uiso, int byType) {
    ForSitesByType(m_AsymmUnit, name, byType, [uiso](CAsymmSite& s) { s.SetUiso(uiso); });
    MaintainCrystal(CrystalAtomsChanged);
}

void CCrystal::SetUisoW(const char16_t* name, double uiso, int byType) { SetUiso(Narrow(name).c_str(), uiso, byType); }

void CCrystal::SetUaniso(const char* name, const double u[6], int byType) {
    // The lambda keeps only the pointer. That is enough because it is used up before this call
    // returns, but the six values must stay valid until then.
    ForSitesByType(m_AsymmUnit, name, byType, [u](CAsymmSite& s) { s.SetUaniso(u); });
    MaintainCrystal(CrystalAtomsChanged);
}

void CCrystal::SetUanisoW(const char16_t* name, const double u[6], int byType) {
    SetUaniso(Narrow(name).c_str(), u, byType);
}

void CCrystal::SetXRaySFactor(const char* name, const double coeffs[9], int byType) {
    ForSitesByType(m_AsymmUnit, name, byType, [coeffs](CAsymmSite& s) { s.SetXRaySFactor(coeffs); });
    MaintainCrystal(CrystalAtomsChanged);
}

void CCrystal::SetXRaySFactorW(const char16_t* name, const double coeffs[9], int byType) {
    SetXRaySFactor(Narrow(name).c_str(), coeffs, byType);
}

void CCrystal::SetXRayDispersionCorrection(const char* name, double f1, double f2, int byType) {
    SetXRayDispersionCorrection(name, std::complex<double>(f1, f2), byType);
}

void CCrystal::SetXRayDispersionCorrectionW(const char16_t* name, double f1, double f2, int byType) {
    SetXRayDispersionCorrection(Narrow(name).c_str(), std::complex<double>(f1, f2), byType);
}

void CCrystal::SetXRayDispersionCorrection(const char* name, std::complex<double> f, int byType) {
    ForSitesByType(m_AsymmUnit, name, byType, [f](CAsymmSite& s) { s.SetXRayDispersionCorrection(f); });
    MaintainCrystal(CrystalAtomsChanged);
}

void CCrystal::SetXRayDispersionCorrectionW(const char16_t* name, std::complex<double> f, int byType) {
    SetXRayDispersionCorrection(Narrow(name).c_str(), f, byType);
}

void CCrystal::SetNeutronSFactor(const char* name, double re, double im, int byType) {
    SetNeutronSFactor(name, std::complex<double>(re, im), byType);
}

void CCrystal::SetNeutronSFactorW(const char16_t* name, double re, double im, int byType) {
    SetNeutronSFactor(Narrow(name).c_str(), std::complex<double>(re, im), byType);
}

void CCrystal::SetNeutronSFactor(const char* name, std::complex<double> b, int byType) {
    // From here on the setters use rule B, so with byType the name is still a label.
    // SetNeutronSFactor("Si1", b, 1) changes the sites that share the type of Si1, while
    // SetXRaySFactor needs the type text itself to do the same.
    ForSitesLikeLabel(m_AsymmUnit, name, byType, [b](CAsymmSite& s) { s.SetNeutronSFactor(b); });
    MaintainCrystal(CrystalAtomsChanged);
}

void CCrystal::SetNeutronSFactorW(const char16_t* name, std::complex<double> b, int byType) {
    SetNeutronSFactor(Narrow(name).c_str(), b, byType);
}

void CCrystal::SetBondType(const char* name, char letter, int byType) {
    ForSitesLikeLabel(m_AsymmUnit, name, byType, [letter](CAsymmSite& s) { s.SetBondType(letter); });
    MaintainCrystal(CrystalAtomsChanged);
}

void CCrystal::SetBondTypeW(const char16_t* name, char letter, int byType) {
    SetBondType(Narrow(name).c_str(), letter, byType);
}

void CCrystal::SetBondRadius(const char* name, double radius, int byType) {
    ForSitesLikeLabel(m_AsymmUnit, name, byType, [radius](CAsymmSite& s) { s.SetBondRadius(radius); });
    MaintainCrystal(CrystalAtomsChanged);
}

void CCrystal::SetBondRadiusW(const char16_t* name, double radius, int byType) {
    SetBondRadius(Narrow(name).c_str(), radius, byType);
}

void CCrystal::SetDisplayColour(const char* name, std::uint32_t colour, int byType) {
    ForSitesLikeLabel(m_AsymmUnit, name, byType, [colour](CAsymmSite& s) { s.SetDisplayColour(colour); });
    MaintainCrystal(CrystalAtomsChanged);
}

void CCrystal::SetDisplayColourW(const char16_t* name, std::uint32_t colour, int byType) {
    SetDisplayColour(Narrow(name).c_str(), colour, byType);
}

void CCrystal::SetDisplayRadius(const char* name, double radius, int byType) {
    ForSitesLikeLabel(m_AsymmUnit, name, byType, [radius](CAsymmSite& s) { s.SetDisplayRadius(radius); });
    MaintainCrystal(CrystalAtomsChanged);
}

void CCrystal::SetDisplayRadiusW(const char16_t* name, double radius, int byType) {
    SetDisplayRadius(Narrow(name).c_str(), radius, byType);
}

void CCrystal::GetCoords(const char* label, double& x, double& y, double& z) const {
    // An unknown label yields zeros, which look the same as an atom at the origin; FindSite tells
    // the two apart.
    x = y = z = 0.0;
    if (const CAsymmSite* site = FindSite(label)) site->GetCoords(x, y, z);
}

void CCrystal::GetCoordsW(const char16_t* label, double& x, double& y, double& z) const {
    GetCoords(Narrow(label).c_str(), x, y, z);
}

double CCrystal::GetOccupancy(const char* label) const {
    const CAsymmSite* site = FindSite(label);
    // -1 stands for an unknown label, and GetUiso answers the same way, so callers should test for
    // it before calculating with the result.
    return site ? site->GetOccupancy() : -1.0;
}

double CCrystal::GetOccupancyW(const char16_t* label) const { return GetOccupancy(Narrow(label).c_str()); }

double CCrystal::GetUiso(const char* label) const {
    const CAsymmSite* site = FindSite(label);
    return site ? site->GetUiso() : -1.0;
}

double CCrystal::GetUisoW(const char16_t* label) const { return GetUiso(Narrow(label).c_str()); }

int CCrystal::GetUtype(const char* label) const {
    const CAsymmSite* site = FindSite(label);
    return site ? site->GetUtype() : 0;
}

int CCrystal::GetUtypeW(const char16_t* label) const { return GetUtype(Narrow(label).c_str()); }

void CCrystal::GetUaniso(const char* label, double u[6]) const {
    if (const CAsymmSite* site = FindSite(label)) {
        site->GetUaniso(u);
        return;
    }
    // A double with all bits set is a NaN, so an unknown label gives six values that compare
    // unequal even to themselves. Test them with std::isnan, not with ==.
    const double allBitsSet = std::bit_cast<double>(~std::uint64_t{0});
    for (int i = 0; i < 6; ++i) u[i] = allBitsSet;
}

void CCrystal::GetUanisoW(const char16_t* label, double u[6]) const { GetUaniso(Narrow(label).c_str(), u); }

std::string CCrystal::GetAtomType(const char* label) const {
    const CAsymmSite* site = FindSite(label);
    return site ? site->GetType() : std::string();
}

std::u16string CCrystal::GetAtomTypeW(const char16_t* label) const {
    return Utf8ToUtf16(GetAtomType(Narrow(label).c_str()));
}

std::string CCrystal::GetAtomLabel(int index) const {
    if (index < 0 || index >= m_AsymmUnit.GetNSites()) return std::string();
    return m_AsymmUnit.GetSite(index).GetLabel();
}

std::u16string CCrystal::GetAtomLabelW(int index) const { return Utf8ToUtf16(GetAtomLabel(index)); }

int CCrystal::GetSiteRecord(int index, SiteRecord& record) const {
    // With an index out of range the record is left as the caller passed it, so check the result
    // before reading it.
    if (index < 0 || index >= m_AsymmUnit.GetNSites()) return 0;
    m_AsymmUnit.GetSite(index).GetRecord(record);
    return 1;
}

std::vector<SiteRecord> CCrystal::GetSiteRecords() const {
    // Sized in advance so that record i belongs to site i of the asymmetric unit, the same index
    // that UnitCellAtom::parent uses.
    std::vector<SiteRecord> records(static_cast<std::size_t>(m_AsymmUnit.GetNSites()));
    for (int i = 0; i < m_AsymmUnit.GetNSites(); ++i)
        m_AsymmUnit.GetSite(i).GetRecord(records[static_cast<std::size_t>(i)]);
    return records;
}

// ---------------------------------------------------------------------------------------------
// Unit cell

int CCrystal::IsUnitCellAtomIndexValid(int i) const { return m_UnitCell.IsAtomIndexValid(i); }

// This and the other unit cell queries read the last expansion. After edits made under suppression
// they still describe the earlier atoms.
int CCrystal::GetUnitCellCoords(int i, double& x, double& y, double& z) const {
    return m_UnitCell.GetCoords(i, x, y, z);
}

std::string CCrystal::GetUnitCellAtomLabel(int i) const { return m_UnitCell.GetLabel(i); }

std::u16string CCrystal::GetUnitCellAtomLabelW(int i) const { return Utf8ToUtf16(GetUnitCellAtomLabel(i)); }

int CCrystal::GetUnitCellAtomParent(int i) const { return m_UnitCell.GetParent(i); }

int CCrystal::GetUnitCellAtomBetas(int i, double betas[6]) const { return m_UnitCell.GetBetas(i, betas); }

int CCrystal::GetUnitCellAtomUAniso(int i, double u[6]) const { return m_UnitCell.GetUAniso(i, u); }

// ---------------------------------------------------------------------------------------------
// Derived quantities

double CCrystal::GetDensity() const {
    double mass = 0.0;
    for (int s = 0; s < m_AsymmUnit.GetNSites(); ++s) mass += m_AsymmUnit.GetSite(s).GetMassContribution();
    const double volume = m_Cell.CellVolume();
    // The negated comparison also catches a NaN volume. As an example, a mass of 180.25 amu in
    // 113.0 cubic Angstrom gives 1.660542 * 180.25 / 113.0, about 2.65 g/cm^3.
    if (mass == 0.0 || !(volume > 0.0)) return 0.0;
    return kDensityFactor * mass / volume;
}

std::complex<double> CCrystal::StructureFactor(int h, int k, int l, int radiation, double wavelength) const {
    // Without dispersion the wavelength has no effect on the result, as it is used only to look up
    // the anomalous terms.
    return StructureFactor(h, k, l, radiation, wavelength, 0, nullptr);
}

std::complex<double> CCrystal::StructureFactor(int h, int k, int l, int radiation, double wavelength, int anomalous,
                                               int* covered) const {
    // Starts as covered and drops to 0 as soon as one site has no tabulated dispersion at this
    // wavelength. Such a site still contributes its normal scattering factor.
    if (covered != nullptr) *covered = 1;
    const double d = m_Cell.DSpacing(h, k, l);
    // By Bragg's law this is sin(theta) / lambda, so no wavelength is needed. For d = 2 it is
    // 0.25, and s2 is 0.0625.
    const double s = 1.0 / (2.0 * d);  // (0 0 0): d is infinite, s is 0
    const double s2 = s * s;

    // Scattering factor times occupancy, and the isotropic temperature factor, per site.
    struct SiteFactors {
        std::complex<double> f;
        double isotropicT;
        int utype;
    };
    // Computed once per site rather than once per atom of the cell, since symmetry copies share
    // these values and the exponentials are costly.
    std::vector<SiteFactors> factors(static_cast<std::size_t>(m_AsymmUnit.GetNSites()));
    for (int p = 0; p < m_AsymmUnit.GetNSites(); ++p) {
        const CAsymmSite& site = m_AsymmUnit.GetSite(p);
        std::complex<double> f;
        if (radiation != 0) {
            double c[9];
            site.GetXRaySFactor(c);
            // The coefficients are four pairs of amplitude and exponent followed by a constant at
            // index 8. At s = 0 the exponentials are 1, so f0 is the sum of the amplitudes and the
            // constant.
            double f0 = c[8];
            for (int i = 0; i < 4; ++i) f0 += c[2 * i] * std::exp(-c[2 * i + 1] * s2);
            f = f0;
            if (anomalous != 0) {
                // A correction set by the user wins over the table and is taken at any wavelength,
                // so it does not affect covered.
                if (site.GetCustomBits() & SiteCustomDispersion) {
                    f += site.GetXRayDispersionCorrection();
                } else {
                    double f1, f2;
                    if (site.GetAtomInfo().GetAnomalousDispersion(wavelength, f1, f2))
                        f += std::complex<double>(f1, f2);
                    else if (covered != nullptr)
                        *covered = 0;
                }
            }
        } else {
            f = site.GetNeutronSFactor();
        }
        SiteFactors& sf = factors[static_cast<std::size_t>(p)];
        sf.f = f * site.GetOccupancy();
        sf.utype = site.GetUtype();
        // The factor applies to the amplitude, not the intensity. With U = 0.01 and s2 = 0.0625
        // the exponent is about -0.049 and the factor about 0.952.
        sf.isotropicT = std::exp(-8.0 * kPi * kPi * site.GetUiso() * s2);
    }

    std::complex<double> F;
    for (const UnitCellAtom& atom : m_UnitCell.GetAtoms()) {
        // A unit cell left stale under suppressed maintenance may name sites that are gone.
        if (atom.parent < 0 || atom.parent >= m_AsymmUnit.GetNSites()) continue;
        const SiteFactors& sf = factors[static_cast<std::size_t>(atom.parent)];
        // Stays 1 for a site whose type is neither isotropic nor anisotropic, which then scatters
        // as if at rest.
        double T = 1.0;
        if (sf.utype == QzUTypeUiso) {
            T = sf.isotropicT;
        } else if (sf.utype == QzUTypeUaniso) {
            // Anisotropic factors are taken from each atom, not its site, because symmetry
            // operations turn the ellipsoid. The order is 11, 22, 33, 12, 13, 23, and the mixed
            // terms count twice because the tensor is symmetric.
            const double* b = atom.betas;
            T = std::exp(
                -(h * h * b[0] + k * k * b[1] + l * l * b[2] + 2.0 * (h * k * b[3] + h * l * b[4] + k * l * b[5])));
        }
        // Coordinates are fractional, so x = 0.5 with h = 1, k = l = 0 gives a phase of pi and a
        // contribution of opposite sign to that of an atom at the origin.
        const double phase = 2.0 * kPi * (h * atom.x + k * atom.y + l * atom.z);
        F += sf.f * T * std::complex<double>(std::cos(phase), std::sin(phase));
    }
    return F;
}

void CCrystal::StructureFactor(int h, int k, int l, double& A, double& B, int radiation, double wavelength) const {
    const std::complex<double> F = StructureFactor(h, k, l, radiation, wavelength);
    A = F.real();
    B = F.imag();
}

void CCrystal::GetOrthogonalisedUij(int i, double u[3][3]) const {
    // Cleared first so that an invalid index returns a zero matrix instead of leaving the caller's
    // values in place.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) u[r][c] = 0.0;
    }
    if (!IsUnitCellAtomIndexValid(i)) return;
    double m[3][3];
    kerbos::ToMatrix(m_UnitCell.GetAtoms()[static_cast<std::size_t>(i)].u, m);
    double a[3][3];
    m_Cell.GetOrthogMatrix(a);
    double lengths[6];
    m_Cell.GetCell(lengths, 0);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) a[r][c] /= lengths[c];
    }
    kerbos::Congruence(a, m, u);
}

void CCrystal::GetTDPEigenValues(int i, double rms[3], double axes[3][3]) const {
    // Both outputs are cleared before the checks, so an invalid atom or parent gives zeros. The
    // isotropic case at the end also relies on it, since it sets only the diagonal of axes.
    for (int n = 0; n < 3; ++n) {
        rms[n] = 0.0;
        for (int c = 0; c < 3; ++c) axes[n][c] = 0.0;
    }
    if (!IsUnitCellAtomIndexValid(i)) return;
    const int parent = m_UnitCell.GetParent(i);
    // The expansion may be older than the asymmetric unit while maintenance is suppressed, so the
    // parent index has to be checked before use.
    if (parent < 0 || parent >= m_AsymmUnit.GetNSites()) return;
    const CAsymmSite& site = m_AsymmUnit.GetSite(parent);
    if (site.GetUtype() == QzUTypeUaniso) {
        double u[3][3];
        GetOrthogonalisedUij(i, u);
        double eigenvalues[3];
        double vectors[3][3];
        // Overwrites u, which is a local copy. The eigenvalues are mean-square displacements, so
        // 0.04 becomes a root-mean-square value of 0.2 below.
        JacobiEigen(u, eigenvalues, vectors);
        for (int n = 0; n < 3; ++n) {
            // A tensor that is not positive definite has no real root-mean-square displacement
            // along that axis; 0 keeps the result finite.
            rms[n] = eigenvalues[n] > 0.0 ? std::sqrt(eigenvalues[n]) : 0.0;
            // Transposes: eigenvectors are columns in vectors but rows in axes, so axes[n] is the
            // direction that belongs to rms[n]. The order is the one the rotations left, not by
            // size.
            for (int c = 0; c < 3; ++c) axes[n][c] = vectors[c][n];
        }
        return;
    }
    // Any type other than anisotropic ends here as a sphere: equal displacements along the three
    // coordinate axes.
    const double r = std::sqrt(site.GetUiso());
    for (int n = 0; n < 3; ++n) {
        rms[n] = r;
        axes[n][n] = 1.0;
    }
}

// ---------------------------------------------------------------------------------------------
// File formats and dialogs

int CCrystal::Import(const char* path) {
    // The hook is copied, so it stays alive during the call even if it installs other hooks.
    // Without one the result is 0, the same as for failure.
    const auto hook = kerbos::GetCrystalHooks().importFile;
    return hook ? hook(*this, Text(path)) : 0;
}

int CCrystal::ImportW(const char16_t* path) { return Import(Narrow(path).c_str()); }

int CCrystal::Export(const char* path) const {
    const auto hook = kerbos::GetCrystalHooks().exportFile;
    return hook ? hook(*this, Text(path)) : 0;
}

int CCrystal::ExportW(const char16_t* path) const { return Export(Narrow(path).c_str()); }

long CCrystal::ShowCellDialog() {
    const auto hook = kerbos::GetCrystalHooks().cellDialog;
    // Without a hook the cell's own property sheet (CCell::ShowDialog).
    const long result = hook ? hook(*this, m_Cell) : m_Cell.ShowDialog(this);
    // The cell is edited in place through the reference, so maintenance has to follow. Only the
    // result 1 counts as a change; other results are returned without updating the derived state.
    if (result == 1) MaintainCrystal(CrystalCellChanged);
    return result;
}

long CCrystal::ShowSymmetryDialog() {
    const auto hook = kerbos::GetCrystalHooks().symmetryDialog;
    const long result = hook ? hook(*this, m_Symmetry) : m_Symmetry.ShowDialog(this);
    if (result == 1) MaintainCrystal(CrystalSymmetryChanged);
    return result;
}

long CCrystal::ShowAsymmetricUnitDialog() {
    const auto hook = kerbos::GetCrystalHooks().asymmetricUnitDialog;
    // Unlike the cell and symmetry dialogs there is no built-in fallback, so without a hook
    // nothing is shown and 0 is returned.
    if (!hook) return 0;
    const long result = hook(*this, m_AsymmUnit);
    if (result == 1) MaintainCrystal(CrystalAtomsChanged);
    return result;
}

long CCrystal::ShowAtomEditDialog(const char* label) {
    const int i = m_AsymmUnit.FindSite(label);
    // An unknown label gives 2, which a caller can tell from the 0 returned when no hook is
    // installed.
    if (i < 0) return 2;
    const auto hook = kerbos::GetCrystalHooks().atomEditDialog;
    if (!hook) return 0;
    const long result = hook(*this, m_AsymmUnit.GetSite(i));
    if (result == 1) MaintainCrystal(CrystalAtomsChanged);
    return result;
}

long CCrystal::ShowAtomEditDialogW(const char16_t* label) { return ShowAtomEditDialog(Narrow(label).c_str()); }

long CCrystal::ShowCrystalInfoDialog() {
    const auto hook = kerbos::GetCrystalHooks().crystalInfoDialog;
    // No maintenance follows here, so a hook that changes the cell, symmetry or atoms should do it
    // through the crystal's own setters.
    return hook ? hook(*this) : 0;
}
