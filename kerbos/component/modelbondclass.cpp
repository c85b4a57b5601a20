/*
 * Implements a bond between two atoms. The object keeps its own copies of the atoms and, apart
 * from them, the two end points that are drawn or moved. BondAtoms takes the atoms from two
 * objects and SetModelAtoms from a collection; both store the atoms, set the end points to their
 * positions and then call MakeBond, which derives the length and label. Translation changes the
 * end points alone, leaving the atoms where they were. Collections are reached through
 * IModelAtomsAccess, the library's private interface, so the list is read or replaced directly.
 */
#include "kerbos/component/modelbondclass.h"
#include "kerbos/component/describe.h"

#include <vector>

#include "kerbos/component/modelaccess.h"
#include "kerbos/component/modelobjects.h"
#include "kerbos/core/librarymessage.h"
#include "kerbos/imodelatoms.h"

namespace kerbos::component {
namespace {

constexpr ErrorOrigin kErrors{IModelBond::kIid, "IModelBond", "Kerbos.ModelBond"};

// Lists the members with their ids; parameters count from 0 in Map, results included, so the
// bonded result of BondAtoms is argument 3 there.
InterfaceInfo DescribeModelBond() {
    InterfaceInfo info{IID_IModelBond, "IModelBond", true, "IDispatch", {}};
    info.methods = {
        {1,
         "BondAtoms",
         InvokeKind::Method,
         {In("pStartAtom", VT_UNKNOWN), In("pEndAtom", VT_UNKNOWN), In("tolerance", VT_R8), Ret("bonded", VT_I4)}},
        {2, "isBonded", InvokeKind::Method, {Ret("bonded", VT_I4)}},
        {3, "Length", InvokeKind::Method, {Ret("length", VT_R8)}},
        {4, "Translate", InvokeKind::Method, {In("translation", VT_VARIANT)}},
        {5, "Translate2", InvokeKind::Method, {In("x", VT_R8), In("y", VT_R8), In("z", VT_R8)}},
        {6, "label", InvokeKind::PropertyGet, {Ret("value", VT_BSTR)}},
        {6, "label", InvokeKind::PropertyPut, {In("value", VT_BSTR)}},
        {7, "GetEndPoints", InvokeKind::Method, {Out("pStart", VT_VARIANT), Out("pEnd", VT_VARIANT)}},
        {8, "tolerance", InvokeKind::PropertyGet, {Ret("value", VT_R8)}},
        {8, "tolerance", InvokeKind::PropertyPut, {In("value", VT_R8)}},
        {9, "SetModelAtoms", InvokeKind::Method, {In("atoms", VT_UNKNOWN)}},
        {10, "FillModelAtoms", InvokeKind::Method, {In("atoms", VT_UNKNOWN)}},
        {11, "GetModelAtoms", InvokeKind::Method, {Out("atoms", VT_UNKNOWN)}},
        {12, "SetEndPoints", InvokeKind::Method, {In("start", VT_VARIANT), In("end", VT_VARIANT)}},
        {13, "GetEndPointRadii", InvokeKind::Method, {Out("r1", VT_R8), Out("r2", VT_R8)}},
    };
    return info;
}

// The model atom behind an IUnknown, or the failure.
HRESULT AtomOf(IUnknown* object, modelAtom& atom) {
    ComPtr<IModelAtom> source;
    // A null object has to be caught before QueryInterface is called on it.
    if (!object) return kErrors.Refuse("No model atom was given", E_POINTER);
    // The code from QueryInterface is passed on with the refusal, so the cause of the failure is
    // not lost.
    if (const HRESULT hr = object->QueryInterface(IModelAtom::kIid, source.PutVoid()); FAILED(hr))
        return kErrors.Refuse("The object given is not a model atom", hr);
    // Copies the values out while source still holds a reference; atom is written only when both
    // checks have passed.
    atom = ModelAtomFromObject(*source);
    return S_OK;
}

}  // namespace

// The first entry is the one Map is built on.
const std::vector<InterfaceInfo>& ModelBondInterfaces() {
    static const std::vector<InterfaceInfo> interfaces{DescribeModelBond()};
    return interfaces;
}

HRESULT CreateModelBond(IUnknown* outer, REFIID iid, void** object) {
    return com::CreateObject<ModelBond>(outer, iid, object);
}

ModelBond::ModelBond(IUnknown* outer) : ComObject(outer, &Module()) {}
ModelBond::~ModelBond() = default;

// Derives the bond from the two stored atoms, which must be set beforehand. Length is the distance
// between the atom positions, not the end points: atoms at (0, 0, 0) and (3, 4, 0) give 5. Labels
// C1 and O1 give "C1 - O1", replacing any label set by the caller.
void ModelBond::MakeBond() {
    m_Bonded = 1;
    m_Length = (m_StartAtom.position - m_EndAtom.position).Length();
    m_Label = m_StartAtom.label + " - " + m_EndAtom.label;
}

// Puts the bond in its unbonded state. The length of -1 cannot be mistaken for a real distance,
// which is at least 0, and the cleared flag makes later translations do nothing.
void ModelBond::Reset() {
    m_Bonded = 0;
    m_Length = -1.0;
    m_StartPoint = vector3D();
    m_EndPoint = vector3D();
    m_Label.clear();
}

// Bonds two atom objects. Both are read into locals first, so the members never hold one new atom
// beside one old one. If either cannot be read, the user sees a message, the bond is reset and the
// call fails.
HRESULT ModelBond::BondAtoms(IUnknown* startAtom, IUnknown* endAtom, double, LONG* bonded) {
    if (const HRESULT hr = kErrors.Results("BondAtoms", bonded); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        *bonded = 0;
        modelAtom start, end;
        HRESULT hr = AtomOf(startAtom, start);
        // The second atom is read only if the first succeeded, so hr keeps the first failure.
        if (SUCCEEDED(hr)) hr = AtomOf(endAtom, end);
        if (FAILED(hr)) {
            const std::string text = ErrorText(hr);
            LibraryMessage("Kerbos[ModelBond::BondAtoms]", text);
            Reset();
            return kErrors.Refuse(text, hr);
        }
        // The atoms must be in place before MakeBond, which computes from these members.
        m_StartAtom = start;
        m_EndAtom = end;
        m_HasAtoms = true;
        m_StartPoint = start.position;
        m_EndPoint = end.position;
        MakeBond();
        *bonded = m_Bonded;
        return S_OK;
    });
}

