// IModelView: a view of a structure model (class ModelView, ProgID "Kerbos.ModelView"): the
// model's atoms and bonds repeated over a replication volume of whole cells, the drawing
// options, the VRML scene; and _IModelViewEvents, the events it raises.
//
// Conventions:
//  - Dual interface derived from IDispatch; entries in exactly the order declared here, the
//    number before each member its dispatch identifier (get and put share one). Never reorder.
//  - Colours 0x00BBGGRR; lengths in Angstrom; replication ranges in cells, min_a, max_a,
//    min_b, max_b, min_c, max_c.
//  - The object also answers IModelAtoms and IModelBonds (the replicated atoms and bonds),
//    IReplication (its replication volume; setting it there replicates anew as SetReplication
//    does) and ICrystalModel (the connected model, while connected).
//  - ViewChanged(view, mask) after a change, mask of ViewChangeMask (kerbos/enums.h); a
//    setter that leaves its value as it was raises nothing. SuspendEvents non-zero holds
//    events back, the masks collecting until it is set to 0.
#ifndef KERBOS_IMODELVIEW_H
#define KERBOS_IMODELVIEW_H

#include "kerbos/ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

// Dispatch identifier of _IModelViewEvents::ViewChanged(IUnknown* view, LONG mask).
inline constexpr DISPID DISPID_MODELVIEW_CHANGED = 1;

struct IModelView : IDispatch {
    static constexpr IID kIid = IID_IModelView;

    // 1. E_POINTER for no object, CONNECT_E_CANNOTCONNECT when connected already, E_INVALIDARG
    //    for an object that is not a CrystalModel of this library.
    virtual HRESULT ConnectToModel(IUnknown* model) = 0;
    // 2. E_POINTER when not connected.
    virtual HRESULT DisconnectFromModel() = 0;
    // 3. Writes the scene (through a temporary file renamed into place). An empty path asks the
    //    person for one ("Save to VRML"); cancelling succeeds with nothing written. A file that
    //    cannot be written fails (E_FAIL) with a message naming the path and the cause.
    virtual HRESULT ExportVRML(BSTR path, LONG interactive) = 0;
    // 4.
    virtual HRESULT get_SuspendEvents(LONG* value) = 0;
    virtual HRESULT put_SuspendEvents(LONG value) = 0;
    // 5.
    virtual HRESULT get_Title(BSTR* value) = 0;
    virtual HRESULT put_Title(BSTR value) = 0;
    // 6.
    virtual HRESULT get_BackgroundColour(LONG* value) = 0;
    virtual HRESULT put_BackgroundColour(LONG value) = 0;
    // 7. "Drawing Properties"; 1 for OK, 0 otherwise. E_NOINTERFACE when not connected.
    virtual HRESULT DoPropertyDialog(LONG* result) = 0;
    // 8.
    virtual HRESULT get_BondColour(LONG* value) = 0;
    virtual HRESULT put_BondColour(LONG value) = 0;
    // 9.
    virtual HRESULT get_SelectedBondColour(LONG* value) = 0;
    virtual HRESULT put_SelectedBondColour(LONG value) = 0;
    // 10. Any non-zero value is 1.
    virtual HRESULT get_DrawCell(LONG* value) = 0;
    virtual HRESULT put_DrawCell(LONG value) = 0;
    // 11. Kept and saved with the defaults; raises nothing.
    virtual HRESULT get_bondRadius(double* value) = 0;
    virtual HRESULT put_bondRadius(double value) = 0;
    // 12-13. Setting replicates the atoms and bonds anew when connected.
    virtual HRESULT SetReplication(double a1, double a2, double b1, double b2, double c1, double c2) = 0;
    virtual HRESULT GetReplication(double* a1, double* a2, double* b1, double* b2, double* c1, double* c2) = 0;

protected:
    ~IModelView() = default;
};

#endif
