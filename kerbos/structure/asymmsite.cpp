/*
 * Holds the data of one asymmetric-unit site and decides, for several properties, whether a value
 * stored in the site or the element's default applies. Setters for overriding values store the
 * number and raise a bit in m_CustomBits; the getters for colour, display radius, X-ray form
 * factor and neutron length test that bit and otherwise ask m_Element. The bond radius uses no bit
 * here: bond type 'x' selects the custom radius. Label changes go through the owner, if there is
 * one, because it searches sites by label and keeps an index that must be marked stale.
 */
#include "kerbos/structure/asymmsite.h"

#include <complex>
#include <cstring>
#include <string>

#include "kerbos/core/textconv.h"
#include "kerbos/structure/asymmunit.h"

namespace {

std::string Narrow(const char16_t* text) { return Utf16ToUtf8(text); }
// Constructing a std::string from a null pointer is undefined, so null is turned into an empty
// string here.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

// The bond type is read from m_Element, which works because m_Element is declared before
// m_BondType in the class and is therefore already constructed.
CAsymmSite::CAsymmSite()
    : m_Owner(nullptr),
      m_CustomBits(0),
      m_Element(),
      m_Label(),
      m_X(0.0),
      m_Y(0.0),
      m_Z(0.0),
      m_Occupancy(1.0),
      m_Utype(QzUTypeUiso),
      m_Uiso(0.05),
      m_Uaniso{},
      m_XRaySFactor{},
      m_DispersionCorrection(0.0, 0.0),
      m_NeutronSFactor(0.0, 0.0),
      m_CustomBondRadius(0.0),
      m_CustomDisplayRadius(0.0),
      m_DisplayColour(0xFFFFFF),
      m_BondType(m_Element.GetBondType()),
      m_Multiplicity(0) {}

// Delegating to the default constructor sets m_Owner to null first; the assignment reads m_Owner
// and would otherwise test an uninitialised pointer.
CAsymmSite::CAsymmSite(const CAsymmSite& other) : CAsymmSite() { *this = other; }

CAsymmSite& CAsymmSite::operator=(const CAsymmSite& other) {
    if (this == &other) return *this;
    m_CustomBits = other.m_CustomBits;
    m_Element = other.m_Element;
    m_Label = other.m_Label;
    // The owner tested is that of the target, which keeps its place in its unit while its label
    // changes, so that unit's index no longer matches.
    if (m_Owner) m_Owner->m_LabelIndexValid = false;
    m_X = other.m_X;
    m_Y = other.m_Y;
    m_Z = other.m_Z;
    m_Occupancy = other.m_Occupancy;
    m_Utype = other.m_Utype;
    m_Uiso = other.m_Uiso;
    std::memcpy(m_Uaniso, other.m_Uaniso, sizeof m_Uaniso);
    std::memcpy(m_XRaySFactor, other.m_XRaySFactor, sizeof m_XRaySFactor);
    m_DispersionCorrection = other.m_DispersionCorrection;
    m_NeutronSFactor = other.m_NeutronSFactor;
    m_CustomBondRadius = other.m_CustomBondRadius;
    m_CustomDisplayRadius = other.m_CustomDisplayRadius;
    m_DisplayColour = other.m_DisplayColour;
    m_BondType = other.m_BondType;
    m_Multiplicity = other.m_Multiplicity;
    return *this;
}

CAsymmSite::~CAsymmSite() = default;

int CAsymmSite::SetType(const char* type, int strict) {
    const std::string text = Text(type);
    // Setting the same type again returns early, so custom values survive it.
    if (text == m_Element.GetType()) return 1;
    const int result = m_Element.SetType(text.c_str(), strict);
    if (result == 3) return result;
    m_BondType = m_Element.GetBondType();
    m_CustomBondRadius = 0.0;
    // The overriding numbers stay in their fields; with the bits cleared, GetDisplayColour,
    // GetXRaySFactor and GetNeutronSFactor answer from the new element.
    m_CustomBits = 0;
    return result;
}

// The temporary string from Narrow lives until the full call ends, so the pointer stays valid
// throughout SetType.
int CAsymmSite::SetTypeW(const char16_t* type, int strict) { return SetType(Narrow(type).c_str(), strict); }

std::string CAsymmSite::GetType() const { return m_Element.GetType(); }

std::u16string CAsymmSite::GetTypeW() const { return Utf8ToUtf16(GetType()); }

int CAsymmSite::SetLabel(const char* label) {
    const std::string text = Text(label);
    if (text.empty()) return 0;
    if (m_Owner) {
        const int i = m_Owner->FindSite(text.c_str());
        // Comparing addresses lets a site be given the label it already has; only a match on a
        // different site is refused.
        if (i >= 0 && &m_Owner->GetSite(i) != this) return 0;
    }
    m_Label = text;
    if (m_Owner) m_Owner->m_LabelIndexValid = false;
    return 1;
}

int CAsymmSite::SetLabelW(const char16_t* label) { return SetLabel(Narrow(label).c_str()); }

std::u16string CAsymmSite::GetLabelW() const { return Utf8ToUtf16(m_Label); }

void CAsymmSite::SetCoords(double x, double y, double z) {
    m_X = x;
    m_Y = y;
    m_Z = z;
}

void CAsymmSite::GetCoords(double& x, double& y, double& z) const {
    x = m_X;
    y = m_Y;
    z = m_Z;
}

void CAsymmSite::SetOccupancy(double occupancy) {
    // NaN fails both comparisons, so it too leaves the old occupancy in place.
    if (occupancy >= 0.0 && occupancy <= 1.0) m_Occupancy = occupancy;
}

void CAsymmSite::SetUtype(int type) {
    if (type == QzUTypeNone || type == QzUTypeUiso || type == QzUTypeUaniso) m_Utype = type;
}

void CAsymmSite::SetUiso(double uiso) {
    if (uiso >= 0.0) m_Uiso = uiso;
}

// The size is taken from the member, since the parameter is only a pointer; the caller must supply
// six doubles.
void CAsymmSite::SetUaniso(const double u[6]) { std::memcpy(m_Uaniso, u, sizeof m_Uaniso); }

void CAsymmSite::GetUaniso(double u[6]) const { std::memcpy(u, m_Uaniso, sizeof m_Uaniso); }

void CAsymmSite::SetXRaySFactor(const double coeffs[9]) {
    std::memcpy(m_XRaySFactor, coeffs, sizeof m_XRaySFactor);
    m_CustomBits |= SiteCustomXRaySFactor;
}

void CAsymmSite::SetXRayDispersionCorrection(std::complex<double> f) {
    m_DispersionCorrection = f;
    m_CustomBits |= SiteCustomDispersion;
}

void CAsymmSite::SetNeutronSFactor(std::complex<double> b) {
    m_NeutronSFactor = b;
    m_CustomBits |= SiteCustomNeutronSFactor;
}

void CAsymmSite::SetDisplayColour(std::uint32_t colour) {
    m_DisplayColour = colour;
    m_CustomBits |= SiteCustomColour;
}

void CAsymmSite::SetDisplayRadius(double radius) {
    m_CustomDisplayRadius = radius;
    m_CustomBits |= SiteCustomDisplayRadius;
}

// Only the bit is dropped; m_DisplayColour keeps its value and still goes into GetRecord.
void CAsymmSite::ClearCustomColour() { m_CustomBits &= ~SiteCustomColour; }

void CAsymmSite::ClearCustomScattering() {
    m_CustomBits &= ~(SiteCustomXRaySFactor | SiteCustomDispersion | SiteCustomNeutronSFactor);
}

void CAsymmSite::SetBondType(char letter) {
    switch (letter) {
        case 'a':
        case 'c':
        case 'd':
        case 'i':
        case 'm':
        case 'v':
        case 'x':
            m_BondType = letter;
            // This also applies to 'x', so choosing 'x' here gives a custom radius of 0 until
            // SetBondRadius supplies one.
            m_CustomBondRadius = 0.0;
            break;
        default: break;
    }
}

void CAsymmSite::SetBondRadius(double radius) {
    // Written directly, since SetBondType would zero the radius.
    m_BondType = 'x';
    m_CustomBondRadius = radius;
}

double CAsymmSite::GetBondRadius(char letter) const {
    // Resolving 0 first lets a site whose own type is 'x' reach the custom radius on the next
    // line.
    if (letter == 0) letter = m_BondType;
    if (letter == 'x') return m_CustomBondRadius;
    return m_Element.GetBondRadius(letter);
}

double CAsymmSite::GetDisplayRadius() const {
    if (m_CustomBits & SiteCustomDisplayRadius) return m_CustomDisplayRadius;
    // With bond type 'x' and a custom bond radius of 1.5, the display radius is 0.9.
    return 0.6 * GetBondRadius(0);
}

std::uint32_t CAsymmSite::GetDisplayColour() const {
    if (m_CustomBits & SiteCustomColour) return m_DisplayColour;
    return static_cast<std::uint32_t>(m_Element.GetDisplayColour());
}

void CAsymmSite::GetXRaySFactor(double coeffs[9]) const {
    if (m_CustomBits & SiteCustomXRaySFactor)
        std::memcpy(coeffs, m_XRaySFactor, sizeof m_XRaySFactor);
    else
        m_Element.GetXRaySFactorCoeffs(coeffs);
}

std::complex<double> CAsymmSite::GetNeutronSFactor() const {
    if (m_CustomBits & SiteCustomNeutronSFactor) return m_NeutronSFactor;
    return m_Element.GetNeutronSFactor();
}

double CAsymmSite::GetMassContribution() const {
    const double mass = m_Element.GetAtomicMass();
    // A negative mass from the element counts as no contribution, so it cannot lower a sum.
    if (mass < 0.0) return 0.0;
    // A mass of 16 with multiplicity 4 and occupancy 0.5 gives 32. The result is 0 while the
    // multiplicity still has its initial value of 0.
    return mass * m_Multiplicity * m_Occupancy;
}

// Copies the raw stored fields, not the values in effect, so a reader needs customBits to know
// which of them override the element.
void CAsymmSite::GetRecord(SiteRecord& record) const {
    record.customBits = m_CustomBits;
    record.label = m_Label;
    record.type = m_Element.GetType();
    record.x = m_X;
    record.y = m_Y;
    record.z = m_Z;
    record.occupancy = m_Occupancy;
    // QzUTypeNone and QzUTypeUaniso both give 0, so the record does not tell them apart.
    record.isotropic = m_Utype == QzUTypeUiso ? 1 : 0;
    record.uiso = m_Uiso;
    std::memcpy(record.uaniso, m_Uaniso, sizeof m_Uaniso);
    std::memcpy(record.xRaySFactor, m_XRaySFactor, sizeof m_XRaySFactor);
    record.dispersionCorrection = m_DispersionCorrection;
    record.neutronSFactor = m_NeutronSFactor;
    record.bondRadius = m_CustomBondRadius;
    record.displayRadius = m_CustomDisplayRadius;
    record.displayColour = m_DisplayColour;
    record.bondType = m_BondType;
}
