// IReplication: a replication volume, a box in fractional coordinates with one range per cell
// axis (class Replication, ProgID "Kerbos.Replication").
//
// Conventions:
//  - Dual interface derived from IDispatch; entries in exactly the order declared here, the
//    number before each member its dispatch identifier. Never reorder or insert.
//  - Ranges in the order min_a, max_a, min_b, max_b, min_c, max_c; a range given the wrong way
//    round is stored swapped. All 0..1 at creation.
//  - A coordinate is inside when min - 1e-8 <= value <= max + 1e-8.
//  - SetReplication2 needs 6 values (E_INVALIDARG otherwise, nothing changed); InVolume2 with
//    fewer than 3 values answers 0.
#ifndef KERBOS_IREPLICATION_H
#define KERBOS_IREPLICATION_H

#include "kerbos/ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

struct IReplication : IDispatch {
    static constexpr IID kIid = IID_IReplication;

    // 1-4.
    virtual HRESULT SetReplication(double minA, double maxA, double minB, double maxB, double minC, double maxC) = 0;
    virtual HRESULT SetReplication2(VARIANT ranges) = 0;
    virtual HRESULT GetReplication(double* minA, double* maxA, double* minB, double* maxB, double* minC,
                                   double* maxC) = 0;
    virtual HRESULT GetReplication2(VARIANT* ranges) = 0;
    // 5-6.
    virtual HRESULT InVolume(double x, double y, double z, LONG* inside) = 0;
    virtual HRESULT InVolume2(VARIANT position, LONG* inside) = 0;
    // 7-8. The three range midpoints; the three half-widths.
    virtual HRESULT GetCentre(VARIANT* centre) = 0;
    virtual HRESULT GetRadius(VARIANT* radius) = 0;

protected:
    ~IReplication() = default;
};

#endif
