#include "platform/com/typelib.h"

#include "platform/com/errorinfo.h"
#include "platform/com/object.h"

namespace platform::com {
namespace {

char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool SameName(LPCOLESTR wide, std::string_view name) {
    if (!wide) return false;
    const std::u16string w = Utf8ToUtf16(name);
    std::size_t i = 0;
    for (; wide[i] && i < w.size(); ++i)
        if (Fold(wide[i]) != Fold(w[i])) return false;
    return !wide[i] && i == w.size();
}

bool SameNameNarrow(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

class TypeInfo final : public ComObject<Implements<ITypeInfo>> {
public:
    // The description lives in the module of the object that handed it out, which stays loaded
    // as long as this type information lives.
    TypeInfo(IUnknown* outer, const InterfaceInfo& info, ModuleCounter* module)
        : ComObject(outer, module), m_info(info) {}
    HRESULT GetInterfaceInfo(const InterfaceInfo** info) override {
        if (!info) return E_POINTER;
        *info = &m_info;
        return S_OK;
    }

private:
    const InterfaceInfo& m_info;
};

// Zero storage of a declared type for an Out or Retval parameter.
void InitOut(VARIANT& v, VARTYPE type) {
    VariantInit(&v);
    if (type != VT_VARIANT) v.vt = type;
}

// Writes an Out value through the caller's reference, converted to the referenced type.
// The value is consumed (moved or cleared).
HRESULT StoreOut(VARIANT& value, VARIANT& target) {
    if (target.vt == (VT_BYREF | VT_VARIANT)) {
        if (!target.pvarVal) return E_POINTER;
        *target.pvarVal = value;  // [out]: overwritten, not released
        VariantInit(&value);
        return S_OK;
    }
    const VARTYPE type = target.vt & ~VT_BYREF;
    VARIANT converted;
    VariantInit(&converted);
    if (const HRESULT hr = VariantChangeType(&converted, &value, 0, type); FAILED(hr)) {
        VariantClear(&value);
        return hr;
    }
    VariantClear(&value);
    if (!target.byref) {
        VariantClear(&converted);
        return E_POINTER;
    }
    if (type & VT_ARRAY) {
        *target.pparray = converted.parray;
        return S_OK;
    }
    switch (type) {
        case VT_I2: *target.piVal = converted.iVal; break;
        case VT_I4: *target.plVal = converted.lVal; break;
        case VT_UI4: *target.pulVal = converted.ulVal; break;
        case VT_R8: *target.pdblVal = converted.dblVal; break;
        case VT_BOOL: *target.pboolVal = converted.boolVal; break;
        case VT_ERROR: *target.pscode = converted.scode; break;
        case VT_BSTR: *target.pbstrVal = converted.bstrVal; break;
        case VT_UNKNOWN: *target.ppunkVal = converted.punkVal; break;
        case VT_DISPATCH: *target.ppdispVal = converted.pdispVal; break;
        default: VariantClear(&converted); return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

struct LocalValues {
    std::vector<VARIANT> values;
    explicit LocalValues(std::size_t n) : values(n) {
        for (VARIANT& v : values) VariantInit(&v);
    }
    ~LocalValues() {
        for (VARIANT& v : values) VariantClear(&v);
    }
};

}  // namespace

const MethodInfo* InterfaceInfo::Find(DISPID id, InvokeKind kind) const {
    for (const MethodInfo& m : methods)
        if (m.id == id && m.kind == kind) return &m;
    return nullptr;
}

const InterfaceInfo* TypeLibraryInfo::FindInterface(REFIID iid) const {
    for (const InterfaceInfo& i : interfaces)
        if (i.iid == iid) return &i;
    return nullptr;
}

const InterfaceInfo* TypeLibraryInfo::FindInterface(std::string_view interfaceName) const {
    for (const InterfaceInfo& i : interfaces)
        if (SameNameNarrow(i.name, interfaceName)) return &i;
    return nullptr;
}

const RecordInfo* TypeLibraryInfo::FindRecord(std::string_view recordName) const {
    for (const RecordInfo& r : records)
        if (r.name == recordName) return &r;
    return nullptr;
}

const CoClassInfo* TypeLibraryInfo::FindCoClass(REFCLSID clsid) const {
    for (const CoClassInfo& c : coclasses)
        if (c.clsid == clsid) return &c;
    return nullptr;
}

DispatchInterface::DispatchInterface(const InterfaceInfo& info) : m_info(info) {}

HRESULT DispatchInterface::GetTypeInfoCount(unsigned int* count) const {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT DispatchInterface::GetTypeInfo(unsigned int index, LCID, ITypeInfo** info, ModuleCounter* module) const {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return CreateObject<TypeInfo>(nullptr, IID_ITypeInfo, reinterpret_cast<void**>(info), m_info, module);
}

HRESULT DispatchInterface::GetIDsOfNames(REFIID iid, LPOLESTR* names, unsigned int count, LCID, DISPID* ids) const {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (count == 0) return S_OK;
    if (!names || !ids) return E_POINTER;
    for (unsigned int i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    HRESULT hr = S_OK;
    // Parameter names are looked up in every member of that name (a property's get and put).
    const MethodInfo* first = nullptr;
    for (const MethodInfo& m : m_info.methods) {
        if (!SameName(names[0], m.name)) continue;
        if (!first) first = &m;
        for (unsigned int n = 1; n < count; ++n)
            for (std::size_t p = 0; p < m.params.size(); ++p)
                if (ids[n] == DISPID_UNKNOWN && SameName(names[n], m.params[p].name)) ids[n] = static_cast<DISPID>(p);
    }
    if (!first) return DISP_E_UNKNOWNNAME;
    ids[0] = first->id;
    for (unsigned int n = 1; n < count; ++n)
        if (ids[n] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    return hr;
}

const MethodInfo* DispatchInterface::Resolve(DISPID id, std::uint16_t flags) const {
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return m_info.Find(id, InvokeKind::PropertyPut);
    if (flags & DISPATCH_METHOD)
        if (const MethodInfo* m = m_info.Find(id, InvokeKind::Method)) return m;
    if (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) return m_info.Find(id, InvokeKind::PropertyGet);
    return nullptr;
}

HRESULT DispatchInterface::InvokeMember(const MethodInfo& member, REFIID iid, std::uint16_t, DISPPARAMS* params,
                                        VARIANT* result, EXCEPINFO* excepInfo, unsigned int* argErr,
                                        const Call& call) const {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    static DISPPARAMS none{nullptr, nullptr, 0, 0};
    DISPPARAMS& p = params ? *params : none;
    if (p.cNamedArgs > p.cArgs || (p.cArgs > 0 && !p.rgvarg) || (p.cNamedArgs > 0 && !p.rgdispidNamedArgs))
        return E_INVALIDARG;

    const std::size_t declared = member.params.size();
    std::size_t passed = 0;  // In and Out parameters, which the caller supplies
    for (const ParamInfo& param : member.params)
        if (param.direction != ParamDirection::Retval) ++passed;
    if (p.cArgs != passed) return DISP_E_BADPARAMCOUNT;

    // slot[i]: index in rgvarg of the argument for parameter i.
    constexpr unsigned int kUnset = ~0u;
    std::vector<unsigned int> slot(declared, kUnset);
    const unsigned int positional = p.cArgs - p.cNamedArgs;
    for (unsigned int k = 0; k < positional; ++k) slot[k] = p.cArgs - 1 - k;
    for (unsigned int n = 0; n < p.cNamedArgs; ++n) {
        DISPID index = p.rgdispidNamedArgs[n];
        if (index == DISPID_PROPERTYPUT && member.kind == InvokeKind::PropertyPut && passed > 0)
            index = static_cast<DISPID>(passed - 1);
        if (index < 0 || static_cast<std::size_t>(index) >= declared ||
            member.params[static_cast<std::size_t>(index)].direction == ParamDirection::Retval ||
            slot[static_cast<std::size_t>(index)] != kUnset) {
            if (argErr) *argErr = n;
            return DISP_E_PARAMNOTFOUND;
        }
        slot[static_cast<std::size_t>(index)] = n;
    }
    for (std::size_t i = 0; i < declared; ++i)
        if (member.params[i].direction != ParamDirection::Retval && slot[i] == kUnset) return DISP_E_PARAMNOTOPTIONAL;

    LocalValues locals(declared);
    for (std::size_t i = 0; i < declared; ++i) {
        const ParamInfo& param = member.params[i];
        VARIANT& local = locals.values[i];
        if (param.direction == ParamDirection::In) {
            const VARIANT& arg = p.rgvarg[slot[i]];
            const HRESULT hr = param.type == VT_VARIANT ? VariantCopyInd(&local, &arg)
                                                        : VariantChangeType(&local, &arg, 0, param.type);
            if (FAILED(hr)) {
                if (argErr) *argErr = slot[i];
                return hr == E_INVALIDARG ? DISP_E_TYPEMISMATCH : hr;
            }
        } else {
            if (param.direction == ParamDirection::Out && !(p.rgvarg[slot[i]].vt & VT_BYREF)) {
                if (argErr) *argErr = slot[i];
                return DISP_E_TYPEMISMATCH;
            }
            InitOut(local, param.type);
        }
    }

    DispatchArgs args(member, locals.values);
    const HRESULT hr = call(args);
    if (FAILED(hr)) {
        const std::string description = TakeErrorDescription(hr);
        if (excepInfo) {
            ClearExcepInfo(excepInfo);
            excepInfo->scode = hr;
            excepInfo->bstrSource = BstrFromUtf8(m_info.name);
            excepInfo->bstrDescription = BstrFromUtf8(description);
        }
        return DISP_E_EXCEPTION;
    }

    HRESULT outcome = S_OK;
    for (std::size_t i = 0; i < declared; ++i) {
        const ParamInfo& param = member.params[i];
        if (param.direction == ParamDirection::Out) {
            const HRESULT store = StoreOut(locals.values[i], p.rgvarg[slot[i]]);
            if (FAILED(store) && SUCCEEDED(outcome)) {
                outcome = store;
                if (argErr) *argErr = slot[i];
            }
        } else if (param.direction == ParamDirection::Retval && result) {
            *result = locals.values[i];  // [out]: overwritten, not released
            VariantInit(&locals.values[i]);
        }
    }
    return outcome;
}

}  // namespace platform::com
