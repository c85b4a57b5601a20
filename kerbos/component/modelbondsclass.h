// ModelBonds: the component class behind IModelBonds, an ordered list of model bonds with the
// metric that turns their orthogonal points into fractional ones. kerbos/imodelbonds.h states
// the interface's conventions.
//
// The object answers IUnknown, IDispatch (served from the IModelBonds description),
// IModelBonds, ISupportErrorInfo and the library's own IModelBondsAccess; it can be aggregated
// and counts in the library's module count. A COM error while a bond is copied in is shown in
// a warning box titled "ModelBonds::AddBond".
#ifndef KERBOS_COMPONENT_MODELBONDSCLASS_H
#define KERBOS_COMPONENT_MODELBONDSCLASS_H

#include <vector>

#include "kerbos/component/classsupport.h"
#include "kerbos/component/creators.h"
#include "kerbos/component/modelaccess.h"
#include "kerbos/component/modelcollection.h"
#include "kerbos/imodelbonds.h"
#include "platform/com/com.h"

namespace kerbos::component {

class ModelBonds final : public platform::com::ComObject<platform::com::Implements<IModelBonds, IDispatch>,
                                                         platform::com::Implements<ErrorInfoFor<IModelBonds>>,
                                                         platform::com::Implements<IModelBondsAccess>> {
public:
    explicit ModelBonds(IUnknown* outer);
    ~ModelBonds() override;

    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    // IModelBonds, in interface order.
    HRESULT get_Metric(VARIANT* metric) override;
    HRESULT put_Metric(VARIANT metric) override;
    HRESULT Clear() override;
    HRESULT AddBond(IUnknown* bond) override;
    HRESULT FillBond(LONG index, IUnknown* bond) override;
    HRESULT GetBond(LONG index, IUnknown** bond) override;
    HRESULT GetNBonds(LONG* count) override;
    HRESULT BondInReplicationVolume(IUnknown* bond, IUnknown* replication, LONG* inside) override;
    HRESULT SetSize(LONG newSize) override;

    // IModelBondsAccess.
    std::vector<modelBond>& BondList() override { return m_Bonds.Items(); }
    matrix& MetricMatrix() override { return m_Bonds.Metric(); }

private:
    static const platform::com::DispatchMap<ModelBonds>& Map();

    ModelCollection<modelBond, IModelBond> m_Bonds;
};

}  // namespace kerbos::component

#endif
