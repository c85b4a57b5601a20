/*
 * Keeps a replication volume, a minimum and a maximum along three axes, and offers it to COM
 * callers as separate doubles or as arrays in a VARIANT. The setters store the new ranges in
 * m_Replication and then call Changed, which passes the volume to the handler set through
 * IReplicationAccess; the reading members call no handler. Out pointers go through kErrors.Results
 * before anything is written to them. Late-bound calls arrive through Map, whose ids and argument
 * positions must agree with DescribeReplication.
 */
#include "kerbos/component/replicationclass.h"
#include "kerbos/component/describe.h"

#include <string>
#include <vector>

#include "kerbos/component/modelobjects.h"

namespace kerbos::component {
namespace {

constexpr ErrorOrigin kErrors{IReplication::kIid, "IReplication", "Kerbos.Replication"};

// Ids and parameter order here are a contract with Map: the position of a parameter in its list is
// the index Map uses to fetch it, with a Ret parameter counted last. InVolume, for example, has x,
// y and z at 0 to 2 and its result at 3.
InterfaceInfo DescribeReplication() {
    InterfaceInfo info{IID_IReplication, "IReplication", true, "IDispatch", {}};
    info.methods = {
        {1,
         "SetReplication",
         InvokeKind::Method,
         {In("min_a", VT_R8), In("max_a", VT_R8), In("min_b", VT_R8), In("max_b", VT_R8), In("min_c", VT_R8),
          In("max_c", VT_R8)}},
        {2, "SetReplication2", InvokeKind::Method, {In("ranges", VT_VARIANT)}},
        {3,
         "GetReplication",
         InvokeKind::Method,
         {Out("min_a", VT_R8), Out("max_a", VT_R8), Out("min_b", VT_R8), Out("max_b", VT_R8), Out("min_c", VT_R8),
          Out("max_c", VT_R8)}},
        {4, "GetReplication2", InvokeKind::Method, {Out("ranges", VT_VARIANT)}},
        {5, "InVolume", InvokeKind::Method, {In("x", VT_R8), In("y", VT_R8), In("z", VT_R8), Ret("inside", VT_I4)}},
        {6, "InVolume2", InvokeKind::Method, {In("Position", VT_VARIANT), Ret("inside", VT_I4)}},
        {7, "GetCentre", InvokeKind::Method, {Ret("centre", VT_VARIANT)}},
        {8, "GetRadius", InvokeKind::Method, {Ret("radius", VT_VARIANT)}},
    };
    return info;
}

}  // namespace

const std::vector<InterfaceInfo>& ReplicationInterfaces() {
    static const std::vector<InterfaceInfo> interfaces{DescribeReplication()};
    return interfaces;
}

HRESULT CreateReplication(IUnknown* outer, REFIID iid, void** object) {
    return com::CreateObject<Replication>(outer, iid, object);
}

Replication::Replication(IUnknown* outer) : ComObject(outer, &Module()) {}
Replication::~Replication() = default;

// Runs after the model holds the new ranges, so the handler sees the finished volume. An empty
// handler is skipped.
void Replication::Changed() {
    // A copy: the handler may replace itself.
    if (const auto handler = m_Handler) handler(m_Replication);
}

HRESULT Replication::SetReplication(double minA, double maxA, double minB, double maxB, double minC, double maxC) {
    return kErrors.Guard([&] {
        m_Replication.SetReplication(minA, maxA, minB, maxB, minC, maxC);
        // The handler runs inside Guard, after the ranges are stored: if it throws, the new volume
        // stays in place.
        Changed();
        return S_OK;
    });
}

HRESULT Replication::SetReplication2(VARIANT ranges) {
    return kErrors.Guard([&]() -> HRESULT {
        std::vector<double> values;
        // An unreadable VARIANT and a short array get the same refusal, before the model is
        // touched, so the old volume stays and no handler runs. An array longer than 6 is
        // accepted.
        if (FAILED(com::ReadDoubleArray(ranges, values)) || values.size() < 6)
            return kErrors.Refuse(
                "SetReplication2 needs an array of 6 numbers (min_a, max_a, min_b, max_b, min_c, max_c)", E_INVALIDARG);
        m_Replication.SetReplication(values.data());
        Changed();
        return S_OK;
    });
}

HRESULT Replication::GetReplication(double* minA, double* maxA, double* minB, double* maxB, double* minC,
                                    double* maxC) {
    if (const HRESULT hr = kErrors.Results("GetReplication", minA, maxA, minB, maxB, minC, maxC); FAILED(hr)) return hr;
    *minA = m_Replication.Min(0), *maxA = m_Replication.Max(0);
    *minB = m_Replication.Min(1), *maxB = m_Replication.Max(1);
    *minC = m_Replication.Min(2), *maxC = m_Replication.Max(2);
    return S_OK;
}

HRESULT Replication::GetReplication2(VARIANT* ranges) {
    if (const HRESULT hr = kErrors.Results("GetReplication2", ranges); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        double values[6];
        m_Replication.GetReplication(values);
        *ranges = com::MakeDoubleArray(values);
        // A VARIANT still VT_EMPTY after MakeDoubleArray means that no array was made, which is
        // reported as lack of memory.
        return ranges->vt == VT_EMPTY ? E_OUTOFMEMORY : S_OK;
    });
}

