// ModelView: the component class behind IModelView, a view of a CrystalModel object (a
// CModelView of kerbos/model/modelview.h). kerbos/imodelview.h states the interface's
// conventions.
//
// A connected CrystalModel object is held, and its _ICrystalModelEvents followed (every
// ModelChanged mask updates the view), until DisconnectFromModel or the object's end. After
// every change of the view its atom and bond collections (ModelAtoms and ModelBonds objects,
// owned) take the replicated atoms and bonds and the view's metric, and then
// ViewChanged(self, mask) is raised through the _IModelViewEvents connection point.
//
// The object answers IUnknown, IDispatch (served from the IModelView description),
// IModelView, IConnectionPointContainer and ISupportErrorInfo; queries for IModelAtoms,
// IModelBonds and IReplication are answered with its collections and its Replication object,
// ICrystalModel with the connected model. It can be aggregated and counts in the library's
// module count. The dialog and the file chooser come from kerbos::GetModelHooks().
#ifndef KERBOS_COMPONENT_MODELVIEWCLASS_H
#define KERBOS_COMPONENT_MODELVIEWCLASS_H

#include <cstdint>

#include "kerbos/component/classsupport.h"
#include "kerbos/component/creators.h"
#include "kerbos/component/eventsink.h"
#include "kerbos/component/modelaccess.h"
#include "kerbos/icrystalmodel.h"
#include "kerbos/imodelview.h"
#include "kerbos/model/modelview.h"
#include "platform/com/com.h"

namespace kerbos::component {

class ModelView final : public platform::com::ComObject<platform::com::Implements<IModelView, IDispatch>,
                                                        platform::com::Implements<ConnectionPoints>,
                                                        platform::com::Implements<ErrorInfoFor<IModelView>>> {
public:
    explicit ModelView(IUnknown* outer);
    ~ModelView() override;

    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    // IModelView, in interface order.
    HRESULT ConnectToModel(IUnknown* model) override;
    HRESULT DisconnectFromModel() override;
    HRESULT ExportVRML(BSTR path, LONG interactive) override;
    HRESULT get_SuspendEvents(LONG* value) override;
    HRESULT put_SuspendEvents(LONG value) override;
    HRESULT get_Title(BSTR* value) override;
    HRESULT put_Title(BSTR value) override;
    HRESULT get_BackgroundColour(LONG* value) override;
    HRESULT put_BackgroundColour(LONG value) override;
    HRESULT DoPropertyDialog(LONG* result) override;
    HRESULT get_BondColour(LONG* value) override;
    HRESULT put_BondColour(LONG value) override;
    HRESULT get_SelectedBondColour(LONG* value) override;
    HRESULT put_SelectedBondColour(LONG value) override;
    HRESULT get_DrawCell(LONG* value) override;
    HRESULT put_DrawCell(LONG value) override;
    HRESULT get_bondRadius(double* value) override;
    HRESULT put_bondRadius(double value) override;
    HRESULT SetReplication(double a1, double a2, double b1, double b2, double c1, double c2) override;
    HRESULT GetReplication(double* a1, double* a2, double* b1, double* b2, double* c1, double* c2) override;

    const CModelView& View() const { return m_View; }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override;

private:
    static const platform::com::DispatchMap<ModelView>& Map();

    void OnModelEvent(DISPID id, const EventArguments& arguments);
    // The collections take the view's values; then ViewChanged(bits and the forced ones).
    void OnViewChanged(std::uint32_t bits);
    void SyncCollections();
    // Sets the view's volume (replicating anew when connected) and the Replication object's.
    void ApplyReplication(const CReplication& replication);
    // Takes the fields of an edited copy over as the Drawing Properties dialog's OK does.
    void ApplyEdited(const CModelView& edited);

    CModelView m_View;
    platform::com::ComPtr<IModelAtomsAccess> m_Atoms;
    platform::com::ComPtr<IModelBondsAccess> m_Bonds;
    platform::com::ComPtr<IReplicationAccess> m_Replication;
    platform::com::ComPtr<ICrystalModel> m_Model;
    EventConnection m_ModelEvents;
    platform::com::ConnectionPoint* m_Events = nullptr;
    // Bits the view itself does not report (the Drawing Properties' OK reports 16 in any case),
    // raised with the next ViewChanged.
    std::uint32_t m_Forced = 0;
};

}  // namespace kerbos::component

#endif
