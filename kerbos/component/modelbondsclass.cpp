/*
 * Exposes an ordered bond list to COM callers, both through the interface's own methods and
 * through IDispatch by number. The list and metric live in m_Bonds, which checks indices and
 * queries interfaces; the methods here hand it small functions that read, write, create or test
 * one bond. Members that return a value pass the result pointer through kErrors.Results first,
 * since m_Bonds writes to it unchecked. A dispatched call goes through Map, whose ids and argument
 * positions must agree with DescribeModelBonds.
 */
#include "kerbos/component/modelbondsclass.h"
#include "kerbos/component/describe.h"

#include <string>

#include "kerbos/component/modelobjects.h"
#include "kerbos/ireplication.h"

namespace kerbos::component {
namespace {

constexpr ErrorOrigin kErrors{IModelBonds::kIid, "IModelBonds", "Kerbos.ModelBonds"};
// The tolerance of the ModelBond objects GetBond makes (that of a new ModelBond).
constexpr double kBondObjectTolerance = 1.0;
// More bonds than this are no structure model's: SetSize refuses them.
constexpr LONG kLargestSize = 1 << 24;

// Parameter order matters: Map addresses arguments by position, counting the returned value last.
// Swapping index and pBond of FillBond here would mean changing a.I4(0) and a.Unknown(1) in its
// Map entry too.
InterfaceInfo DescribeModelBonds() {
    InterfaceInfo info{IID_IModelBonds, "IModelBonds", true, "IDispatch", {}};
    info.methods = {
        {1, "Metric", InvokeKind::PropertyGet, {Ret("value", VT_VARIANT)}},
        {1, "Metric", InvokeKind::PropertyPut, {In("value", VT_VARIANT)}},
        {2, "Clear", InvokeKind::Method, {}},
        {3, "AddBond", InvokeKind::Method, {In("pBond", VT_UNKNOWN)}},
        {4, "FillBond", InvokeKind::Method, {In("index", VT_I4), In("pBond", VT_UNKNOWN)}},
        {5, "GetBond", InvokeKind::Method, {In("index", VT_I4), Ret("bond", VT_UNKNOWN)}},
        {6, "GetNBonds", InvokeKind::Method, {Ret("count", VT_I4)}},
        {7,
         "BondInReplicationVolume",
         InvokeKind::Method,
         {In("pBond", VT_UNKNOWN), In("pReplication", VT_UNKNOWN), Ret("inside", VT_I4)}},
        {8, "SetSize", InvokeKind::Method, {In("iNewSize", VT_I4)}},
    };
    return info;
}

}  // namespace

const std::vector<InterfaceInfo>& ModelBondsInterfaces() {
    // Built on the first call and kept, so callers may hold the reference. Map takes the first
    // entry, so the list must not be empty.
    static const std::vector<InterfaceInfo> interfaces{DescribeModelBonds()};
    return interfaces;
}

HRESULT CreateModelBonds(IUnknown* outer, REFIID iid, void** object) {
    return com::CreateObject<ModelBonds>(outer, iid, object);
}

// The three names go into the texts m_Bonds builds, such as "Bond index 5 is outside 0..3 - 1" and
// the box title "ModelBonds::AddBond".
ModelBonds::ModelBonds(IUnknown* outer)
    : ComObject(outer, &Module()), m_Bonds(kErrors, {"Bond", "bond", "ModelBonds"}) {}
ModelBonds::~ModelBonds() = default;

HRESULT ModelBonds::get_Metric(VARIANT* metric) {
    if (const HRESULT hr = kErrors.Results("Metric", metric); FAILED(hr)) return hr;
    return m_Bonds.GetMetric(metric);
}

HRESULT ModelBonds::put_Metric(VARIANT metric) { return m_Bonds.PutMetric(metric); }

HRESULT ModelBonds::Clear() { return m_Bonds.Clear(); }

HRESULT ModelBonds::AddBond(IUnknown* bond) {
    // On false the COM error has already been shown in a box; the failure code makes Add return
    // before it appends, so the list keeps its length.
    return m_Bonds.Add(bond, [](IModelBond& source, modelBond& copy) {
        return ModelBondFromObject(source, copy) ? S_OK : kErrors.Refuse("The bond could not be read", E_FAIL);
    });
}

HRESULT ModelBonds::FillBond(LONG index, IUnknown* bond) { return m_Bonds.FillItem(index, bond, FillModelBond); }

HRESULT ModelBonds::GetBond(LONG index, IUnknown** bond) {
    if (const HRESULT hr = kErrors.Results("GetBond", bond); FAILED(hr)) return hr;
    // Adding a bond does not read its tolerance, so one added from an object with tolerance 0.5
    // comes back in an object with 1.0.
    return m_Bonds.GetItem(index, bond, [](const modelBond& item, IModelBond** copy) {
        return CreateModelBond(item, kBondObjectTolerance, copy);
    });
}

HRESULT ModelBonds::GetNBonds(LONG* count) {
    if (const HRESULT hr = kErrors.Results("GetNBonds", count); FAILED(hr)) return hr;
    return m_Bonds.Count(count);
}

HRESULT ModelBonds::BondInReplicationVolume(IUnknown* bond, IUnknown* replication, LONG* inside) {
    if (const HRESULT hr = kErrors.Results("BondInReplicationVolume", inside); FAILED(hr)) return hr;
    return m_Bonds.InReplicationVolume(bond, replication, inside,
                                       [&](IModelBond& source, IReplication& volume, LONG* result) -> HRESULT {
                                           com::Variant start, end;
                                           if (const HRESULT hr = source.GetEndPoints(&start, &end); FAILED(hr))
                                               return hr;
                                           vector3D p, q;
                                           if (FAILED(VectorFromVariant(start, p)) || FAILED(VectorFromVariant(end, q)))
                                               return kErrors.Refuse("The bond's end points could not be read", E_FAIL);
                                           // The volume is asked about fractional points: with a
                                           // metric of 0.1 on the diagonal and 0 elsewhere, (5, 2,
                                           // 0) is tested as (0.5, 0.2, 0).
                                           const vector3D fp = m_Bonds.Metric() * p, fq = m_Bonds.Metric() * q;
                                           // Both ends must lie inside; one in and one out gives
                                           // 0. The result was set to 0 beforehand, so a failed
                                           // InVolume call leaves it at 0.
                                           LONG first = 0, second = 0;
                                           if (const HRESULT hr = volume.InVolume(fp.x, fp.y, fp.z, &first); FAILED(hr))
                                               return hr;
                                           if (const HRESULT hr = volume.InVolume(fq.x, fq.y, fq.z, &second);
                                               FAILED(hr))
                                               return hr;
                                           *result = first && second ? 1 : 0;
                                           return S_OK;
                                       });
}

HRESULT ModelBonds::SetSize(LONG newSize) {
    return kErrors.Guard([&]() -> HRESULT {
        // Checked before the cast below, where a negative LONG would become a huge size. The limit
        // itself, 16777216, is accepted and 16777217 refused.
        if (newSize < 0 || newSize > kLargestSize)
            return kErrors.Refuse("SetSize needs a number of bonds from 0 to " + std::to_string(kLargestSize));
        // Reserves room without changing the count: after SetSize(100) on an empty list GetNBonds
        // still gives 0, and SetSize(0) removes nothing. Growing may move the items, which
        // invalidates references into BondList.
        m_Bonds.Items().reserve(static_cast<std::size_t>(newSize));
        return S_OK;
    });
}

const DispatchMap<ModelBonds>& ModelBonds::Map() {
    using Self = ModelBonds;
    using A = DispatchArgs;
    constexpr InvokeKind M = InvokeKind::Method;
    static const DispatchMap<ModelBonds> map(
        ModelBondsInterfaces().front(),
        {
            {1, InvokeKind::PropertyGet, [](Self& s, A& a) { return s.get_Metric(a.VariantOut(0)); }},
            {1, InvokeKind::PropertyPut, [](Self& s, A& a) { return s.put_Metric(a.Variant(0)); }},
            {2, M, [](Self& s, A&) { return s.Clear(); }},
            {3, M, [](Self& s, A& a) { return s.AddBond(a.Unknown(0)); }},
            {4, M, [](Self& s, A& a) { return s.FillBond(a.I4(0), a.Unknown(1)); }},
            {5, M, [](Self& s, A& a) { return s.GetBond(a.I4(0), a.UnknownOut(1)); }},
            {6, M, [](Self& s, A& a) { return s.GetNBonds(a.I4Out(0)); }},
            {7, M, [](Self& s, A& a) { return s.BondInReplicationVolume(a.Unknown(0), a.Unknown(1), a.I4Out(2)); }},
            {8, M, [](Self& s, A& a) { return s.SetSize(a.I4(0)); }},
        });
    return map;
}

}  // namespace kerbos::component