HRESULT Replication::InVolume(double x, double y, double z, LONG* inside) {
    if (const HRESULT hr = kErrors.Results("InVolume", inside); FAILED(hr)) return hr;
    return PutValue(inside, m_Replication.InVolume(x, y, z) ? 1 : 0);
}

HRESULT Replication::InVolume2(VARIANT position, LONG* inside) {
    if (const HRESULT hr = kErrors.Results("InVolume2", inside); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT {
        // A position that cannot be read as a vector counts as outside: the caller gets 0 with
        // S_OK, not an error. The && matters, since f is tested against the volume only once it
        // has been filled.
        vector3D f;
        *inside = SUCCEEDED(VectorFromVariant(position, f)) && m_Replication.InVolume(f) ? 1 : 0;
        return S_OK;
    });
}

HRESULT Replication::GetCentre(VARIANT* centre) {
    if (const HRESULT hr = kErrors.Results("GetCentre", centre); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT { return PackVector(m_Replication.GetCentre(), centre); });
}

HRESULT Replication::GetRadius(VARIANT* radius) {
    if (const HRESULT hr = kErrors.Results("GetRadius", radius); FAILED(hr)) return hr;
    return kErrors.Guard([&]() -> HRESULT { return PackVector(m_Replication.GetRadius(), radius); });
}

// The table is built on the first call and shared by all instances, which is why the entries take
// the object as a parameter instead of capturing it.
const DispatchMap<Replication>& Replication::Map() {
    using Self = Replication;
    using A = DispatchArgs;
    constexpr InvokeKind M = InvokeKind::Method;
    static const DispatchMap<Replication> map(
        ReplicationInterfaces().front(),
        {
            {1, M,
             [](Self& s, A& a) { return s.SetReplication(a.R8(0), a.R8(1), a.R8(2), a.R8(3), a.R8(4), a.R8(5)); }},
            {2, M, [](Self& s, A& a) { return s.SetReplication2(a.Variant(0)); }},
            {3, M,
             [](Self& s, A& a) {
                 return s.GetReplication(a.R8Out(0), a.R8Out(1), a.R8Out(2), a.R8Out(3), a.R8Out(4), a.R8Out(5));
             }},
            {4, M, [](Self& s, A& a) { return s.GetReplication2(a.VariantOut(0)); }},
            {5, M, [](Self& s, A& a) { return s.InVolume(a.R8(0), a.R8(1), a.R8(2), a.I4Out(3)); }},
            {6, M, [](Self& s, A& a) { return s.InVolume2(a.Variant(0), a.I4Out(1)); }},
            {7, M, [](Self& s, A& a) { return s.GetCentre(a.VariantOut(0)); }},
            {8, M, [](Self& s, A& a) { return s.GetRadius(a.VariantOut(0)); }},
        });
    return map;
}

}  // namespace kerbos::component
