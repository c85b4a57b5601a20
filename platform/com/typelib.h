// Type-library descriptions as plain data, and IDispatch served from them.
//
// Conventions:
//  - A TypeLibraryInfo lists interfaces, enumerations and co-classes. An InterfaceInfo lists
//    its members in vtable order; each has a dispatch identifier, a name, an invoke kind and its
//    parameters in declaration order. A property's get and put share one identifier.
//  - Parameter types are VARTYPEs: VT_I2, VT_I4, VT_UI4, VT_R8, VT_BOOL, VT_BSTR, VT_VARIANT,
//    VT_UNKNOWN, VT_DISPATCH, or VT_ARRAY | a numeric type. The direction is In (passed by
//    value), Out (the caller passes VT_BYREF storage) or Retval (the last parameter, returned
//    as Invoke's result). A property get has its value as Retval, a property put as its last
//    In parameter.
//  - Descriptions must outlive everything built on them (keep them in static storage).
//
// Serving IDispatch: a class builds one static DispatchMap<Class> from its interface's
// description and a table of handlers (dispatch identifier and invoke kind -> function of the
// object and the call's arguments), and puts PLATFORM_COM_IMPLEMENT_DISPATCH(map) in its body.
// Invoke then
//  - finds the member by identifier and flags (DISP_E_MEMBERNOTFOUND when there is none or it
//    has no handler; a property get may be called with DISPATCH_METHOD);
//  - checks the argument count against the In and Out parameters (DISP_E_BADPARAMCOUNT) and
//    places named arguments (parameter indices from GetIDsOfNames; DISP_E_PARAMNOTFOUND for an
//    index that is not a parameter or is given twice);
//  - converts every In argument to its declared type with VariantChangeType (VT_VARIANT takes
//    any value; by-reference arguments are read through), stopping at the first failure with
//    its code (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW ...) and *argErr = its index in rgvarg;
//    an Out parameter must be passed by reference (DISP_E_TYPEMISMATCH otherwise);
//  - calls the handler with DispatchArgs: one VARIANT per declared parameter (Retval included)
//    holding the converted In values, and for Out and Retval parameters zero-initialised
//    storage of the declared type whose address the handler passes to the vtable method;
//  - on success writes the Out values through the caller's references, converted to the
//    referenced type, and the Retval into *result (or discards it when result is null). Targets
//    are [out]: their previous content is overwritten, not released;
//  - when the handler fails, returns DISP_E_EXCEPTION and fills EXCEPINFO (if given) with the
//    handler's code in scode and the description from this thread's error object (or the
//    code's text); Out values are then not written.
#ifndef PLATFORM_COM_TYPELIB_H
#define PLATFORM_COM_TYPELIB_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/errorinfo.h"
#include "platform/com/variant.h"
#include "platform/platform_export.h"

namespace platform::com {

enum class InvokeKind { Method, PropertyGet, PropertyPut };
enum class ParamDirection { In, Out, Retval };

struct ParamInfo {
    std::string name;
    VARTYPE type = VT_VARIANT;
    ParamDirection direction = ParamDirection::In;
};

struct MethodInfo {
    DISPID id = 0;
    std::string name;
    InvokeKind kind = InvokeKind::Method;
    std::vector<ParamInfo> params;
};

struct InterfaceInfo {
    IID iid{};
    std::string name;
    bool dual = true;  // false: a pure dispatch interface (event interfaces)
    std::string parent = "IDispatch";
    std::vector<MethodInfo> methods;  // vtable order

