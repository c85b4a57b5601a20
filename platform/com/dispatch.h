// Late binding: IDispatch, and the type information it can hand out.
//
// Conventions:
//  - IDispatch occupies slots 3..6 after IUnknown's three: GetTypeInfoCount, GetTypeInfo,
//    GetIDsOfNames, Invoke. A dual interface adds its own methods from slot 7 on.
//  - GetIDsOfNames(IID_NULL, names, count, lcid, ids): names[0] is a member, names[1..] are
//    its parameters; unknown names give DISP_E_UNKNOWNNAME with DISPID_UNKNOWN in their ids.
//  - Invoke(id, IID_NULL, lcid, flags, params, result, excepInfo, argErr): flags are
//    DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT (argument named
//    DISPID_PROPERTYPUT); params as in variant.h (reversed); result may be null; when a member
//    fails it returns DISP_E_EXCEPTION and fills excepInfo (if given); on a bad argument *argErr
//    is the index of that argument in params->rgvarg.
//  - ITypeInfo here is this platform's own: it hands out the plain description of one interface
//    (typelib.h) instead of the host's type-information interface.
#ifndef PLATFORM_COM_DISPATCH_H
#define PLATFORM_COM_DISPATCH_H

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace platform::com {
struct InterfaceInfo;
}

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

enum : std::uint16_t {
    DISPATCH_METHOD = 0x1,
    DISPATCH_PROPERTYGET = 0x2,
    DISPATCH_PROPERTYPUT = 0x4,
    DISPATCH_PROPERTYPUTREF = 0x8,
};

inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

struct ITypeInfo : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{6B0E5C51-3F2A-4D7E-9A61-2C8E4B1D7F30}");

    // The description stays valid as long as the object that gave out this type information.
    virtual HRESULT GetInterfaceInfo(const platform::com::InterfaceInfo** info) = 0;

protected:
    ~ITypeInfo() = default;
};

struct IDispatch : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{00020400-0000-0000-C000-000000000046}");

    virtual HRESULT GetTypeInfoCount(unsigned int* count) = 0;
    virtual HRESULT GetTypeInfo(unsigned int index, LCID lcid, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, unsigned int count, LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* excepInfo, unsigned int* argErr) = 0;

protected:
    ~IDispatch() = default;
};

inline constexpr IID IID_IDispatch = IDispatch::kIid;
inline constexpr IID IID_ITypeInfo = ITypeInfo::kIid;

#endif
