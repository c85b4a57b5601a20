// The file-format interfaces: IFileFormat, which every format component implements and through
// which the crystal's import and export reach it; ICIFFormat, the default interface of the
// library's CIF format (class CIFFormat); and IAtoms, the collection of sites that crosses
// IFileFormat (class Atoms, ProgID "Kerbos.Atoms").
//
// Conventions:
//  - Dual interfaces derived from IDispatch; callers bind by vtable slot, so the declaration
//    order is the contract. The methods follow the seven IUnknown/IDispatch entries; their
//    dispatch identifiers run 1.. in the same order.
//  - Text in: a BSTR owned by the caller (null is the empty text). Text out: a new BSTR for the
//    caller to free. Variants in are owned by the caller; variants out belong to the caller.
//  - Arrays are one-dimensional SAFEARRAYs of doubles (any numeric element type is read) in a
//    VARIANT. The cell: a, b, c in Angstrom, alpha, beta, gamma in radians.
//  - ok results: 1 success, 0 failure. A method returns a failure HRESULT only for a fault of
//    the call itself (a bad argument, no memory); it then leaves an error object describing it
//    (the classes answer ISupportErrorInfo for their interfaces).
//
// Site fields of IAtoms, in the order of the crystal's site record:
//  - uCustom: custom bits (0x01 colour, 0x02 X-ray form factor, 0x04 dispersion, 0x08 neutron
//    scattering length, 0x10 the record carries a bond radius, 0x20 display radius);
//  - label, element (type text);
//  - Position: x, y, z fractional. AddAtom stores fewer than three values as 0, 0, 0;
//  - occupancy;
//  - rDisplacement: U11, U22, U33, U12, U13, U23, Uiso (Angstrom^2), isotropic flag (+1
//    isotropic, -1 anisotropic). GetAtom always gives these eight values. AddAtom also takes
//    1 value (isotropic, Uiso = value), 6 (anisotropic, the six U, Uiso 0), 7 (anisotropic, six
//    U, Uiso = seventh) or 8 (isotropic when the eighth is > 0); any other count, or no array,
//    is isotropic with every value 0;
//  - rSFactor: nine X-ray form-factor coefficients a1, b1, ..., a4, b4, c (zeros unless nine);
//  - rDispCorr: dispersion correction f', f''; rNSFactor: neutron scattering length, real and
//    imaginary, in fm (zeros unless exactly two values);
//  - bond radius, display radius (Angstrom), colour 0x00BBGGRR, bond-type letter (0: none).
#ifndef KERBOS_IFILEFORMAT_H
#define KERBOS_IFILEFORMAT_H

#include <cstdint>

#include "kerbos/ids.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

struct IFileFormat : IDispatch {
    static constexpr IID kIid = IID_IFileFormat;

    // 1. Reads the file at path. ok 0: nothing was read (the format has told the user why) and
    // the other results are empty. atoms: an IAtoms collection of the sites in loading order.
    virtual HRESULT ImportFile(BSTR path, BSTR* title, BSTR* formula, BSTR* comments, LONG* z, BSTR* hallSymbol,
                               VARIANT* cell, IDispatch** atoms, LONG* ok) = 0;
    // 2. Writes the structure to path; atoms is an IAtoms collection (null: no sites).
    virtual HRESULT ExportFile(BSTR path, BSTR title, BSTR formula, BSTR comments, LONG z, BSTR hallSymbol,
                               VARIANT cell, IUnknown* atoms, LONG* ok) = 0;

protected:
    ~IFileFormat() = default;
};

// The default interface of the CIF format: IFileFormat under its own identifier, adding nothing.
// The CIF format answers both identifiers with the same pointer.
struct ICIFFormat : IFileFormat {
    static constexpr IID kIid = IID_ICIFFormat;

protected:
    ~ICIFFormat() = default;
};

struct IAtoms : IDispatch {
    static constexpr IID kIid = IID_IAtoms;

    // 1.
    virtual HRESULT GetCount(ULONG* count) = 0;
    // 2. index 0..count-1 (E_INVALIDARG otherwise).
    virtual HRESULT GetAtom(ULONG index, LONG* uCustom, BSTR* label, BSTR* element, VARIANT* position,
                            double* occupancy, VARIANT* displacement, VARIANT* sFactor, VARIANT* dispCorr,
                            VARIANT* nsFactor, double* bondRadius, double* displayRadius, ULONG* colour,
                            std::int16_t* bondType) = 0;
    // 3. Appends a site (the array rules above).
    virtual HRESULT AddAtom(ULONG uCustom, BSTR label, BSTR element, VARIANT position, double occupancy,
                            VARIANT displacement, VARIANT sFactor, VARIANT dispCorr, VARIANT nsFactor,
                            double bondRadius, double displayRadius, ULONG colour, std::int16_t bondType) = 0;
    // 4. Removes every site.
    virtual HRESULT Empty() = 0;

protected:
    ~IAtoms() = default;
};

namespace kerbos {

// One site of an IAtoms collection as GetAtom hands it out; the texts and arrays free themselves.
struct AtomArguments {
    LONG custom = 0;
    platform::com::Bstr label;
    platform::com::Bstr element;
    platform::com::Variant position;
    double occupancy = 0.0;
    platform::com::Variant displacement;
    platform::com::Variant sFactor;
    platform::com::Variant dispCorr;
    platform::com::Variant nsFactor;
    double bondRadius = 0.0;
    double displayRadius = 0.0;
    ULONG colour = 0;
    std::int16_t bondType = 0;
};

// Reads site `index` of the collection into `site` (which must be fresh); GetAtom's result.
inline HRESULT GetAtomArguments(IAtoms& atoms, ULONG index, AtomArguments& site) {
    return atoms.GetAtom(index, &site.custom, site.label.Receive(), site.element.Receive(), site.position.Receive(),
                         &site.occupancy, site.displacement.Receive(), site.sFactor.Receive(), site.dispCorr.Receive(),
                         site.nsFactor.Receive(), &site.bondRadius, &site.displayRadius, &site.colour, &site.bondType);
}

}  // namespace kerbos

#endif