HRESULT ModelBond::isBonded(LONG* bonded) {
    if (const HRESULT hr = kErrors.Results("isBonded", bonded); FAILED(hr)) return hr;
    return PutValue(bonded, m_Bonded);
}

// Gives -1 after a reset, so callers should check isBonded before using the value as a distance.
HRESULT ModelBond::Length(double* length) {
    if (const HRESULT hr = kErrors.Results("Length", length); FAILED(hr)) return hr;
    return PutValue(length, m_Length);
}

// Reads the array and hands over to Translate2, so both forms follow the same rule for an unbonded
// object. An unreadable array is refused even when there is no bond to move.
HRESULT ModelBond::Translate(VARIANT translation) {
    return kErrors.Guard([&]() -> HRESULT {
        vector3D v;
        if (FAILED(VectorFromVariant(translation, v)))
            return kErrors.Refuse("Translate needs an array of 3 numbers (x, y, z)");
        return Translate2(v.x, v.y, v.z);
    });
}

// Moves both end points by the same vector, so the distance between them is unchanged: ends (0, 0,
// 0) and (1, 0, 0) moved by (0, 0, 2) become (0, 0, 2) and (1, 0, 2). Without a bond the call
// succeeds and does nothing.
HRESULT ModelBond::Translate2(double x, double y, double z) {
    if (!m_Bonded) return S_OK;
    m_StartPoint += vector3D(x, y, z);
    m_EndPoint += vector3D(x, y, z);
    return S_OK;
}

HRESULT ModelBond::get_label(BSTR* value) {
    if (const HRESULT hr = kErrors.Results("label", value); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        *value = com::BstrFromUtf8(m_Label);
        return S_OK;
    });
}

// A label set here lasts until MakeBond composes a new one or Reset clears it.
HRESULT ModelBond::put_label(BSTR value) {
    return kErrors.Guard([&] {
        m_Label = com::Utf8FromBstr(value);
        return S_OK;
    });
}

HRESULT ModelBond::GetEndPoints(VARIANT* start, VARIANT* end) {
    if (const HRESULT hr = kErrors.Results("GetEndPoints", start, end); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        // Makes end a valid empty variant before anything can fail; if packing start fails, the
        // caller can still clear both.
        VariantInit(end);
        if (const HRESULT hr = PackVector(m_StartPoint, start); FAILED(hr)) return hr;
        if (const HRESULT hr = PackVector(m_EndPoint, end); FAILED(hr)) {
            // Frees the array already packed into start, so a failed call does not hand back half
            // a result.
            VariantClear(start);
            return hr;
        }
        return S_OK;
    });
}

HRESULT ModelBond::get_tolerance(double* value) {
    if (const HRESULT hr = kErrors.Results("tolerance", value); FAILED(hr)) return hr;
    return PutValue(value, m_Tolerance);
}

HRESULT ModelBond::put_tolerance(double value) {
    m_Tolerance = value;
    if (m_HasAtoms) MakeBond();
    return S_OK;
}

// Bonds the first two atoms of a collection and ignores the rest. Both checks come before the
// first assignment, so a refused collection leaves the existing bond untouched, whereas a failed
// BondAtoms resets it.
HRESULT ModelBond::SetModelAtoms(IUnknown* atoms) {
    return kErrors.Guard([&]() -> HRESULT {
        ComPtr<IModelAtomsAccess> source;
        if (!atoms || FAILED(atoms->QueryInterface(IModelAtomsAccess::kIid, source.PutVoid())))
            return kErrors.Refuse("SetModelAtoms needs a ModelAtoms collection");
        // This refers to the collection's own list without copying it; source keeps the collection
        // alive while it is in use.
        const std::vector<modelAtom>& list = source->AtomList();
        if (list.size() < 2) return kErrors.Refuse("SetModelAtoms needs a collection of at least 2 atoms");
        m_StartAtom = list[0];
        m_EndAtom = list[1];
        m_HasAtoms = true;
        m_StartPoint = m_StartAtom.position;
        m_EndPoint = m_EndAtom.position;
        MakeBond();
        return S_OK;
    });
}

