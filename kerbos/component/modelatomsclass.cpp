#include "kerbos/component/modelatomsclass.h"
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

constexpr ErrorOrigin kErrors{IModelAtoms::kIid, "IModelAtoms", "Kerbos.ModelAtoms"};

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

const std::vector<InterfaceInfo>& ModelAtomsInterfaces() {
    static const std::vector<InterfaceInfo> interfaces{DescribeModelAtoms()};
    return interfaces;
}

HRESULT CreateModelAtoms(IUnknown* outer, REFIID iid, void** object) {
    return com::CreateObject<ModelAtoms>(outer, iid, object);
}

ModelAtoms::ModelAtoms(IUnknown* outer) : ComObject(outer, &Module()) {}
ModelAtoms::~ModelAtoms() = default;

HRESULT ModelAtoms::CheckIndex(LONG index) const {
    if (index >= 0 && static_cast<std::size_t>(index) < m_Atoms.size()) return S_OK;
    return kErrors.Refuse("Atom index " + std::to_string(index) + " is outside 0.." + std::to_string(m_Atoms.size()) +
                          " - 1");
}

HRESULT ModelAtoms::GetNAtoms(LONG* count) {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(m_Atoms.size());
    return S_OK;
}

HRESULT ModelAtoms::Clear() {
    m_Atoms.clear();
    return S_OK;
}

HRESULT ModelAtoms::AddAtom(IUnknown* atom) {
    return kErrors.Guard([&]() -> HRESULT {
        ComPtr<IModelAtom> source;
        const HRESULT hr = atom ? atom->QueryInterface(IModelAtom::kIid, source.PutVoid()) : E_POINTER;
        if (FAILED(hr)) {
            const std::string text = "The object given is not a model atom (" + ErrorText(hr) + ")";
            LibraryMessage("ModelAtoms::AddAtom", text);
            return kErrors.Refuse(text, hr);
        }
        m_Atoms.push_back(ModelAtomFromObject(*source));
        return S_OK;
    });
}

HRESULT ModelAtoms::GetAtom(LONG index, IUnknown** atom) {
    return kErrors.Guard([&]() -> HRESULT {
        if (!atom) return E_POINTER;
        *atom = nullptr;
        if (const HRESULT hr = CheckIndex(index); FAILED(hr)) return hr;
        IModelAtom* copy = nullptr;
        if (const HRESULT hr = CreateModelAtom(m_Atoms[static_cast<std::size_t>(index)], &copy); FAILED(hr)) return hr;
        *atom = copy;
        return S_OK;
    });
}

HRESULT ModelAtoms::FillAtom(LONG index, IUnknown* atom) {
    return kErrors.Guard([&]() -> HRESULT {
        if (const HRESULT hr = CheckIndex(index); FAILED(hr)) return hr;
        ComPtr<IModelAtom> target;
        if (!atom || FAILED(atom->QueryInterface(IModelAtom::kIid, target.PutVoid())))
            return kErrors.Refuse("FillAtom needs a model atom to fill");
        return FillModelAtom(m_Atoms[static_cast<std::size_t>(index)], *target);
    });
}

HRESULT ModelAtoms::get_Metric(VARIANT* metric) {
    return kErrors.Guard([&]() -> HRESULT {
        if (!metric) return E_POINTER;
        return PackMatrix(m_Metric, metric);
    });
}

HRESULT ModelAtoms::put_Metric(VARIANT metric) {
    return kErrors.Guard([&]() -> HRESULT {
        matrix m;
        if (FAILED(MatrixFromVariant(metric, m)))
            return kErrors.Refuse("Metric needs an array of 9 numbers (row-major)");
        m_Metric = m;
        return S_OK;
    });
}

HRESULT ModelAtoms::AtomInReplicationVolume(IUnknown* atom, IUnknown* replication, LONG* inside) {
    return kErrors.Guard([&]() -> HRESULT {
        if (!inside) return E_POINTER;
        *inside = 0;
        ComPtr<IModelAtom> source;
        ComPtr<IReplication> volume;
        if (!atom || FAILED(atom->QueryInterface(IModelAtom::kIid, source.PutVoid())))
            return kErrors.Refuse("AtomInReplicationVolume needs a model atom");
        if (!replication || FAILED(replication->QueryInterface(IReplication::kIid, volume.PutVoid())))
            return kErrors.Refuse("AtomInReplicationVolume needs a replication volume");
        double x = 0, y = 0, z = 0;
        if (const HRESULT hr = source->GetPosition2(&x, &y, &z); FAILED(hr)) return hr;
        const vector3D f = m_Metric * vector3D(x, y, z);
        return volume->InVolume(f.x, f.y, f.z, inside);
    });
}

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
