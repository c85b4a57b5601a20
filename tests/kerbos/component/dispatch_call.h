// Late-bound calls by name, as a scripting host makes them: GetIDsOfNames, then Invoke with
// the arguments reversed, and the description of a failure from EXCEPINFO.
#ifndef TESTS_KERBOS_COMPONENT_DISPATCH_CALL_H
#define TESTS_KERBOS_COMPONENT_DISPATCH_CALL_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/com.h"

struct DispatchResult {
    HRESULT hr = E_FAIL;
    platform::com::Variant value;
    std::string error;   // the description of a failed member (DISP_E_EXCEPTION)
    SCODE scode = S_OK;  // the member's own failure code
};

// Calls member `name` of `object` with flags (DISPATCH_METHOD, DISPATCH_PROPERTYGET or
// DISPATCH_PROPERTYPUT) and the arguments in declaration order; Out parameters are passed as
// references to the given variants.
inline DispatchResult CallByName(IDispatch& object, const std::string& name, std::uint16_t flags,
                                 std::vector<VARIANT> arguments = {}) {
    DispatchResult result;
    std::u16string wide = platform::com::Utf8ToUtf16(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    result.hr = object.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(result.hr)) {
        ADD_FAILURE() << "no member " << name;
        return result;
    }
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<unsigned int>(reversed.size()),
                      0};
    if (flags == DISPATCH_PROPERTYPUT) params.rgdispidNamedArgs = &putId, params.cNamedArgs = 1;
    EXCEPINFO exception{};
    unsigned int argErr = 0;
    result.hr = object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result.value, &exception, &argErr);
    if (result.hr == DISP_E_EXCEPTION) {
        result.error = platform::com::Utf8FromBstr(exception.bstrDescription);
        result.scode = exception.scode;
    }
    platform::com::ClearExcepInfo(&exception);
    return result;
}

// A by-reference variant for an Out parameter.
inline VARIANT RefTo(VARIANT& target) {
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &target;
    return ref;
}

#endif
