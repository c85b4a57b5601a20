// The crystal structure model: a unit cell, a space group, the sites of the asymmetric unit and
// some descriptive text, with the list of all atoms of the unit cell kept up to date from them.
//
// Conventions:
//  - Coordinates are fractional. Cell lengths in Angstrom, angles in radians except in operations
//    named ...Degrees and in the array forms whose flag is nonzero.
//  - Displacements U in Angstrom^2; betas are dimensionless. Six-component tensors are ordered
//    11, 22, 33, 12, 13, 23.
//  - X-ray form-factor coefficients are ordered a1, b1, a2, b2, a3, b3, a4, b4, c (b in
//    Angstrom^2); neutron scattering lengths in fm.
//  - Colours are 0x00BBGGRR (red in bits 0-7).
//  - Indices are 0-based; index lookups give -1 for "not found". Setters that can refuse return
//    1 for success and 0 for refusal; the other setters silently ignore values they do not accept.
//  - Narrow text is UTF-8; every operation that takes or returns text has a W twin taking or
//    giving UTF-16. Null text pointers count as empty text.
//  - Atoms are addressed by label unless an index is named.
//
// Change tracking: every change sets bits in the change word and then asks for maintenance
// (operations documented as "marks" only set the bit). Maintenance completes the symmetry,
// applies its cell mask, expands the unit cell exactly once for any combination of the cell,
// symmetry and atom bits, passes the word to the owner and clears it. While maintenance is
// suppressed the bits accumulate and the unit cell stays as it was.
//
// The parts are units of their own: the site (asymmsite.h), the asymmetric unit (asymmunit.h)
// and the unit cell with its expansion (unitcell.h); this header brings them all in.
#ifndef KERBOS_STRUCTURE_CRYSTAL_H
#define KERBOS_STRUCTURE_CRYSTAL_H

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "kerbos/core/atominfo.h"
#include "kerbos/core/cell.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/enums.h"
#include "kerbos/kerbos_export.h"
#include "kerbos/structure/asymmsite.h"
#include "kerbos/structure/asymmunit.h"
#include "kerbos/structure/unitcell.h"

// Change bits.
inline constexpr std::uint32_t CrystalCellChanged = 0x02;
inline constexpr std::uint32_t CrystalSymmetryChanged = 0x04;
inline constexpr std::uint32_t CrystalAtomsChanged = 0x08;
inline constexpr std::uint32_t MaintenanceSuppressed = 0x20;
// The word of a new model; 0x01 and 0x10 are tested by nothing and only reach the owner.
inline constexpr std::uint32_t CrystalNewModelBits = 0x1F;

class CCrystal;

// Receives the change word each time maintenance runs (the component object that wraps the
// model). Not owned by the model.
class ICrystalOwner {
public:
    virtual void OnCrystalChanged(std::uint32_t changeWord) = 0;

protected:
    ~ICrystalOwner() = default;
};

// The structure model. Copies are deep (the owner pointer is copied as it is).
class KERBOS_API CCrystal {
public:
    // Title "Untitled", P 1, the default cell, no atoms; maintained once.
    CCrystal();
    CCrystal(const CCrystal& other);
    CCrystal& operator=(const CCrystal& other);
    virtual ~CCrystal();

    // Title "Untitled", no formula, comments or Z, no atoms, P 1, default cell; maintains with
    // the cell, symmetry and atom bits.
    void Empty();

    void SetCOMWrapper(ICrystalOwner* owner) { m_Owner = owner; }
    ICrystalOwner* GetCOMWrapper() const { return m_Owner; }

    // Returns at once while suppressed; otherwise recomputes what the bits ask for, notifies the
    // owner and clears the word.
    void MaintainCrystal();
    // ORs the bits in, then MaintainCrystal().
    void MaintainCrystal(std::uint32_t bits);
    // flag != 0 suppresses maintenance; 0 lifts the suppression and maintains.
    void SupressMaintainence(int flag);
    std::uint32_t GetChangeWord() const { return m_ChangeWord; }

