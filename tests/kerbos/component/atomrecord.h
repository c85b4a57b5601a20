// One record of an atoms collection as IAtoms::GetAtom hands it out, every output in its own
// storage: for the tests of the collection, of the CIF format that fills one, and for the other
// maker's format that reads one.
#ifndef TESTS_KERBOS_COMPONENT_ATOMRECORD_H
#define TESTS_KERBOS_COMPONENT_ATOMRECORD_H

#include <cstdint>

#include "kerbos/ifileformat.h"
#include "platform/com/com.h"

struct AtomRecord {
    LONG custom = 0;
    platform::com::Bstr label, element;
    platform::com::Variant position, displacement, sFactor, dispCorr, nsFactor;
    double occupancy = 0, bondRadius = 0, displayRadius = 0;
    ULONG colour = 0;
    std::int16_t bondType = 0;

    // Reads record `index` of `atoms` into this (a fresh) record; GetAtom's result.
    HRESULT Read(IAtoms& atoms, ULONG index) {
        return atoms.GetAtom(index, &custom, label.Receive(), element.Receive(), position.Receive(), &occupancy,
                             displacement.Receive(), sFactor.Receive(), dispCorr.Receive(), nsFactor.Receive(),
                             &bondRadius, &displayRadius, &colour, &bondType);
    }
};

#endif