    // The first member with this identifier and kind, or null.
    PLATFORM_API const MethodInfo* Find(DISPID id, InvokeKind kind) const;
};

struct EnumConstant {
    std::string name;
    std::int32_t value = 0;
};

struct EnumInfo {
    std::string name;
    std::vector<EnumConstant> constants;
};

// A record (a structure passed by members whose names end in 2): its fields in memory order,
// packed without gaps. A field is `count` values of `type` (an array when above 1), or, with
// type VT_RECORD, the record named recordName.
struct RecordField {
    std::string name;
    VARTYPE type = VT_R8;
    std::uint32_t count = 1;
    std::string recordName;
};

struct RecordInfo {
    std::string name;
    std::vector<RecordField> fields;
    std::uint32_t size = 0;  // bytes
};

struct CoClassInfo {
    CLSID clsid{};
    std::string name;
    std::string defaultInterface;
    std::string eventInterface;  // empty when the class has no events
};

struct TypeLibraryInfo {
    GUID libid{};
    std::string name;
    std::uint16_t majorVersion = 1;
    std::uint16_t minorVersion = 0;
    std::vector<InterfaceInfo> interfaces;
    std::vector<EnumInfo> enums;
    std::vector<CoClassInfo> coclasses;
    std::vector<RecordInfo> records;

    PLATFORM_API const InterfaceInfo* FindInterface(REFIID iid) const;
    PLATFORM_API const InterfaceInfo* FindInterface(std::string_view interfaceName) const;  // case-insensitive
    PLATFORM_API const CoClassInfo* FindCoClass(REFCLSID clsid) const;
    PLATFORM_API const RecordInfo* FindRecord(std::string_view recordName) const;
};

// The arguments of one call, in declaration order, as the handler sees them.
class PLATFORM_API DispatchArgs {
public:
    DispatchArgs(const MethodInfo& method, std::span<VARIANT> values) : m_method(method), m_values(values) {}

    const MethodInfo& Method() const { return m_method; }
    std::size_t Count() const { return m_values.size(); }
    VARIANT& operator[](std::size_t i) { return m_values[i]; }

    // In values, already of the declared type.
    std::int16_t I2(std::size_t i) const { return m_values[i].iVal; }
    std::int32_t I4(std::size_t i) const { return m_values[i].lVal; }
    std::uint32_t UI4(std::size_t i) const { return m_values[i].ulVal; }
    double R8(std::size_t i) const { return m_values[i].dblVal; }
    VARIANT_BOOL Bool(std::size_t i) const { return m_values[i].boolVal; }
    BSTR Bstr(std::size_t i) const { return m_values[i].bstrVal; }
    IUnknown* Unknown(std::size_t i) const { return m_values[i].punkVal; }
    IDispatch* Dispatch(std::size_t i) const { return m_values[i].pdispVal; }
    SAFEARRAY* Array(std::size_t i) const { return m_values[i].parray; }
    const VARIANT& Variant(std::size_t i) const { return m_values[i]; }

    // Storage for Out and Retval parameters, to pass to the method.
    std::int16_t* I2Out(std::size_t i) { return &m_values[i].iVal; }
    std::int32_t* I4Out(std::size_t i) { return &m_values[i].lVal; }
    std::uint32_t* UI4Out(std::size_t i) { return &m_values[i].ulVal; }
    double* R8Out(std::size_t i) { return &m_values[i].dblVal; }
    VARIANT_BOOL* BoolOut(std::size_t i) { return &m_values[i].boolVal; }
    BSTR* BstrOut(std::size_t i) { return &m_values[i].bstrVal; }
    IUnknown** UnknownOut(std::size_t i) { return &m_values[i].punkVal; }
    IDispatch** DispatchOut(std::size_t i) { return &m_values[i].pdispVal; }
    SAFEARRAY** ArrayOut(std::size_t i) { return &m_values[i].parray; }
    VARIANT* VariantOut(std::size_t i) { return &m_values[i]; }

private:
    const MethodInfo& m_method;
    std::span<VARIANT> m_values;
};

class ModuleCounter;

// The IDispatch logic for one interface description, independent of the object.
class PLATFORM_API DispatchInterface {
public:
    using Call = std::function<HRESULT(DispatchArgs& args)>;

    explicit DispatchInterface(const InterfaceInfo& info);
    const InterfaceInfo& Info() const { return m_info; }