    // Plain fields; no change bits.
    void SetTitle(const char* title);
    void SetTitleW(const char16_t* title);
    const std::string& GetTitle() const { return m_Title; }
    std::u16string GetTitleW() const;
    void SetFormula(const char* formula);
    void SetFormulaW(const char16_t* formula);
    const std::string& GetFormula() const { return m_Formula; }
    std::u16string GetFormulaW() const;
    void SetComments(const char* comments);
    void SetCommentsW(const char16_t* comments);
    const std::string& GetComments() const { return m_Comments; }
    std::u16string GetCommentsW() const;
    void SetZ(std::int32_t z) { m_FormulaUnits = z; }
    std::int32_t GetZ() const { return m_FormulaUnits; }

    // Read access to the parts; changes go through the operations below.
    const CCell& GetCellObject() const { return m_Cell; }
    const CSymmetry& GetSymmetry() const { return m_Symmetry; }
    const CAsymmUnit& GetAsymmUnit() const { return m_AsymmUnit; }
    // Replaces the whole asymmetric unit; maintains with the atom bit.
    void SetAsymmUnit(const CAsymmUnit& unit);

    // Cell. Accepted: maintains with the cell bit and returns 1; rejected: 0.
    int SetCell(double a, double b, double c, double alpha, double beta, double gamma);
    int SetCellDegrees(double a, double b, double c, double alpha, double beta, double gamma);
    int SetCell(const double p[6], int degrees);
    void GetCell(double& a, double& b, double& c, double& alpha, double& beta, double& gamma) const;
    void GetCellDegrees(double& a, double& b, double& c, double& alpha, double& beta, double& gamma) const;
    void GetRCell(double& as, double& bs, double& cs, double& alphas, double& betas, double& gammas) const;
    void GetRCellDegrees(double& as, double& bs, double& cs, double& alphas, double& betas, double& gammas) const;
    void GetCell(double p[6], int degrees) const;
    void GetRCell(double p[6], int degrees) const;
    double DSpacing(int h, int k, int l) const;

    // Symmetry. Success maintains with the symmetry bit; the result is the symmetry object's.
    int SetSpaceGroup(const char* symbol);
    int SetSpaceGroupW(const char16_t* symbol);
    int SetHMNumber(short n);
    // The group is completed at once unless maintenance is suppressed (then at its end).
    int AddGenerator(const char* xyz);
    int AddGeneratorW(const char16_t* xyz);
    // Translations rounded to twelfths, matrix elements truncated.
    int AddGenerator(const double r[3][3], const double t[3]);
    int SetLatticeType(char code);
    void DeleteAllGenerators();
    // Replaces the whole space group (also one built from generators); maintains with the
    // symmetry bit.
    void SetSymmetry(const CSymmetry& symmetry);

    // Atoms. An empty label is generated from the type, an empty type derived from the label.
    // 0 when the label is taken, no label can be generated, or the type is rejected.
    int AddAtomA(const char* label, const char* type, double x, double y, double z);
    int AddAtomW(const char16_t* label, const char16_t* type, double x, double y, double z);
    // The element of atomic number Z, label generated; new index or -1 for an unknown Z.
    int AddAtomA(int Z, double x, double y, double z, double occupancy);
    // Type set with CAtomInfo::SetType(type, typeFlag), label generated; new index or -1.
    int AddAtomA(const char* type, double x, double y, double z, double occupancy, int typeFlag);
    int AddAtomW(const char16_t* type, double x, double y, double z, double occupancy, int typeFlag);
    // Maintains only when a site was removed.
    void DeleteAtom(const char* label);
    void DeleteAtomW(const char16_t* label);
    void DeleteAllAtoms();

    // Marks: 1 when renamed (or renamed to itself), 0 when no site has the old label or the
    // new one is empty or carried by another site.
    int SetAtomLabel(const char* oldLabel, const char* newLabel);
    int SetAtomLabelW(const char16_t* oldLabel, const char16_t* newLabel);
    // Marks.
    void SetCoords(const char* label, double x, double y, double z);
    void SetCoordsW(const char16_t* label, double x, double y, double z);

