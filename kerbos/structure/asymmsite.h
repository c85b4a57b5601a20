// One site of the asymmetric unit: element, label, position, occupancy, displacement and the
// values that may replace the element's defaults; and its flat copy exchanged with file formats.
//
// Conventions:
//  - Coordinates are fractional. Displacements U in Angstrom^2; six-component tensors are
//    ordered 11, 22, 33, 12, 13, 23.
//  - X-ray form-factor coefficients are ordered a1, b1, a2, b2, a3, b3, a4, b4, c (b in
//    Angstrom^2); neutron scattering lengths in fm. Radii in Angstrom.
//  - Colours are 0x00BBGGRR (red in bits 0-7).
//  - Setters that can refuse return 1 for success and 0 for refusal; the other setters silently
//    ignore values they do not accept.
//  - Narrow text is UTF-8; the W twins take or give UTF-16. Null text pointers count as empty.
#ifndef KERBOS_STRUCTURE_ASYMMSITE_H
#define KERBOS_STRUCTURE_ASYMMSITE_H

#include <complex>
#include <cstdint>
#include <string>

#include "kerbos/core/atominfo.h"
#include "kerbos/enums.h"
#include "kerbos/kerbos_export.h"

// Displacement types of a site: QzUTypeNone, QzUTypeUiso, QzUTypeUaniso of kerbos/enums.h
// (shared with the component interface).

// Custom bits of a site: which stored values replace the element's defaults.
inline constexpr std::int32_t SiteCustomColour = 0x01;
inline constexpr std::int32_t SiteCustomXRaySFactor = 0x02;
inline constexpr std::int32_t SiteCustomDispersion = 0x04;
inline constexpr std::int32_t SiteCustomNeutronSFactor = 0x08;
// Only in a SiteRecord: the record carries a bond radius.
inline constexpr std::int32_t SiteRecordBondRadius = 0x10;
inline constexpr std::int32_t SiteCustomDisplayRadius = 0x20;

class CAsymmUnit;
class CUnitCell;

// Flat copy of one site, as exchanged with the file formats.
struct SiteRecord {
    std::int32_t customBits = 0;
    std::string label;
    std::string type;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double occupancy = 1.0;
    std::int32_t isotropic = 1;  // 1 when the displacement type is isotropic, else 0
    double uiso = 0.05;
    double uaniso[6] = {};
    double xRaySFactor[9] = {};
    std::complex<double> dispersionCorrection;
    std::complex<double> neutronSFactor;
    double bondRadius = 0.0;
    double displayRadius = 0.0;
    std::uint32_t displayColour = 0xFFFFFF;
    char bondType = 0;  // 0: not given
};

// One site of the asymmetric unit. A copy is free-standing (no owner) until a CAsymmUnit takes
// it; assignment copies everything but the owner.
class KERBOS_API CAsymmSite {
public:
    // Oxygen at the origin, no label, no owner.
    CAsymmSite();
    CAsymmSite(const CAsymmSite& other);
    CAsymmSite& operator=(const CAsymmSite& other);
    virtual ~CAsymmSite();

    CAsymmUnit* GetOwner() const { return m_Owner; }

    // 1 and no change when type equals the current type text. Otherwise CAtomInfo::SetType
    // decides: 3 (rejected) leaves the site as it was; any other result is returned after the
    // bond type has gone back to the element's default and every custom bit is cleared.
    int SetType(const char* type, int strict);
    int SetTypeW(const char16_t* type, int strict);
    std::string GetType() const;
    std::u16string GetTypeW() const;
    const CAtomInfo& GetAtomInfo() const { return m_Element; }

    // 0 for an empty label or one that another site of the owner carries.
    int SetLabel(const char* label);
    int SetLabelW(const char16_t* label);
    const std::string& GetLabel() const { return m_Label; }
    std::u16string GetLabelW() const;

    void SetCoords(double x, double y, double z);
    void GetCoords(double& x, double& y, double& z) const;

    // Stored only within 0..1.
    void SetOccupancy(double occupancy);
    double GetOccupancy() const { return m_Occupancy; }
    // Stored only for QzUTypeNone, QzUTypeUiso and QzUTypeUaniso.
    void SetUtype(int type);
    int GetUtype() const { return m_Utype; }
    // Stored only when >= 0.
    void SetUiso(double uiso);
    double GetUiso() const { return m_Uiso; }
    void SetUaniso(const double u[6]);
    void GetUaniso(double u[6]) const;

    // Each setter stores the value and sets its custom bit.
    void SetXRaySFactor(const double coeffs[9]);
    void SetXRayDispersionCorrection(std::complex<double> f);
    void SetNeutronSFactor(std::complex<double> b);
    void SetDisplayColour(std::uint32_t colour);
    void SetDisplayRadius(double radius);
    void ClearCustomColour();
    // Clears the X-ray, dispersion and neutron bits.
    void ClearCustomScattering();
    std::int32_t GetCustomBits() const { return m_CustomBits; }

    // Letters 'a', 'c', 'd', 'i', 'm', 'v', 'x' only; resets the custom bond radius to 0.
    void SetBondType(char letter);
    // Bond type 'x' with this radius.
    void SetBondRadius(double radius);
    char GetBondType() const { return m_BondType; }
    double GetCustomBondRadius() const { return m_CustomBondRadius; }

    // Values in effect: stored ones where the custom bit says so, else the element's.
    // letter 'x': the custom radius; 0: the site's own bond type; else the element's radius.
    double GetBondRadius(char letter = 0) const;
    double GetDisplayRadius() const;  // custom, or 0.6 x the bond radius of the own bond type
    std::uint32_t GetDisplayColour() const;
    void GetXRaySFactor(double coeffs[9]) const;
    std::complex<double> GetXRayDispersionCorrection() const { return m_DispersionCorrection; }
    std::complex<double> GetNeutronSFactor() const;
    // Atomic mass x multiplicity x occupancy, in atomic mass units.
    double GetMassContribution() const;

    // Unit-cell atoms generated from this site by the last expansion.
    std::int32_t GetMultiplicity() const { return m_Multiplicity; }

    // The stored fields, the type as CAtomInfo::GetType.
    void GetRecord(SiteRecord& record) const;

private:
    friend class CAsymmUnit;  // owner and label index bookkeeping
    friend class CUnitCell;   // the expansion records the multiplicity

    CAsymmUnit* m_Owner;
    std::int32_t m_CustomBits;
    CAtomInfo m_Element;
    std::string m_Label;
    double m_X;
    double m_Y;
    double m_Z;
    double m_Occupancy;
    std::int32_t m_Utype;
    double m_Uiso;
    double m_Uaniso[6];
    double m_XRaySFactor[9];
    std::complex<double> m_DispersionCorrection;
    std::complex<double> m_NeutronSFactor;
    double m_CustomBondRadius;
    double m_CustomDisplayRadius;
    std::uint32_t m_DisplayColour;
    char m_BondType;
    std::int32_t m_Multiplicity;
};

#endif