    HRESULT GetTypeInfoCount(unsigned int* count) const;
    // The type information holds `module` (the library of the object it describes) loaded.
    HRESULT GetTypeInfo(unsigned int index, LCID lcid, ITypeInfo** info, ModuleCounter* module = nullptr) const;
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, unsigned int count, LCID lcid, DISPID* ids) const;
    // The member that Invoke with these flags reaches, or null.
    const MethodInfo* Resolve(DISPID id, std::uint16_t flags) const;
    // Invoke for a resolved member (see the header comment); call runs the handler.
    HRESULT InvokeMember(const MethodInfo& member, REFIID iid, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* excepInfo, unsigned int* argErr, const Call& call) const;

private:
    const InterfaceInfo& m_info;
};

template <class Object>
class DispatchMap {
public:
    using Handler = std::function<HRESULT(Object& self, DispatchArgs& args)>;
    struct Entry {
        DISPID id;
        InvokeKind kind;
        Handler handler;
    };

    DispatchMap(const InterfaceInfo& info, std::vector<Entry> entries)
        : m_interface(info), m_entries(std::move(entries)) {}

    const InterfaceInfo& Info() const { return m_interface.Info(); }
    HRESULT GetTypeInfoCount(unsigned int* count) const { return m_interface.GetTypeInfoCount(count); }
    HRESULT GetTypeInfo(unsigned int index, LCID lcid, ITypeInfo** info, ModuleCounter* module = nullptr) const {
        return m_interface.GetTypeInfo(index, lcid, info, module);
    }
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, unsigned int count, LCID lcid, DISPID* ids) const {
        return m_interface.GetIDsOfNames(iid, names, count, lcid, ids);
    }
    HRESULT Invoke(Object& self, DISPID id, REFIID iid, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, unsigned int* argErr) const {
        const MethodInfo* member = m_interface.Resolve(id, flags);
        const Handler* handler = member ? Find(member->id, member->kind) : nullptr;
        if (!handler) return DISP_E_MEMBERNOTFOUND;
        return m_interface.InvokeMember(*member, iid, flags, params, result, excepInfo, argErr,
                                        [&](DispatchArgs& args) { return (*handler)(self, args); });
    }

private:
    const Handler* Find(DISPID id, InvokeKind kind) const {
        for (const Entry& e : m_entries)
            if (e.id == id && e.kind == kind && e.handler) return &e.handler;
        return nullptr;
    }
    DispatchInterface m_interface;
    std::vector<Entry> m_entries;
};

}  // namespace platform::com

// The four IDispatch methods of a class, served by a DispatchMap<ThisClass> (an expression,
// typically a call of a function returning a static map). No exception leaves them: building
// the map, the arguments or a type description can run out of memory.
#define PLATFORM_COM_IMPLEMENT_DISPATCH(map)                                                                   \
    HRESULT GetTypeInfoCount(unsigned int* count) override {                                                   \
        return ::platform::com::CallWithoutExceptions([&] { return (map).GetTypeInfoCount(count); });          \
    }                                                                                                          \
    HRESULT GetTypeInfo(unsigned int index, LCID lcid, ITypeInfo** info) override {                            \
        return ::platform::com::CallWithoutExceptions(                                                         \
            [&] { return (map).GetTypeInfo(index, lcid, info, this->OwningModule()); });                       \
    }                                                                                                          \
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, unsigned int count, LCID lcid, DISPID* ids) override {  \
        return ::platform::com::CallWithoutExceptions(                                                         \
            [&] { return (map).GetIDsOfNames(iid, names, count, lcid, ids); });                                \
    }                                                                                                          \
    HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params, VARIANT* result, \
                   EXCEPINFO* excepInfo, unsigned int* argErr) override {                                      \
        return ::platform::com::CallWithoutExceptions(                                                         \
            [&] { return (map).Invoke(*this, id, iid, lcid, flags, params, result, excepInfo, argErr); });     \
    }

#endif