    // By type, rule A: byType == 0: name is a label; otherwise name is a type text and every
    // site of exactly that type changes. SetAtomType marks; the others maintain.
    void SetAtomType(const char* name, const char* type, int byType);
    void SetAtomTypeW(const char16_t* name, const char16_t* type, int byType);
    void SetOccupancy(const char* name, double occupancy, int byType);
    void SetOccupancyW(const char16_t* name, double occupancy, int byType);
    void SetUtype(const char* name, int type, int byType);
    void SetUtypeW(const char16_t* name, int type, int byType);
    void SetUiso(const char* name, double uiso, int byType);
    void SetUisoW(const char16_t* name, double uiso, int byType);
    void SetUaniso(const char* name, const double u[6], int byType);
    void SetUanisoW(const char16_t* name, const double u[6], int byType);
    void SetXRaySFactor(const char* name, const double coeffs[9], int byType);
    void SetXRaySFactorW(const char16_t* name, const double coeffs[9], int byType);
    void SetXRayDispersionCorrection(const char* name, double f1, double f2, int byType);
    void SetXRayDispersionCorrectionW(const char16_t* name, double f1, double f2, int byType);
    void SetXRayDispersionCorrection(const char* name, std::complex<double> f, int byType);
    void SetXRayDispersionCorrectionW(const char16_t* name, std::complex<double> f, int byType);

    // By type, rule B: byType == 0: name is a label; otherwise every site whose type equals the
    // type of the site labelled name changes. All maintain.
    void SetNeutronSFactor(const char* name, double re, double im, int byType);
    void SetNeutronSFactorW(const char16_t* name, double re, double im, int byType);
    void SetNeutronSFactor(const char* name, std::complex<double> b, int byType);
    void SetNeutronSFactorW(const char16_t* name, std::complex<double> b, int byType);
    void SetBondType(const char* name, char letter, int byType);
    void SetBondTypeW(const char16_t* name, char letter, int byType);
    void SetBondRadius(const char* name, double radius, int byType);
    void SetBondRadiusW(const char16_t* name, double radius, int byType);
    void SetDisplayColour(const char* name, std::uint32_t colour, int byType);
    void SetDisplayColourW(const char16_t* name, std::uint32_t colour, int byType);
    void SetDisplayRadius(const char* name, double radius, int byType);
    void SetDisplayRadiusW(const char16_t* name, double radius, int byType);

    // Site getters; an unknown label gives (0, 0, 0), -1, -1, 0, six NaNs with every bit set
    // and empty text respectively.
    void GetCoords(const char* label, double& x, double& y, double& z) const;
    void GetCoordsW(const char16_t* label, double& x, double& y, double& z) const;
    double GetOccupancy(const char* label) const;
    double GetOccupancyW(const char16_t* label) const;
    double GetUiso(const char* label) const;
    double GetUisoW(const char16_t* label) const;
    int GetUtype(const char* label) const;
    int GetUtypeW(const char16_t* label) const;
    void GetUaniso(const char* label, double u[6]) const;
    void GetUanisoW(const char16_t* label, double u[6]) const;
    std::string GetAtomType(const char* label) const;
    std::u16string GetAtomTypeW(const char16_t* label) const;

    int GetNAsymmUnit() const { return m_AsymmUnit.GetNSites(); }
    // Empty for an index outside 0..n-1.
    std::string GetAtomLabel(int index) const;
    std::u16string GetAtomLabelW(int index) const;
    int GetAtomIndex(const char* label) const { return m_AsymmUnit.FindSite(label); }
    int GetAtomIndexW(const char16_t* label) const { return m_AsymmUnit.FindSiteW(label); }
    // 1 with the flat copy of site index, 0 (record untouched) for an invalid index.
    int GetSiteRecord(int index, SiteRecord& record) const;
    std::vector<SiteRecord> GetSiteRecords() const;

