/*
 * Implements one model atom as a COM object whose state is a single modelAtom value, m_Atom. A
 * call arrives through the IModelAtom methods directly, or through IDispatch, where Map routes a
 * member id and call kind to the same methods. DescribeModelAtom supplies the ids, names and
 * parameter types that Map is built on, so the two tables and the method signatures have to change
 * together. Methods that parse or allocate run inside kErrors.Guard, and those taking arrays read
 * them into locals before touching m_Atom, so refused input leaves the atom as it was.
 */
#include "kerbos/component/modelatomclass.h"
#include "kerbos/component/describe.h"

#include <span>
#include <vector>

#include "kerbos/component/modelobjects.h"

namespace kerbos::component {
namespace {

// The interface id, interface name and class name that go with the errors raised in this class;
// the argument checks and refusals below go through it.
constexpr ErrorOrigin kErrors{IModelAtom::kIid, "IModelAtom", "Kerbos.ModelAtom"};

// Registers a read-write property as two entries under one id. Only the call kind tells them
// apart, which is why Map also lists such an id twice, once as Get and once as Set.
void AddProperty(InterfaceInfo& info, DISPID id, const char* name, VARTYPE type) {
    info.methods.push_back({id, name, InvokeKind::PropertyGet, {Ret("value", type)}});
    info.methods.push_back({id, name, InvokeKind::PropertyPut, {In("value", type)}});
}

// Describes the interface for callers that bind by name or id. Ids 1 to 5 are the properties and 6
// to 15 the methods. Scripts and compiled clients may hold these numbers, so a new member needs a
// new id rather than a renumbering.
InterfaceInfo DescribeModelAtom() {
    InterfaceInfo info{IID_IModelAtom, "IModelAtom", true, "IDispatch", {}};
    AddProperty(info, 1, "label", VT_BSTR);
    AddProperty(info, 2, "colour", VT_I4);
    AddProperty(info, 3, "IsHydrogen", VT_I4);
    AddProperty(info, 4, "displayRadius", VT_R8);
    AddProperty(info, 5, "BondingRadius", VT_R8);
    auto& m = info.methods;
    m.push_back({6, "SetPosition", InvokeKind::Method, {In("Position", VT_VARIANT)}});
    m.push_back({7, "SetPosition2", InvokeKind::Method, {In("x", VT_R8), In("y", VT_R8), In("z", VT_R8)}});
    m.push_back({8, "GetPosition", InvokeKind::Method, {Ret("Position", VT_VARIANT)}});
    m.push_back({9, "GetPosition2", InvokeKind::Method, {Out("x", VT_R8), Out("y", VT_R8), Out("z", VT_R8)}});
    m.push_back({10, "GetEllipsoid", InvokeKind::Method, {Ret("ellipsoid", VT_VARIANT)}});
    m.push_back({11, "SetEllipsoid", InvokeKind::Method, {In("ellipsoid", VT_VARIANT)}});
    m.push_back({12, "IsSpherical", InvokeKind::Method, {Ret("spherical", VT_I4)}});
    m.push_back({13, "Translate", InvokeKind::Method, {In("translation", VT_VARIANT)}});
    m.push_back({14, "Translate2", InvokeKind::Method, {In("x", VT_R8), In("y", VT_R8), In("z", VT_R8)}});
    m.push_back({15, "Duplicate", InvokeKind::Method, {Out("newAtom", VT_UNKNOWN)}});
    return info;
}

// Radii are lengths: a value that is not greater than 0 (NaN included) is 0.
double Radius(double value) { return value > 0.0 ? value : 0.0; }

}  // namespace

// Built on the first call and kept for the life of the module, so references into it stay valid.
// Map takes front() as the IModelAtom description, so that entry has to stay first.
const std::vector<InterfaceInfo>& ModelAtomInterfaces() {
    static const std::vector<InterfaceInfo> interfaces{DescribeModelAtom()};
    return interfaces;
}

// The class creation entry point; outer is the controlling object when the atom is aggregated, and
// null otherwise.
HRESULT CreateModelAtom(IUnknown* outer, REFIID iid, void** object) {
    return com::CreateObject<ModelAtom>(outer, iid, object);
}

// Handing over the module ties the object's lifetime to the library's module count.
ModelAtom::ModelAtom(IUnknown* outer) : ComObject(outer, &Module()) {}
ModelAtom::~ModelAtom() = default;

// The label is held as UTF-8 and converted to a new BSTR for each call, which the caller frees
// under the usual COM rules.
HRESULT ModelAtom::get_label(BSTR* value) {
    if (const HRESULT hr = kErrors.Results("label", value); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        *value = com::BstrFromUtf8(m_Atom.label);
        return S_OK;
    });
}

