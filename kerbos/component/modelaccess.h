// How the library's own model classes reach each other's values behind the IUnknown they are
// given (a CrystalModel fills its collections, a ModelView follows a CrystalModel and keeps its
// Replication object in step).
//
// These interfaces are private to the library: they are not in the type library and are
// answered only by the classes named beside them.
#ifndef KERBOS_COMPONENT_MODELACCESS_H
#define KERBOS_COMPONENT_MODELACCESS_H

#include <functional>
#include <vector>

#include "kerbos/model/modeltypes.h"
#include "kerbos/model/replication.h"
#include "kerbos/model/structuremodel.h"
#include "platform/com/com.h"

namespace kerbos::component {

// ModelAtoms: the atoms and the metric (orthogonal to fractional).
struct IModelAtomsAccess : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{3E7A21C4-95D0-4B8E-A6F1-2C5D08B7E913}");
    virtual std::vector<modelAtom>& AtomList() = 0;
    virtual matrix& MetricMatrix() = 0;

protected:
    ~IModelAtomsAccess() = default;
};

// ModelBonds: the bonds and the metric.
struct IModelBondsAccess : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{8B14F6D2-0C3A-4E97-B5D8-61A2F49C0E27}");
    virtual std::vector<modelBond>& BondList() = 0;
    virtual matrix& MetricMatrix() = 0;

protected:
    ~IModelBondsAccess() = default;
};

// Replication: the volume, and a handler told after every change made through IReplication.
struct IReplicationAccess : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{C6D93A08-47E1-4F2B-9A3C-D5E80B16F274}");
    virtual CReplication& ReplicationModel() = 0;
    virtual void SetChangeHandler(std::function<void(const CReplication&)> handler) = 0;

protected:
    ~IReplicationAccess() = default;
};

// CrystalModel: the structure model, owned by the object and alive as long as it is.
struct IStructureModelAccess : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{1F5E8C37-B2A9-4D06-8E4F-7A93C1D2B658}");
    virtual const CStructureModel& StructureModel() const = 0;

protected:
    ~IStructureModelAccess() = default;
};

}  // namespace kerbos::component

#endif
