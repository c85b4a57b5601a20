// CrystalModel: the component class behind ICrystalModel, the structure model of a crystal
// object (a CStructureModel of kerbos/model/structuremodel.h). kerbos/icrystalmodel.h states
// the interface's conventions.
//
// A connected crystal object is held, and its _ICrystalEvents followed (every CrystalChanged
// mask updates the model), until DisconnectFromCrystal or the object's end. After every change
// of the model its atom and bond collections (ModelAtoms and ModelBonds objects, owned) are
// brought up to date, and then ModelChanged(self, mask) is raised through the
// _ICrystalModelEvents connection point.
//
// The object answers IUnknown, IDispatch (served from the ICrystalModel description),
// ICrystalModel, IConnectionPointContainer, ISupportErrorInfo and the library's own
// IStructureModelAccess; queries for IModelAtoms and IModelBonds are answered with its
// collections, ICell with a Cell object that holds a copy of the model's cell (refreshed when
// the model's cell changes; changing it does not change the model), ICrystal with the connected
// crystal. It can be aggregated and counts in the library's module count.
#ifndef KERBOS_COMPONENT_CRYSTALMODELCLASS_H
#define KERBOS_COMPONENT_CRYSTALMODELCLASS_H

#include <cstdint>

#include "kerbos/component/cellaccess.h"
#include "kerbos/component/classsupport.h"
#include "kerbos/component/creators.h"
#include "kerbos/component/crystalaccess.h"
#include "kerbos/component/eventsink.h"
#include "kerbos/component/modelaccess.h"
#include "kerbos/icell.h"
#include "kerbos/icrystalmodel.h"
#include "kerbos/imodelatoms.h"
#include "kerbos/imodelbonds.h"
#include "kerbos/model/structuremodel.h"
#include "platform/com/com.h"

namespace kerbos::component {

class CrystalModel final
    : public platform::com::ComObject<
          platform::com::Implements<ICrystalModel, IDispatch>, platform::com::Implements<ConnectionPoints>,
          platform::com::Implements<ErrorInfoFor<ICrystalModel>>, platform::com::Implements<IStructureModelAccess>> {
public:
    explicit CrystalModel(IUnknown* outer);
    ~CrystalModel() override;

    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    // ICrystalModel, in interface order.
    HRESULT ConnectToCrystal(IUnknown* crystal) override;
    HRESULT DisconnectFromCrystal() override;
    HRESULT get_SuspendEvents(LONG* value) override;
    HRESULT put_SuspendEvents(LONG value) override;
    HRESULT get_BondTolerance(double* value) override;
    HRESULT put_BondTolerance(double value) override;
    HRESULT GetReplicationVector(VARIANT replication, VARIANT* vector) override;
    HRESULT get_Title(BSTR* value) override;
    HRESULT put_Title(BSTR value) override;
    HRESULT Get_a(VARIANT* a) override;
    HRESULT Get_b(VARIANT* b) override;
    HRESULT Get_c(VARIANT* c) override;
    HRESULT GetUnitCellVertices(VARIANT* vertices) override;
    HRESULT ShowBondTolDlg(LONG* result) override;

    // IStructureModelAccess.
    const CStructureModel& StructureModel() const override { return m_Model; }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override;

private:
    static const platform::com::DispatchMap<CrystalModel>& Map();

    void OnCrystalEvent(DISPID id, const EventArguments& arguments);
    // The collections and the cell object take the model's values; then ModelChanged(bits).
    void OnModelChanged(std::uint32_t bits);
    void SyncCollections();
    void Disconnect();

    CStructureModel m_Model;
    platform::com::ComPtr<IModelAtomsAccess> m_Atoms;
    platform::com::ComPtr<IModelBondsAccess> m_Bonds;
    platform::com::ComPtr<ICellModelAccess> m_Cell;
    platform::com::ComPtr<ICrystalModelAccess> m_CrystalAccess;
    platform::com::ComPtr<IUnknown> m_Crystal;
    EventConnection m_CrystalEvents;
    platform::com::ConnectionPoint* m_Events = nullptr;
};

}  // namespace kerbos::component

#endif