HRESULT ModelAtom::put_label(BSTR value) {
    return kErrors.Guard([&] {
        m_Atom.label = com::Utf8FromBstr(value);
        return S_OK;
    });
}

HRESULT ModelAtom::get_colour(LONG* value) {
    if (const HRESULT hr = kErrors.Results("colour", value); FAILED(hr)) return hr;
    return PutValue(value, static_cast<LONG>(m_Atom.atomColour.Value()));
}

// The signed value is reinterpreted as 32 unsigned bits, so a colour with its top bit set survives
// the trip through LONG: -1 arrives as 0xFFFFFFFF.
HRESULT ModelAtom::put_colour(LONG value) {
    m_Atom.atomColour = colour(static_cast<std::uint32_t>(value));
    return S_OK;
}

HRESULT ModelAtom::get_IsHydrogen(LONG* value) {
    if (const HRESULT hr = kErrors.Results("IsHydrogen", value); FAILED(hr)) return hr;
    return PutValue(value, m_Atom.hydrogen);
}

HRESULT ModelAtom::put_IsHydrogen(LONG value) {
    m_Atom.hydrogen = value;
    return S_OK;
}

HRESULT ModelAtom::get_displayRadius(double* value) {
    if (const HRESULT hr = kErrors.Results("displayRadius", value); FAILED(hr)) return hr;
    return PutValue(value, m_Atom.displayRadius);
}

// Out-of-range input is corrected by Radius instead of refused: -0.5 is stored as 0 and the call
// still succeeds.
HRESULT ModelAtom::put_displayRadius(double value) {
    m_Atom.displayRadius = Radius(value);
    return S_OK;
}

HRESULT ModelAtom::get_BondingRadius(double* value) {
    if (const HRESULT hr = kErrors.Results("BondingRadius", value); FAILED(hr)) return hr;
    return PutValue(value, m_Atom.bondingRadius);
}

HRESULT ModelAtom::put_BondingRadius(double value) {
    m_Atom.bondingRadius = Radius(value);
    return S_OK;
}

// The array is read into a local vector, so a variant that cannot be read leaves the old position
// in place.
HRESULT ModelAtom::SetPosition(VARIANT position) {
    return kErrors.Guard([&]() -> HRESULT {
        vector3D v;
        if (FAILED(VectorFromVariant(position, v)))
            return kErrors.Refuse("SetPosition needs an array of 3 numbers (x, y, z)");
        m_Atom.position = v;
        return S_OK;
    });
}

HRESULT ModelAtom::SetPosition2(double x, double y, double z) {
    m_Atom.position = vector3D(x, y, z);
    return S_OK;
}

HRESULT ModelAtom::GetPosition(VARIANT* position) {
    if (const HRESULT hr = kErrors.Results("GetPosition", position); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT { return PackVector(m_Atom.position, position); });
}

// The three pointers are checked together before the first write, so a refused call does not hand
// back part of a position.
HRESULT ModelAtom::GetPosition2(double* x, double* y, double* z) {
    if (const HRESULT hr = kErrors.Results("GetPosition2", x, y, z); FAILED(hr)) return hr;
    *x = m_Atom.position.x, *y = m_Atom.position.y, *z = m_Atom.position.z;
    return S_OK;
}

// Packs the ellipsoid into 12 numbers, in the layout that SetEllipsoid reads back: the three
// magnitudes, then the three axes one after another.
HRESULT ModelAtom::GetEllipsoid(VARIANT* ellipsoid) {
    if (const HRESULT hr = kErrors.Results("GetEllipsoid", ellipsoid); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        double values[12];
        for (int i = 0; i < 3; ++i) {
            values[i] = m_Atom.magnitudes[i];
            // Axis i starts at 3 + 3 * i, so axis 0 fills elements 3 to 5, axis 1 fills 6 to 8 and
            // axis 2 fills 9 to 11.
            m_Atom.axes[i].Get(&values[3 + 3 * i]);
        }
        *ellipsoid = com::MakeDoubleArray(values);
        // An empty variant here means that the array could not be allocated.
        return ellipsoid->vt == VT_EMPTY ? E_OUTOFMEMORY : S_OK;
    });
}

// Needs at least 12 numbers; further elements are ignored. Size and type are checked before the
// loop, so a refused array changes neither magnitudes nor axes. The values are stored as given,
// without normalising the axes.
HRESULT ModelAtom::SetEllipsoid(VARIANT ellipsoid) {
    return kErrors.Guard([&]() -> HRESULT {
        std::vector<double> values;
        if (FAILED(com::ReadDoubleArray(ellipsoid, values)) || values.size() < 12)
            return kErrors.Refuse("SetEllipsoid needs an array of 12 numbers (three magnitudes, then three axes)");
        for (int i = 0; i < 3; ++i) {
            m_Atom.magnitudes[i] = values[static_cast<std::size_t>(i)];
            m_Atom.axes[i] = vector3D(&values[static_cast<std::size_t>(3 + 3 * i)]);
        }
        return S_OK;
    });
}

