// Replication: the component class behind IReplication, a replication volume (a CReplication
// of kerbos/model/replication.h). kerbos/ireplication.h states the interface's conventions.
//
// The object answers IUnknown, IDispatch (served from the IReplication description),
// IReplication, ISupportErrorInfo and the library's own IReplicationAccess (a ModelView keeps
// its volume in one and is told of changes made through IReplication); it can be aggregated and
// counts in the library's module count.
#ifndef KERBOS_COMPONENT_REPLICATIONCLASS_H
#define KERBOS_COMPONENT_REPLICATIONCLASS_H

#include <functional>

#include "kerbos/component/classsupport.h"
#include "kerbos/component/creators.h"
#include "kerbos/component/modelaccess.h"
#include "kerbos/ireplication.h"
#include "platform/com/com.h"

namespace kerbos::component {

class Replication final : public platform::com::ComObject<platform::com::Implements<IReplication, IDispatch>,
                                                          platform::com::Implements<ErrorInfoFor<IReplication>>,
                                                          platform::com::Implements<IReplicationAccess>> {
public:
    explicit Replication(IUnknown* outer);
    ~Replication() override;

    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    // IReplication, in interface order.
    HRESULT SetReplication(double minA, double maxA, double minB, double maxB, double minC, double maxC) override;
    HRESULT SetReplication2(VARIANT ranges) override;
    HRESULT GetReplication(double* minA, double* maxA, double* minB, double* maxB, double* minC, double* maxC) override;
    HRESULT GetReplication2(VARIANT* ranges) override;
    HRESULT InVolume(double x, double y, double z, LONG* inside) override;
    HRESULT InVolume2(VARIANT position, LONG* inside) override;
    HRESULT GetCentre(VARIANT* centre) override;
    HRESULT GetRadius(VARIANT* radius) override;

    // IReplicationAccess.
    CReplication& ReplicationModel() override { return m_Replication; }
    void SetChangeHandler(std::function<void(const CReplication&)> handler) override { m_Handler = std::move(handler); }

private:
    static const platform::com::DispatchMap<Replication>& Map();
    void Changed();

    CReplication m_Replication;
    std::function<void(const CReplication&)> m_Handler;
};

}  // namespace kerbos::component

#endif
