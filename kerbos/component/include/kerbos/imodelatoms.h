// IModelAtoms: an ordered collection of model atoms (class ModelAtoms, ProgID
// "Kerbos.ModelAtoms") with a metric.
//
// Conventions:
//  - Dual interface derived from IDispatch; entries in exactly the order declared here, the
//    number before each member its dispatch identifier. Never reorder or insert.
//  - Indices 0-based; an index outside 0..count-1 fails with E_INVALIDARG and an error object.
//  - The metric is 9 values, row-major: the matrix that turns orthogonal positions (Angstrom)
//    into fractional ones; the identity at creation. Putting fewer than 9 values fails.
//  - Atoms travel as IUnknown of IModelAtom objects; the collection keeps copies of their
//    values, never the objects.
#ifndef KERBOS_IMODELATOMS_H
#define KERBOS_IMODELATOMS_H

#include "kerbos/ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

struct IModelAtoms : IDispatch {
    static constexpr IID kIid = IID_IModelAtoms;

    // 1-2.
    virtual HRESULT GetNAtoms(LONG* count) = 0;
    virtual HRESULT Clear() = 0;
    // 3. Appends a copy of the atom's values.
    virtual HRESULT AddAtom(IUnknown* atom) = 0;
    // 4. A new ModelAtom with the values of atom index.
    virtual HRESULT GetAtom(LONG index, IUnknown** atom) = 0;
    // 5.
    virtual HRESULT get_Metric(VARIANT* metric) = 0;
    virtual HRESULT put_Metric(VARIANT metric) = 0;
    // 6. 1 when metric x position lies in the replication volume (an IReplication object).
    virtual HRESULT AtomInReplicationVolume(IUnknown* atom, IUnknown* replication, LONG* inside) = 0;
    // 7. Writes the values of atom index into an existing ModelAtom.
    virtual HRESULT FillAtom(LONG index, IUnknown* atom) = 0;

protected:
    ~IModelAtoms() = default;
};

#endif