// Answers 1 or 0, not the -1 that VARIANT_TRUE would give, because the result is described as a
// VT_I4.
HRESULT ModelAtom::IsSpherical(LONG* spherical) {
    if (const HRESULT hr = kErrors.Results("IsSpherical", spherical); FAILED(hr)) return hr;
    return PutValue(spherical, m_Atom.IsSpherical() ? 1 : 0);
}

HRESULT ModelAtom::Translate(VARIANT translation) {
    return kErrors.Guard([&]() -> HRESULT {
        vector3D v;
        if (FAILED(VectorFromVariant(translation, v)))
            return kErrors.Refuse("Translate needs an array of 3 numbers (x, y, z)");
        m_Atom.Translate(v);
        return S_OK;
    });
}

HRESULT ModelAtom::Translate2(double x, double y, double z) {
    m_Atom.Translate(vector3D(x, y, z));
    return S_OK;
}

// Makes a separate atom object from the current values. The result is set to null first, so a
// failed creation leaves no stray pointer with the caller, who otherwise owns the returned
// reference.
HRESULT ModelAtom::Duplicate(IUnknown** newAtom) {
    if (const HRESULT hr = kErrors.Results("Duplicate", newAtom); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        *newAtom = nullptr;
        // A typed local is needed because an IModelAtom** does not convert to the IUnknown** of
        // the parameter.
        IModelAtom* copy = nullptr;
        if (const HRESULT hr = CreateModelAtom(m_Atom, &copy); FAILED(hr)) return hr;
        *newAtom = copy;
        return S_OK;
    });
}

// Links each id and call kind of the description to its method. The argument numbers are positions
// in the described parameter list, counting results: GetPosition2 writes x, y and z through 0, 1
// and 2. The table is built once, on first use.
const DispatchMap<ModelAtom>& ModelAtom::Map() {
    using Self = ModelAtom;
    using A = DispatchArgs;
    constexpr InvokeKind M = InvokeKind::Method, Get = InvokeKind::PropertyGet, Set = InvokeKind::PropertyPut;
    static const DispatchMap<ModelAtom> map(
        ModelAtomInterfaces().front(),
        {
            {1, Get, [](Self& s, A& a) { return s.get_label(a.BstrOut(0)); }},
            {1, Set, [](Self& s, A& a) { return s.put_label(a.Bstr(0)); }},
            {2, Get, [](Self& s, A& a) { return s.get_colour(a.I4Out(0)); }},
            {2, Set, [](Self& s, A& a) { return s.put_colour(a.I4(0)); }},
            {3, Get, [](Self& s, A& a) { return s.get_IsHydrogen(a.I4Out(0)); }},
            {3, Set, [](Self& s, A& a) { return s.put_IsHydrogen(a.I4(0)); }},
            {4, Get, [](Self& s, A& a) { return s.get_displayRadius(a.R8Out(0)); }},
            {4, Set, [](Self& s, A& a) { return s.put_displayRadius(a.R8(0)); }},
            {5, Get, [](Self& s, A& a) { return s.get_BondingRadius(a.R8Out(0)); }},
            {5, Set, [](Self& s, A& a) { return s.put_BondingRadius(a.R8(0)); }},
            {6, M, [](Self& s, A& a) { return s.SetPosition(a.Variant(0)); }},
            {7, M, [](Self& s, A& a) { return s.SetPosition2(a.R8(0), a.R8(1), a.R8(2)); }},
            {8, M, [](Self& s, A& a) { return s.GetPosition(a.VariantOut(0)); }},
            {9, M, [](Self& s, A& a) { return s.GetPosition2(a.R8Out(0), a.R8Out(1), a.R8Out(2)); }},
            {10, M, [](Self& s, A& a) { return s.GetEllipsoid(a.VariantOut(0)); }},
            {11, M, [](Self& s, A& a) { return s.SetEllipsoid(a.Variant(0)); }},
            {12, M, [](Self& s, A& a) { return s.IsSpherical(a.I4Out(0)); }},
            {13, M, [](Self& s, A& a) { return s.Translate(a.Variant(0)); }},
            {14, M, [](Self& s, A& a) { return s.Translate2(a.R8(0), a.R8(1), a.R8(2)); }},
            {15, M, [](Self& s, A& a) { return s.Duplicate(a.UnknownOut(0)); }},
        });
    return map;
}

}  // namespace kerbos::component
