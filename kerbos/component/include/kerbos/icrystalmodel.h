// ICrystalModel: the structure model of a crystal (class CrystalModel, ProgID
// "Kerbos.CrystalModel"), and _ICrystalModelEvents, the events it raises.
//
// Conventions:
//  - Dual interface derived from IDispatch; entries in exactly the order declared here, the
//    number before each member its dispatch identifier (get and put share one). Never reorder.
//  - The model follows a Crystal object (ConnectToCrystal, given as IUnknown) through its
//    CrystalChanged events: the unit-cell atoms in orthogonal coordinates (Angstrom), the bonds
//    between them, the cell's edge vectors and corners.
//  - Vectors are 3-value variants of VT_R8; GetUnitCellVertices gives 24 values, the corners
//    0, a, b, c, a+c, a+b, a+b+c, b+c.
//  - The object also answers IModelAtoms and IModelBonds (its atom and bond collections),
//    ICell (a Cell object holding a copy of the model's cell) and ICrystal (the connected
//    crystal, while connected).
//  - ModelChanged(model, mask) after a change, mask of ModelChangeMask (kerbos/enums.h);
//    SuspendEvents non-zero holds events back, the masks collecting until it is set to 0.
#ifndef KERBOS_ICRYSTALMODEL_H
#define KERBOS_ICRYSTALMODEL_H

#include "kerbos/ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

// Dispatch identifier of _ICrystalModelEvents::ModelChanged(IUnknown* model, LONG mask).
inline constexpr DISPID DISPID_CRYSTALMODEL_CHANGED = 1;

struct ICrystalModel : IDispatch {
    static constexpr IID kIid = IID_ICrystalModel;

    // 1. Fails (E_INVALIDARG) for an object that is not a crystal of this library and when
    //    connected already (CONNECT_E_CANNOTCONNECT).
    virtual HRESULT ConnectToCrystal(IUnknown* crystal) = 0;
    // 2. E_NOINTERFACE when not connected.
    virtual HRESULT DisconnectFromCrystal() = 0;
    // 3.
    virtual HRESULT get_SuspendEvents(LONG* value) = 0;
    virtual HRESULT put_SuspendEvents(LONG value) = 0;
    // 4. 1.05 at creation; only values >= 0 are taken (E_INVALIDARG otherwise). When connected
    //    the atoms and bonds are made anew.
    virtual HRESULT get_BondTolerance(double* value) = 0;
    virtual HRESULT put_BondTolerance(double value) = 0;
    // 5. A fractional vector in orthogonal coordinates.
    virtual HRESULT GetReplicationVector(VARIANT replication, VARIANT* vector) = 0;
    // 6.
    virtual HRESULT get_Title(BSTR* value) = 0;
    virtual HRESULT put_Title(BSTR value) = 0;
    // 7-9. The cell's edge vectors.
    virtual HRESULT Get_a(VARIANT* a) = 0;
    virtual HRESULT Get_b(VARIANT* b) = 0;
    virtual HRESULT Get_c(VARIANT* c) = 0;
    // 10.
    virtual HRESULT GetUnitCellVertices(VARIANT* vertices) = 0;
    // 11. "Bonding Properties"; 1 for OK, 0 otherwise (0 with a message when the dialogs are
    //     not available).
    virtual HRESULT ShowBondTolDlg(LONG* result) = 0;

protected:
    ~ICrystalModel() = default;
};

#endif
