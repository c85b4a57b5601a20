/*
 * Converts atoms, bonds, vectors and matrices between plain values and COM objects or variants.
 * Reading an atom skips a property that fails, while reading a bond gives up at the first failed
 * call on the bond or its atom list. The Create functions make an object and then run the matching
 * Fill function; filling a bond first creates two atom objects, because BondAtoms takes objects.
 * ComPtr releases a half-filled object on an early return, and Detach hands the reference to the
 * caller on success.
 */
#include "kerbos/component/modelobjects.h"

#include <cmath>
#include <span>
#include <vector>

#include "kerbos/component/creators.h"
#include "kerbos/core/librarymessage.h"

namespace kerbos::component {
namespace {

namespace com = platform::com;
using com::ComPtr;

constexpr double kBondShiftTolerance = 1e-6;

}  // namespace

std::string ErrorText(HRESULT hr) { return com::TakeErrorDescription(hr); }

HRESULT PackVector(const vector3D& v, VARIANT* out) {
    const double values[3] = {v.x, v.y, v.z};
    *out = com::MakeDoubleArray(values);
    // An empty variant here is reported as a failed allocation. The old contents of *out were
    // overwritten without being freed, so the caller must pass a variant that owns nothing.
    return out->vt == VT_EMPTY ? E_OUTOFMEMORY : S_OK;
}

HRESULT VectorFromVariant(const VARIANT& v, vector3D& out) {
    std::vector<double> values;
    if (FAILED(com::ReadDoubleArray(v, values)) || values.size() < 3) return E_INVALIDARG;
    out = vector3D(values[0], values[1], values[2]);
    return S_OK;
}

HRESULT PackMatrix(const matrix& m, VARIANT* out) {
    double values[9];
    // Element m(1, 2) goes to values[5]. MatrixFromVariant uses the same formula, so the two must
    // change together.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) values[r * 3 + c] = m(r, c);
    *out = com::MakeDoubleArray(values);
    return out->vt == VT_EMPTY ? E_OUTOFMEMORY : S_OK;
}

HRESULT MatrixFromVariant(const VARIANT& v, matrix& out) {
    std::vector<double> values;
    if (FAILED(com::ReadDoubleArray(v, values)) || values.size() < 9) return E_INVALIDARG;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out(r, c) = values[static_cast<std::size_t>(r * 3 + c)];
    return S_OK;
}

modelAtom ModelAtomFromObject(IModelAtom& object) {
    modelAtom atom;
    BSTR label = nullptr;
    if (SUCCEEDED(object.get_label(&label))) atom.label = com::Utf8FromBstr(label);
    SysFreeString(label);
    LONG number = 0;
    if (SUCCEEDED(object.get_colour(&number))) atom.atomColour = colour(static_cast<std::uint32_t>(number));
    // Zeroed again so that a getter which succeeds without writing cannot pass the colour on as
    // the hydrogen flag.
    number = 0;
    if (SUCCEEDED(object.get_IsHydrogen(&number))) atom.hydrogen = number;
    double value = 0.0;
    if (SUCCEEDED(object.get_displayRadius(&value))) atom.displayRadius = value;
    value = 0.0;
    if (SUCCEEDED(object.get_BondingRadius(&value))) atom.bondingRadius = value;
    double x = 0.0, y = 0.0, z = 0.0;
    if (SUCCEEDED(object.GetPosition2(&x, &y, &z))) atom.position = vector3D(x, y, z);
    com::Variant ellipsoid;
    std::vector<double> values;
    if (SUCCEEDED(object.GetEllipsoid(&ellipsoid)) && SUCCEEDED(com::ReadDoubleArray(ellipsoid, values)) &&
        values.size() >= 12) {
        // The magnitudes sit at 0 to 2 and the three axes start at 3, 6 and 9. An array shorter
        // than 12 leaves the whole ellipsoid at its defaults.
        for (int i = 0; i < 3; ++i) {
            atom.magnitudes[i] = values[static_cast<std::size_t>(i)];
            atom.axes[i] = vector3D(&values[static_cast<std::size_t>(3 + 3 * i)]);
        }
    }
    return atom;
}

HRESULT FillModelAtom(const modelAtom& atom, IModelAtom& object) {
    const BSTR label = com::BstrFromUtf8(atom.label);
    HRESULT hr = object.put_label(label);
    SysFreeString(label);
    // From here a step runs only if those before it succeeded. The first error is returned, and
    // properties already written stay written.
    if (SUCCEEDED(hr)) hr = object.put_colour(static_cast<LONG>(atom.atomColour.Value()));
    if (SUCCEEDED(hr)) hr = object.put_IsHydrogen(atom.hydrogen);
    if (SUCCEEDED(hr)) hr = object.put_displayRadius(atom.displayRadius);
    if (SUCCEEDED(hr)) hr = object.put_BondingRadius(atom.bondingRadius);
    if (SUCCEEDED(hr)) hr = object.SetPosition2(atom.position.x, atom.position.y, atom.position.z);
    if (SUCCEEDED(hr)) {
        double values[12];
        for (int i = 0; i < 3; ++i) {
            values[i] = atom.magnitudes[i];
            atom.axes[i].Get(&values[3 + 3 * i]);
        }
        const com::Variant ellipsoid{std::span<const double>(values)};
        hr = object.SetEllipsoid(ellipsoid);
    }
    return hr;
}

HRESULT CreateModelAtom(const modelAtom& atom, IModelAtom** out) {
    *out = nullptr;
    ComPtr<IModelAtom> object;
    if (const HRESULT hr = CreateModelAtom(nullptr, IModelAtom::kIid, object.PutVoid()); FAILED(hr)) return hr;
    if (const HRESULT hr = FillModelAtom(atom, *object); FAILED(hr)) return hr;
    *out = object.Detach();
    return S_OK;
}

bool ModelBondFromObject(IModelBond& object, modelBond& bond) {
    bond = modelBond();
    HRESULT hr = S_OK;
    {
        ComPtr<IUnknown> atomsUnknown;
        ComPtr<IModelAtoms> atoms;
        hr = object.GetModelAtoms(atomsUnknown.Put());
        // GetModelAtoms may succeed with a null object; both atoms then keep their defaults and
        // reading goes on with the points.
        if (SUCCEEDED(hr) && atomsUnknown) hr = atomsUnknown->QueryInterface(IModelAtoms::kIid, atoms.PutVoid());
        LONG count = 0;
        if (SUCCEEDED(hr) && atoms) hr = atoms->GetNAtoms(&count);
        // Item 0 is the start atom and item 1 the end atom; further ones are ignored. With a count
        // of 1 the end atom keeps its defaults.
        for (LONG i = 0; SUCCEEDED(hr) && atoms && i < count && i < 2; ++i) {
            ComPtr<IUnknown> atomUnknown;
            ComPtr<IModelAtom> atom;
            hr = atoms->GetAtom(i, atomUnknown.Put());
            if (SUCCEEDED(hr)) hr = atomUnknown->QueryInterface(IModelAtom::kIid, atom.PutVoid());
            if (SUCCEEDED(hr)) (i == 0 ? bond.startAtom : bond.endAtom) = ModelAtomFromObject(*atom);
        }
    }
    com::Variant start, end;
    // The points are read apart from the atoms because they may have been moved off them;
    // FillModelBond works out the shift from that difference.
    if (SUCCEEDED(hr)) hr = object.GetEndPoints(&start, &end);
    if (SUCCEEDED(hr)) hr = VectorFromVariant(start, bond.startPoint);
    if (SUCCEEDED(hr)) hr = VectorFromVariant(end, bond.endPoint);
    BSTR label = nullptr;
    if (SUCCEEDED(hr)) hr = object.get_label(&label);
    if (SUCCEEDED(hr)) bond.label = com::Utf8FromBstr(label);
    SysFreeString(label);
    if (FAILED(hr)) {
        LibraryMessage("Kerbos[modelBond]", ErrorText(hr));
        bond = modelBond();
        return false;
    }
    return true;
}

HRESULT FillModelBond(const modelBond& bond, IModelBond& object) {
    ComPtr<IModelAtom> start, end;
    if (const HRESULT hr = CreateModelAtom(bond.startAtom, start.Put()); FAILED(hr)) return hr;
    if (const HRESULT hr = CreateModelAtom(bond.endAtom, end.Put()); FAILED(hr)) return hr;
    // Stays 1.0 if the object fails to give its tolerance, since the result of the call is not
    // checked.
    double tolerance = 1.0;
    object.get_tolerance(&tolerance);
    LONG bonded = 0;
    if (const HRESULT hr = object.BondAtoms(start.Get(), end.Get(), tolerance, &bonded); FAILED(hr)) return hr;
    // A bond whose points were moved off its atoms (a replicated copy) keeps its place.
    const vector3D shift = bond.startPoint - bond.startAtom.position;
    // A start atom at (1, 0, 0) with a start point at (11, 0, 0) gives a shift of (10, 0, 0).
    // Differences up to 1e-6 move nothing.
    if (shift.Length() > kBondShiftTolerance)
        if (const HRESULT hr = object.Translate2(shift.x, shift.y, shift.z); FAILED(hr)) return hr;
    // The label goes last: BondAtoms gives a ModelBond its own "start - end" label, which would
    // replace the stored one.
    const BSTR label = com::BstrFromUtf8(bond.label);
    const HRESULT hr = object.put_label(label);
    SysFreeString(label);
    return hr;
}

HRESULT CreateModelBond(const modelBond& bond, double tolerance, IModelBond** out) {
    *out = nullptr;
    ComPtr<IModelBond> object;
    if (const HRESULT hr = CreateModelBond(nullptr, IModelBond::kIid, object.PutVoid()); FAILED(hr)) return hr;
    // Must come before the fill, which reads the tolerance back from the object to pass it to
    // BondAtoms.
    if (const HRESULT hr = object->put_tolerance(tolerance); FAILED(hr)) return hr;
    if (const HRESULT hr = FillModelBond(bond, *object); FAILED(hr)) return hr;
    *out = object.Detach();
    return S_OK;
}

}  // namespace kerbos::component
