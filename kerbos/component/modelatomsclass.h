// ModelAtoms: the component class behind IModelAtoms, an ordered list of model atoms with the
// metric that turns their orthogonal positions into fractional ones. kerbos/imodelatoms.h
// states the interface's conventions.
//
// The object answers IUnknown, IDispatch (served from the IModelAtoms description),
// IModelAtoms, ISupportErrorInfo and the library's own IModelAtomsAccess; it can be aggregated
// and counts in the library's module count. A COM error while an atom is copied in is shown in
// a warning box titled "ModelAtoms::AddAtom".
#ifndef KERBOS_COMPONENT_MODELATOMSCLASS_H
#define KERBOS_COMPONENT_MODELATOMSCLASS_H

#include <vector>

#include "kerbos/component/classsupport.h"
#include "kerbos/component/creators.h"
#include "kerbos/component/modelaccess.h"
#include "kerbos/component/modelcollection.h"
#include "kerbos/imodelatoms.h"
#include "platform/com/com.h"

namespace kerbos::component {

class ModelAtoms final : public platform::com::ComObject<platform::com::Implements<IModelAtoms, IDispatch>,
                                                         platform::com::Implements<ErrorInfoFor<IModelAtoms>>,
                                                         platform::com::Implements<IModelAtomsAccess>> {
public:
    explicit ModelAtoms(IUnknown* outer);
    ~ModelAtoms() override;

    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    // IModelAtoms, in interface order.
    HRESULT GetNAtoms(LONG* count) override;
    HRESULT Clear() override;
    HRESULT AddAtom(IUnknown* atom) override;
    HRESULT GetAtom(LONG index, IUnknown** atom) override;
    HRESULT get_Metric(VARIANT* metric) override;
    HRESULT put_Metric(VARIANT metric) override;
    HRESULT AtomInReplicationVolume(IUnknown* atom, IUnknown* replication, LONG* inside) override;
    HRESULT FillAtom(LONG index, IUnknown* atom) override;

    // IModelAtomsAccess.
    std::vector<modelAtom>& AtomList() override { return m_Atoms.Items(); }
    matrix& MetricMatrix() override { return m_Atoms.Metric(); }

private:
    static const platform::com::DispatchMap<ModelAtoms>& Map();

    ModelCollection<modelAtom, IModelAtom> m_Atoms;
};

}  // namespace kerbos::component

#endif