HRESULT ModelBond::FillModelAtoms(IUnknown* atoms) {
    return kErrors.Guard([&]() -> HRESULT {
        ComPtr<IModelAtomsAccess> target;
        if (!atoms || FAILED(atoms->QueryInterface(IModelAtomsAccess::kIid, target.PutVoid())))
            return kErrors.Refuse("FillModelAtoms needs a ModelAtoms collection");
        // Replaces the whole content of the caller's list with the two atoms, start first; the
        // collection's metric is left alone. The atoms go out with their stored positions, without
        // any translation applied to the bond.
        target->AtomList() = {m_StartAtom, m_EndAtom};
        return S_OK;
    });
}

// Returns the two atoms in a newly created collection, in the order SetModelAtoms expects: start,
// then end.
HRESULT ModelBond::GetModelAtoms(IUnknown** atoms) {
    if (const HRESULT hr = kErrors.Results("GetModelAtoms", atoms); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        *atoms = nullptr;
        ComPtr<IModelAtomsAccess> collection;
        // Asks for the private interface straight away, because the list is filled through it.
        if (const HRESULT hr = CreateModelAtoms(nullptr, IModelAtomsAccess::kIid, collection.PutVoid()); FAILED(hr))
            return hr;
        collection->AtomList() = {m_StartAtom, m_EndAtom};
        // Gives the caller a reference of its own; the one held by collection is released when the
        // function returns.
        return collection->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(atoms));
    });
}

// Both arrays are read before either point is assigned, so a bad second array does not leave the
// bond with only its start moved.
HRESULT ModelBond::SetEndPoints(VARIANT start, VARIANT end) {
    return kErrors.Guard([&]() -> HRESULT {
        vector3D p, q;
        if (FAILED(VectorFromVariant(start, p)) || FAILED(VectorFromVariant(end, q)))
            return kErrors.Refuse("SetEndPoints needs two arrays of 3 numbers (x, y, z)");
        m_StartPoint = p;
        m_EndPoint = q;
        return S_OK;
    });
}

// These are the display radii of the stored atoms, start then end, not their bonding radii.
HRESULT ModelBond::GetEndPointRadii(double* r1, double* r2) {
    if (const HRESULT hr = kErrors.Results("GetEndPointRadii", r1, r2); FAILED(hr)) return hr;
    *r1 = m_StartAtom.displayRadius;
    *r2 = m_EndAtom.displayRadius;
    return S_OK;
}

// Binds ids and call kinds to the methods; label and tolerance have two lines each because reading
// and writing share an id. Keep the argument numbers in step with DescribeModelBond when a
// signature changes.
const DispatchMap<ModelBond>& ModelBond::Map() {
    using Self = ModelBond;
    using A = DispatchArgs;
    constexpr InvokeKind M = InvokeKind::Method, Get = InvokeKind::PropertyGet, Set = InvokeKind::PropertyPut;
    static const DispatchMap<ModelBond> map(
        ModelBondInterfaces().front(),
        {
            {1, M, [](Self& s, A& a) { return s.BondAtoms(a.Unknown(0), a.Unknown(1), a.R8(2), a.I4Out(3)); }},
            {2, M, [](Self& s, A& a) { return s.isBonded(a.I4Out(0)); }},
            {3, M, [](Self& s, A& a) { return s.Length(a.R8Out(0)); }},
            {4, M, [](Self& s, A& a) { return s.Translate(a.Variant(0)); }},
            {5, M, [](Self& s, A& a) { return s.Translate2(a.R8(0), a.R8(1), a.R8(2)); }},
            {6, Get, [](Self& s, A& a) { return s.get_label(a.BstrOut(0)); }},
            {6, Set, [](Self& s, A& a) { return s.put_label(a.Bstr(0)); }},
            {7, M, [](Self& s, A& a) { return s.GetEndPoints(a.VariantOut(0), a.VariantOut(1)); }},
            {8, Get, [](Self& s, A& a) { return s.get_tolerance(a.R8Out(0)); }},
            {8, Set, [](Self& s, A& a) { return s.put_tolerance(a.R8(0)); }},
            {9, M, [](Self& s, A& a) { return s.SetModelAtoms(a.Unknown(0)); }},
            {10, M, [](Self& s, A& a) { return s.FillModelAtoms(a.Unknown(0)); }},
            {11, M, [](Self& s, A& a) { return s.GetModelAtoms(a.UnknownOut(0)); }},
            {12, M, [](Self& s, A& a) { return s.SetEndPoints(a.Variant(0), a.Variant(1)); }},
            {13, M, [](Self& s, A& a) { return s.GetEndPointRadii(a.R8Out(0), a.R8Out(1)); }},
        });
    return map;
}

}  // namespace kerbos::component
