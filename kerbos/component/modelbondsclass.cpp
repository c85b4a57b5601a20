#include "kerbos/component/modelbondsclass.h"
#include "kerbos/component/describe.h"

#include <string>
#include <utility>

#include "kerbos/component/modelobjects.h"
#include "kerbos/core/librarymessage.h"
#include "kerbos/ireplication.h"

namespace kerbos::component {
namespace {

namespace com = platform::com;
using com::ComPtr;
using com::DispatchArgs;
using com::DispatchMap;
using com::InterfaceInfo;
using com::InvokeKind;

constexpr ErrorOrigin kErrors{IModelBonds::kIid, "IModelBonds", "Kerbos.ModelBonds"};
// The tolerance of the ModelBond objects GetBond makes (that of a new ModelBond).
constexpr double kBondObjectTolerance = 1.0;
// More bonds than this are no structure model's: SetSize refuses them.
constexpr LONG kLargestSize = 1 << 24;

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
    static const std::vector<InterfaceInfo> interfaces{DescribeModelBonds()};
    return interfaces;
}

HRESULT CreateModelBonds(IUnknown* outer, REFIID iid, void** object) {
    return com::CreateObject<ModelBonds>(outer, iid, object);
}

ModelBonds::ModelBonds(IUnknown* outer) : ComObject(outer, &Module()) {}
ModelBonds::~ModelBonds() = default;

HRESULT ModelBonds::CheckIndex(LONG index) const {
    if (index >= 0 && static_cast<std::size_t>(index) < m_Bonds.size()) return S_OK;
    return kErrors.Refuse("Bond index " + std::to_string(index) + " is outside 0.." + std::to_string(m_Bonds.size()) +
                          " - 1");
}

HRESULT ModelBonds::get_Metric(VARIANT* metric) {
    return kErrors.Guard([&]() -> HRESULT {
        if (!metric) return E_POINTER;
        return PackMatrix(m_Metric, metric);
    });
}

HRESULT ModelBonds::put_Metric(VARIANT metric) {
    return kErrors.Guard([&]() -> HRESULT {
        matrix m;
        if (FAILED(MatrixFromVariant(metric, m)))
            return kErrors.Refuse("Metric needs an array of 9 numbers (row-major)");
        m_Metric = m;
        return S_OK;
    });
}

HRESULT ModelBonds::Clear() {
    m_Bonds.clear();
    return S_OK;
}

HRESULT ModelBonds::AddBond(IUnknown* bond) {
    return kErrors.Guard([&]() -> HRESULT {
        ComPtr<IModelBond> source;
        const HRESULT hr = bond ? bond->QueryInterface(IModelBond::kIid, source.PutVoid()) : E_POINTER;
        if (FAILED(hr)) {
            const std::string text = "The object given is not a model bond (" + ErrorText(hr) + ")";
            LibraryMessage("ModelBonds::AddBond", text);
            return kErrors.Refuse(text, hr);
        }
        modelBond copy;
        if (!ModelBondFromObject(*source, copy)) return kErrors.Refuse("The bond could not be read", E_FAIL);
        m_Bonds.push_back(std::move(copy));
        return S_OK;
    });
}

HRESULT ModelBonds::FillBond(LONG index, IUnknown* bond) {
    return kErrors.Guard([&]() -> HRESULT {
        if (const HRESULT hr = CheckIndex(index); FAILED(hr)) return hr;
        ComPtr<IModelBond> target;
        if (!bond || FAILED(bond->QueryInterface(IModelBond::kIid, target.PutVoid())))
            return kErrors.Refuse("FillBond needs a model bond to fill");
        return FillModelBond(m_Bonds[static_cast<std::size_t>(index)], *target);
    });
}

HRESULT ModelBonds::GetBond(LONG index, IUnknown** bond) {
    return kErrors.Guard([&]() -> HRESULT {
        if (!bond) return E_POINTER;
        *bond = nullptr;
        if (const HRESULT hr = CheckIndex(index); FAILED(hr)) return hr;
        IModelBond* copy = nullptr;
        if (const HRESULT hr = CreateModelBond(m_Bonds[static_cast<std::size_t>(index)], kBondObjectTolerance, &copy);
            FAILED(hr))
            return hr;
        *bond = copy;
        return S_OK;
    });
}

HRESULT ModelBonds::GetNBonds(LONG* count) {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(m_Bonds.size());
    return S_OK;
}

HRESULT ModelBonds::BondInReplicationVolume(IUnknown* bond, IUnknown* replication, LONG* inside) {
    return kErrors.Guard([&]() -> HRESULT {
        if (!inside) return E_POINTER;
        *inside = 0;
        ComPtr<IModelBond> source;
        ComPtr<IReplication> volume;
        if (!bond || FAILED(bond->QueryInterface(IModelBond::kIid, source.PutVoid())))
            return kErrors.Refuse("BondInReplicationVolume needs a model bond");
        if (!replication || FAILED(replication->QueryInterface(IReplication::kIid, volume.PutVoid())))
            return kErrors.Refuse("BondInReplicationVolume needs a replication volume");
        com::Variant start, end;
        if (const HRESULT hr = source->GetEndPoints(&start, &end); FAILED(hr)) return hr;
        vector3D p, q;
        if (FAILED(VectorFromVariant(start, p)) || FAILED(VectorFromVariant(end, q)))
            return kErrors.Refuse("The bond's end points could not be read", E_FAIL);
        const vector3D fp = m_Metric * p, fq = m_Metric * q;
        LONG first = 0, second = 0;
        if (const HRESULT hr = volume->InVolume(fp.x, fp.y, fp.z, &first); FAILED(hr)) return hr;
        if (const HRESULT hr = volume->InVolume(fq.x, fq.y, fq.z, &second); FAILED(hr)) return hr;
        *inside = first && second ? 1 : 0;
        return S_OK;
    });
}

HRESULT ModelBonds::SetSize(LONG newSize) {
    return kErrors.Guard([&]() -> HRESULT {
        if (newSize < 0 || newSize > kLargestSize)
            return kErrors.Refuse("SetSize needs a number of bonds from 0 to " + std::to_string(kLargestSize));
        m_Bonds.reserve(static_cast<std::size_t>(newSize));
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
