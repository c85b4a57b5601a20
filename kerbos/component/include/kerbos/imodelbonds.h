// IModelBonds: an ordered collection of model bonds (class ModelBonds, ProgID
// "Kerbos.ModelBonds") with a metric.
//
// Conventions:
//  - Dual interface derived from IDispatch; entries in exactly the order declared here, the
//    number before each member its dispatch identifier. Never reorder or insert.
//  - Indices 0-based; an index outside 0..count-1 fails with E_INVALIDARG and an error object.
//  - The metric: 9 values, row-major, orthogonal to fractional; the identity at creation.
//  - Bonds travel as IUnknown of IModelBond objects; the collection keeps copies.
#ifndef KERBOS_IMODELBONDS_H
#define KERBOS_IMODELBONDS_H

#include "kerbos/ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

struct IModelBonds : IDispatch {
    static constexpr IID kIid = IID_IModelBonds;

    // 1.
    virtual HRESULT get_Metric(VARIANT* metric) = 0;
    virtual HRESULT put_Metric(VARIANT metric) = 0;
    // 2-3. AddBond appends a copy of the bond.
    virtual HRESULT Clear() = 0;
    virtual HRESULT AddBond(IUnknown* bond) = 0;
    // 4. Writes bond index into an existing ModelBond.
    virtual HRESULT FillBond(LONG index, IUnknown* bond) = 0;
    // 5. A new ModelBond with the values of bond index.
    virtual HRESULT GetBond(LONG index, IUnknown** bond) = 0;
    // 6.
    virtual HRESULT GetNBonds(LONG* count) = 0;
    // 7. 1 when both points, made fractional by the metric, lie in the replication volume.
    virtual HRESULT BondInReplicationVolume(IUnknown* bond, IUnknown* replication, LONG* inside) = 0;
    // 8. Reserves room for n bonds (n >= 0).
    virtual HRESULT SetSize(LONG newSize) = 0;

protected:
    ~IModelBonds() = default;
};

#endif
