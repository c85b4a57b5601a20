// Atoms: the component class behind IAtoms, a list of crystal sites in the field order of the
// crystal's SiteRecord. File formats hand their sites to the crystal in one and receive the
// crystal's sites in one (kerbos/ifileformat.h states the array rules).
//
// The object can be aggregated, answers IUnknown, IDispatch (served from the IAtoms
// description, dispatch ids 1..4), IAtoms and ISupportErrorInfo (S_OK for IAtoms), and counts in
// the library's module count while it lives.
#ifndef KERBOS_COMPONENT_ATOMS_H
#define KERBOS_COMPONENT_ATOMS_H

#include <cstdint>
#include <vector>

#include "kerbos/component/classsupport.h"
#include "kerbos/component/creators.h"
#include "kerbos/ifileformat.h"
#include "kerbos/structure/crystal.h"
#include "platform/com/com.h"

namespace kerbos::component {

// The description of IAtoms (dispatch ids 1..4 in interface order).
const platform::com::InterfaceInfo& AtomsInterfaceInfo();

// A site record from the arguments of IAtoms::AddAtom, by the array rules of IAtoms: position
// 0, 0, 0 unless it has at least three values; displacement by its count (1, 6, 7, 8; anything
// else isotropic with zeros); form factor zeros unless nine values; dispersion correction and
// neutron scattering length zeros unless two values.
SiteRecord SiteRecordFromArguments(ULONG uCustom, BSTR label, BSTR element, const VARIANT& position, double occupancy,
                                   const VARIANT& displacement, const VARIANT& sFactor, const VARIANT& dispCorr,
                                   const VARIANT& nsFactor, double bondRadius, double displayRadius, ULONG colour,
                                   std::int16_t bondType);

class Atoms final : public platform::com::ComObject<platform::com::Implements<IAtoms, IDispatch>,
                                                    platform::com::Implements<ErrorInfoFor<IAtoms>>> {
public:
    explicit Atoms(IUnknown* outer);
    ~Atoms() override;

    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    HRESULT GetCount(ULONG* count) override;
    HRESULT GetAtom(ULONG index, LONG* uCustom, BSTR* label, BSTR* element, VARIANT* position, double* occupancy,
                    VARIANT* displacement, VARIANT* sFactor, VARIANT* dispCorr, VARIANT* nsFactor, double* bondRadius,
                    double* displayRadius, ULONG* colour, std::int16_t* bondType) override;
    HRESULT AddAtom(ULONG uCustom, BSTR label, BSTR element, VARIANT position, double occupancy, VARIANT displacement,
                    VARIANT sFactor, VARIANT dispCorr, VARIANT nsFactor, double bondRadius, double displayRadius,
                    ULONG colour, std::int16_t bondType) override;
    HRESULT Empty() override;

private:
    static const platform::com::DispatchMap<Atoms>& Map();

    std::vector<SiteRecord> m_Sites;
};

}  // namespace kerbos::component

#endif
