/*
 * Keeps a list of crystal sites and translates each one between a SiteRecord and the loose
 * numbers, strings and arrays of the IAtoms calls. AddAtom builds a record through
 * SiteRecordFromArguments and appends it; GetAtom reads one back by its zero-based position and
 * writes it out in the same array layouts, so a site can be passed from one list to another.
 * Callers using IDispatch reach the same methods through Map, whose argument numbers follow the
 * parameter order in AtomsInterfaceInfo. The two tables and the method signatures therefore have
 * to change together.
 */
#include "kerbos/component/atoms.h"

#include <span>
#include <string>

namespace kerbos::component {
namespace {

// The values of an array argument; none for anything that is not a numeric array.
std::vector<double> Values(const VARIANT& v) {
    std::vector<double> values;
    // A failed read counts as an empty array, whatever it left in the vector, so callers need to
    // test only the size.
    if (FAILED(com::ReadDoubleArray(v, values))) values.clear();
    return values;
}

constexpr ErrorOrigin kErrors{IAtoms::kIid, "IAtoms", "Kerbos.Atoms"};

}  // namespace

const InterfaceInfo& AtomsInterfaceInfo() {
    // Built on the first call and kept from then on, so the returned reference stays valid for
    // Map. A parameter's place in its list is the number the lambdas in Map use to fetch it.
    static const InterfaceInfo info{
        IAtoms::kIid,
        "IAtoms",
        true,
        "IDispatch",
        {
            {1, "GetCount", InvokeKind::Method, {{"count", VT_UI4, ParamDirection::Retval}}},
            {2,
             "GetAtom",
             InvokeKind::Method,
             {{"index", VT_UI4},
              {"uCustom", VT_I4, ParamDirection::Out},
              {"szLabel", VT_BSTR, ParamDirection::Out},
              {"szElement", VT_BSTR, ParamDirection::Out},
              {"Position", VT_VARIANT, ParamDirection::Out},
              {"rOccupancy", VT_R8, ParamDirection::Out},
              {"rDisplacement", VT_VARIANT, ParamDirection::Out},
              {"rSFactor", VT_VARIANT, ParamDirection::Out},
              {"rDispCorr", VT_VARIANT, ParamDirection::Out},
              {"rNSFactor", VT_VARIANT, ParamDirection::Out},
              {"rBondRadius", VT_R8, ParamDirection::Out},
              {"rDisplayRadius", VT_R8, ParamDirection::Out},
              {"colour", VT_UI4, ParamDirection::Out},
              {"cBondType", VT_I2, ParamDirection::Out}}},
            {3,
             "AddAtom",
             InvokeKind::Method,
             {{"uCustom", VT_UI4},
              {"szLabel", VT_BSTR},
              {"szElement", VT_BSTR},
              {"Position", VT_VARIANT},
              {"rOccupancy", VT_R8},
              {"rDisplacement", VT_VARIANT},
              {"rSFactor", VT_VARIANT},
              {"rDispCorr", VT_VARIANT},
              {"rNSFactor", VT_VARIANT},
              {"rBondRadius", VT_R8},
              {"rDisplayRadius", VT_R8},
              {"colour", VT_UI4},
              {"cBondType", VT_I2}}},
            {4, "Empty", InvokeKind::Method, {}},
        }};
    return info;
}

SiteRecord SiteRecordFromArguments(ULONG uCustom, BSTR label, BSTR element, const VARIANT& position, double occupancy,
                                   const VARIANT& displacement, const VARIANT& sFactor, const VARIANT& dispCorr,
                                   const VARIANT& nsFactor, double bondRadius, double displayRadius, ULONG colour,
                                   std::int16_t bondType) {
    SiteRecord record;
    // The bits are kept and only the sign is reinterpreted: 0xFFFFFFFF is stored as -1, and
    // GetAtom hands it out as a LONG.
    record.customBits = static_cast<std::int32_t>(uCustom);
    record.label = com::Utf8FromBstr(label);
    record.type = com::Utf8FromBstr(element);
    // Values after the third are ignored here, whereas the form factor and the two pairs below
    // need their exact count.
    if (const std::vector<double> xyz = Values(position); xyz.size() >= 3) {
        record.x = xyz[0];
        record.y = xyz[1];
        record.z = xyz[2];
    }
    record.occupancy = occupancy;

    const std::vector<double> u = Values(displacement);
    // Set before the switch so that a count it does not handle leaves an isotropic site with zero
    // displacement, not an error.
    record.isotropic = 1;
    record.uiso = 0.0;
    switch (u.size()) {
        case 1: record.uiso = u[0]; break;
        case 6:
        case 7:
        case 8:
            // The first six values are the anisotropic terms in every one of these layouts; a
            // seventh is the isotropic value. Only an eighth can mark the site isotropic, and only
            // when above 0: six or seven values, or an eighth of 0 or -1, make it anisotropic.
            for (int i = 0; i < 6; ++i) record.uaniso[i] = u[static_cast<std::size_t>(i)];
            if (u.size() > 6) record.uiso = u[6];
            record.isotropic = u.size() == 8 && u[7] > 0.0 ? 1 : 0;
            break;
        default: break;
    }

    if (const std::vector<double> f = Values(sFactor); f.size() == 9) {
        for (int i = 0; i < 9; ++i) record.xRaySFactor[i] = f[static_cast<std::size_t>(i)];
    }
    // The pair is the real part, then the imaginary part, the order in which GetAtom splits it
    // again.
    if (const std::vector<double> f = Values(dispCorr); f.size() == 2) record.dispersionCorrection = {f[0], f[1]};
    if (const std::vector<double> b = Values(nsFactor); b.size() == 2) record.neutronSFactor = {b[0], b[1]};
    record.bondRadius = bondRadius;
    record.displayRadius = displayRadius;
    record.displayColour = colour;
    // Only the low byte is kept, so 300 becomes 44. GetAtom widens it through unsigned char, so
    // 200 comes back as 200 even where char is signed.
    record.bondType = static_cast<char>(bondType);
    return record;
}

Atoms::Atoms(IUnknown* outer) : ComObject(outer, &Module()) {}

Atoms::~Atoms() = default;

HRESULT Atoms::GetCount(ULONG* count) {
    // A failure here returns before anything is written through the pointer.
    if (const HRESULT hr = kErrors.Results("GetCount", count); FAILED(hr)) return hr;
    return PutValue(count, static_cast<ULONG>(m_Sites.size()));
}

HRESULT Atoms::GetAtom(ULONG index, LONG* uCustom, BSTR* label, BSTR* element, VARIANT* position, double* occupancy,
                       VARIANT* displacement, VARIANT* sFactor, VARIANT* dispCorr, VARIANT* nsFactor,
                       double* bondRadius, double* displayRadius, ULONG* colour, std::int16_t* bondType) {
    if (const HRESULT hr = kErrors.Results("GetAtom", uCustom, label, element, position, occupancy, displacement,
                                           sFactor, dispCorr, nsFactor, bondRadius, displayRadius, colour, bondType);
        FAILED(hr))
        return hr;
    return kErrors.Guard([&]() -> HRESULT {
        // Valid indexes run from 0 to the count less one, so an empty list refuses every index.
        // The check comes before the element access and before any result is written.
        if (index >= m_Sites.size()) {
            return kErrors.Refuse("Atom index " + std::to_string(index) + " is out of range (" +
                                  std::to_string(m_Sites.size()) + " atoms)");
        }
        const SiteRecord& site = m_Sites[index];
        const double xyz[3] = {site.x, site.y, site.z};
        // All eight values are filled even for an isotropic site. AddAtom then takes its
        // eight-value case and restores the anisotropic terms, the isotropic value and the flag
        // together.
        double u[8];
        for (int i = 0; i < 6; ++i) u[i] = site.uaniso[i];
        u[6] = site.uiso;
        // The sign carries the flag: 1.0 passes the "above 0" test in SiteRecordFromArguments and
        // -1.0 fails it.
        u[7] = site.isotropic ? 1.0 : -1.0;
        const double dispersion[2] = {site.dispersionCorrection.real(), site.dispersionCorrection.imag()};
        const double neutron[2] = {site.neutronSFactor.real(), site.neutronSFactor.imag()};

        *uCustom = site.customBits;
        *label = com::BstrFromUtf8(site.label);
        *element = com::BstrFromUtf8(site.type);
        *position = com::MakeDoubleArray(xyz);
        *occupancy = site.occupancy;
        *displacement = com::MakeDoubleArray(u);
        *sFactor = com::MakeDoubleArray(site.xRaySFactor);
        *dispCorr = com::MakeDoubleArray(dispersion);
        *nsFactor = com::MakeDoubleArray(neutron);
        *bondRadius = site.bondRadius;
        *displayRadius = site.displayRadius;
        *colour = site.displayColour;
        *bondType = static_cast<std::int16_t>(static_cast<unsigned char>(site.bondType));
        return S_OK;
    });
}

HRESULT Atoms::AddAtom(ULONG uCustom, BSTR label, BSTR element, VARIANT position, double occupancy,
                       VARIANT displacement, VARIANT sFactor, VARIANT dispCorr, VARIANT nsFactor, double bondRadius,
                       double displayRadius, ULONG colour, std::int16_t bondType) {
    return kErrors.Guard([&] {
        // The record is complete before the list is touched, so an exception while converting the
        // arguments leaves the existing sites as they were. The new site takes the old count as
        // its index.
        m_Sites.push_back(SiteRecordFromArguments(uCustom, label, element, position, occupancy, displacement, sFactor,
                                                  dispCorr, nsFactor, bondRadius, displayRadius, colour, bondType));
        return S_OK;
    });
}

HRESULT Atoms::Empty() {
    // Indexes start again from 0 with the next AddAtom.
    m_Sites.clear();
    return S_OK;
}

const com::DispatchMap<Atoms>& Atoms::Map() {
    // The id and kind of each entry have to match those in AtomsInterfaceInfo.
    static const com::DispatchMap<Atoms> map(
        AtomsInterfaceInfo(),
        {
            {1, InvokeKind::Method, [](Atoms& self, DispatchArgs& a) { return self.GetCount(a.UI4Out(0)); }},
            {2, InvokeKind::Method,
             [](Atoms& self, DispatchArgs& a) {
                 // Argument 0 is the index and 1 to 13 are results; each accessor has to suit the
                 // declared type, as UI4Out(12) does for the VT_UI4 colour.
                 return self.GetAtom(a.UI4(0), a.I4Out(1), a.BstrOut(2), a.BstrOut(3), a.VariantOut(4), a.R8Out(5),
                                     a.VariantOut(6), a.VariantOut(7), a.VariantOut(8), a.VariantOut(9), a.R8Out(10),
                                     a.R8Out(11), a.UI4Out(12), a.I2Out(13));
             }},
            {3, InvokeKind::Method,
             [](Atoms& self, DispatchArgs& a) {
                 // With no index in front, each field sits one place earlier than in GetAtom: the
                 // position is argument 3 here and 4 there.
                 return self.AddAtom(a.UI4(0), a.Bstr(1), a.Bstr(2), a.Variant(3), a.R8(4), a.Variant(5), a.Variant(6),
                                     a.Variant(7), a.Variant(8), a.R8(9), a.R8(10), a.UI4(11), a.I2(12));
             }},
            {4, InvokeKind::Method, [](Atoms& self, DispatchArgs&) { return self.Empty(); }},
        });
    return map;
}

HRESULT CreateAtoms(IUnknown* outer, REFIID iid, void** object) { return com::CreateObject<Atoms>(outer, iid, object); }

}  // namespace kerbos::component
