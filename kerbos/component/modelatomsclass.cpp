/*
 * Implements an ordered list of atoms together with the metric that converts their orthogonal
 * positions to fractional ones. List and metric both live in m_Atoms, a ModelCollection, and the
 * methods here mostly forward to it, passing small functions that convert between atom objects and
 * stored modelAtom values. IModelAtomsAccess exposes the same list and metric by reference, so
 * other library classes can change them without passing through the methods below. The volume test
 * joins the two parts: an atom's position goes through the metric and then to a replication
 * object.
 */
#include "kerbos/component/modelatomsclass.h"
#include "kerbos/component/describe.h"

#include "kerbos/component/modelobjects.h"
#include "kerbos/ireplication.h"

namespace kerbos::component {
namespace {

constexpr ErrorOrigin kErrors{IModelAtoms::kIid, "IModelAtoms", "Kerbos.ModelAtoms"};

// Parameter order matters here, because Map fetches arguments by position: for
// AtomInReplicationVolume the result is the third parameter and is read there as number 2. Metric
// appears twice under id 5, once for reading and once for writing.
InterfaceInfo DescribeModelAtoms() {
    InterfaceInfo info{IID_IModelAtoms, "IModelAtoms", true, "IDispatch", {}};
    info.methods = {
        {1, "GetNAtoms", InvokeKind::Method, {Ret("count", VT_I4)}},
        {2, "Clear", InvokeKind::Method, {}},
        {3, "AddAtom", InvokeKind::Method, {In("atom", VT_UNKNOWN)}},
        {4, "GetAtom", InvokeKind::Method, {In("index", VT_I4), Out("atom", VT_UNKNOWN)}},
        {5, "Metric", InvokeKind::PropertyGet, {Ret("value", VT_VARIANT)}},
        {5, "Metric", InvokeKind::PropertyPut, {In("value", VT_VARIANT)}},
        {6,
         "AtomInReplicationVolume",
         InvokeKind::Method,
         {In("atom", VT_UNKNOWN), In("replication", VT_UNKNOWN), Ret("inside", VT_I4)}},
        {7, "FillAtom", InvokeKind::Method, {In("index", VT_I4), In("atom", VT_UNKNOWN)}},
    };
    return info;
}

}  // namespace

// Map uses the first entry as the description of IModelAtoms, so the order of this list matters.
const std::vector<InterfaceInfo>& ModelAtomsInterfaces() {
    static const std::vector<InterfaceInfo> interfaces{DescribeModelAtoms()};
    return interfaces;
}

HRESULT CreateModelAtoms(IUnknown* outer, REFIID iid, void** object) {
    return com::CreateObject<ModelAtoms>(outer, iid, object);
}

// The collection receives this class's kErrors, so that its own refusals are raised under
// IModelAtoms.
ModelAtoms::ModelAtoms(IUnknown* outer)
    : ComObject(outer, &Module()), m_Atoms(kErrors, {"Atom", "atom", "ModelAtoms"}) {}
ModelAtoms::~ModelAtoms() = default;

HRESULT ModelAtoms::GetNAtoms(LONG* count) {
    if (const HRESULT hr = kErrors.Results("GetNAtoms", count); FAILED(hr)) return hr;
    return m_Atoms.Count(count);
}

HRESULT ModelAtoms::Clear() { return m_Atoms.Clear(); }

// The list keeps a modelAtom value read from the object, not a reference to the object, so the
// caller may release or alter its atom afterwards without affecting the list.
HRESULT ModelAtoms::AddAtom(IUnknown* atom) {
    return m_Atoms.Add(atom, [](IModelAtom& source, modelAtom& copy) {
        copy = ModelAtomFromObject(source);
        return S_OK;
    });
}

// Creates an atom object for the stored item; the caller owns the returned reference.
HRESULT ModelAtoms::GetAtom(LONG index, IUnknown** atom) {
    if (const HRESULT hr = kErrors.Results("GetAtom", atom); FAILED(hr)) return hr;
    return m_Atoms.GetItem(index, atom,
                           [](const modelAtom& item, IModelAtom** copy) { return CreateModelAtom(item, copy); });
}

// The counterpart of GetAtom for a caller that already has an atom object, which avoids creating a
// new one for each item in a loop.
HRESULT ModelAtoms::FillAtom(LONG index, IUnknown* atom) { return m_Atoms.FillItem(index, atom, FillModelAtom); }

HRESULT ModelAtoms::get_Metric(VARIANT* metric) {
    if (const HRESULT hr = kErrors.Results("Metric", metric); FAILED(hr)) return hr;
    return m_Atoms.GetMetric(metric);
}

HRESULT ModelAtoms::put_Metric(VARIANT metric) { return m_Atoms.PutMetric(metric); }

// Tests any atom against a volume; the atom need not belong to this list, since only the metric is
// taken from the collection. The metric therefore has to be set for the right cell before the
// call.
HRESULT ModelAtoms::AtomInReplicationVolume(IUnknown* atom, IUnknown* replication, LONG* inside) {
    if (const HRESULT hr = kErrors.Results("AtomInReplicationVolume", inside); FAILED(hr)) return hr;
    return m_Atoms.InReplicationVolume(atom, replication, inside,
                                       [&](IModelAtom& source, IReplication& volume, LONG* result) -> HRESULT {
                                           double x = 0, y = 0, z = 0;
                                           // The position is read through the interface, so any
                                           // implementation of IModelAtom will do.
                                           if (const HRESULT hr = source.GetPosition2(&x, &y, &z); FAILED(hr))
                                               return hr;
                                           // The volume is tested in fractional coordinates. For a
                                           // cubic cell of edge 10 the metric is 0.1 on the
                                           // diagonal, so the position (5, 2, 12) becomes (0.5,
                                           // 0.2, 1.2).
                                           const vector3D f = m_Atoms.Metric() * vector3D(x, y, z);
                                           return volume.InVolume(f.x, f.y, f.z, result);
                                       });
}

// Ids and call kinds must match DescribeModelAtoms; a member added there needs its line here to be
// callable through IDispatch.
const DispatchMap<ModelAtoms>& ModelAtoms::Map() {
    using Self = ModelAtoms;
    using A = DispatchArgs;
    constexpr InvokeKind M = InvokeKind::Method;
    static const DispatchMap<ModelAtoms> map(
        ModelAtomsInterfaces().front(),
        {
            {1, M, [](Self& s, A& a) { return s.GetNAtoms(a.I4Out(0)); }},
            {2, M, [](Self& s, A&) { return s.Clear(); }},
            {3, M, [](Self& s, A& a) { return s.AddAtom(a.Unknown(0)); }},
            {4, M, [](Self& s, A& a) { return s.GetAtom(a.I4(0), a.UnknownOut(1)); }},
            {5, InvokeKind::PropertyGet, [](Self& s, A& a) { return s.get_Metric(a.VariantOut(0)); }},
            {5, InvokeKind::PropertyPut, [](Self& s, A& a) { return s.put_Metric(a.Variant(0)); }},
            {6, M, [](Self& s, A& a) { return s.AtomInReplicationVolume(a.Unknown(0), a.Unknown(1), a.I4Out(2)); }},
            {7, M, [](Self& s, A& a) { return s.FillAtom(a.I4(0), a.Unknown(1)); }},
        });
    return map;
}

}  // namespace kerbos::component