    // Unit cell as of the last expansion.
    int GetNUnitCell() const { return m_UnitCell.GetNAtoms(); }
    const std::vector<UnitCellAtom>& GetUnitCell() const { return m_UnitCell.GetAtoms(); }
    int IsUnitCellAtomIndexValid(int i) const;
    int GetUnitCellCoords(int i, double& x, double& y, double& z) const;
    std::string GetUnitCellAtomLabel(int i) const;
    std::u16string GetUnitCellAtomLabelW(int i) const;
    // -1 for an invalid index.
    int GetUnitCellAtomParent(int i) const;
    // 1, or 0 with zeros written.
    int GetUnitCellAtomBetas(int i, double betas[6]) const;
    int GetUnitCellAtomUAniso(int i, double u[6]) const;

    // g/cm^3 from the multiplicities of the last expansion; 0 without atoms.
    double GetDensity() const;
    // radiation != 0: X-rays (the form-factor coefficients), 0: neutrons. The wavelength takes
    // no part in the result.
    std::complex<double> StructureFactor(int h, int k, int l, int radiation, double wavelength) const;
    void StructureFactor(int h, int k, int l, double& A, double& B, int radiation, double wavelength) const;
    // With anomalous != 0 and X-rays, each site's scattering factor gains f' + i f'': the site's
    // own correction when it carries one (SiteCustomDispersion), else the element data's at the
    // wavelength (CAtomInfo::GetAnomalousDispersion). A site the table does not cover there adds
    // no correction, and *covered (when not null) becomes 0; otherwise it becomes 1. With
    // anomalous == 0 the result is the five-argument form's exactly.
    std::complex<double> StructureFactor(int h, int k, int l, int radiation, double wavelength, int anomalous,
                                         int* covered = nullptr) const;
    // The rotated U of unit-cell atom i on Cartesian axes; zeros for an invalid index.
    void GetOrthogonalisedUij(int i, double u[3][3]) const;
    // Anisotropic parent: root-mean-square displacements (square roots of the eigenvalues of the
    // orthogonalised U) and axes[n][0..2] = the n-th eigenvector. Otherwise sqrt(Uiso) three
    // times and the identity. Zeros for an invalid index.
    void GetTDPEigenValues(int i, double rms[3], double axes[3][3]) const;

    // File formats and dialogs are provided by hooks (crystalhooks.h); without one they return 0.
    // The symmetry dialog without a hook is the space-group chooser (CSymmetry::ShowDialog), the
    // cell dialog the cell property sheet (CCell::ShowDialog).
    // An empty path lets the import or export hook ask the user.
    int Import(const char* path);
    int ImportW(const char16_t* path);
    int Export(const char* path) const;
    int ExportW(const char16_t* path) const;
    // The dialog's result; OK (1) maintains with the cell, symmetry, atom and atom bit.
    long ShowCellDialog();
    long ShowSymmetryDialog();
    long ShowAsymmetricUnitDialog();
    // 2 without a dialog when no site has the label.
    long ShowAtomEditDialog(const char* label);
    long ShowAtomEditDialogW(const char16_t* label);
    // Title, formula, Z and comments; sets no bits.
    long ShowCrystalInfoDialog();

private:
    void Mark(std::uint32_t bits) { m_ChangeWord |= bits; }
    int AddSite(CAsymmSite& site);
    const CAsymmSite* FindSite(const char* label) const;

    CCell m_Cell;
    CSymmetry m_Symmetry;
    CAsymmUnit m_AsymmUnit;
    std::uint32_t m_ChangeWord;
    ICrystalOwner* m_Owner;
    CUnitCell m_UnitCell;
    std::string m_Title;
    std::string m_Formula;
    std::int32_t m_FormulaUnits;
    std::string m_Comments;
};

namespace kerbos {

// The type a label stands for: leading digits, at most two letters, then for each '+' or '-'
// later in the label the digits met since the previous sign and the sign ("Fe1" -> "Fe",
// "O2-" -> "O2-", "Na1+" -> "Na1+", "Cl12" -> "Cl"). Only the first 19 characters take part.
// maxLetters limits the letters taken (2 normally; 1 for the retry of AddAtomA).
KERBOS_API std::string TypeFromLabel(const std::string& label, int maxLetters = 2);

}  // namespace kerbos

#endif
