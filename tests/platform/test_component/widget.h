// The interface and identifiers of the test component, shared by the component and its tests.
#ifndef TESTS_PLATFORM_TEST_COMPONENT_WIDGET_H
#define TESTS_PLATFORM_TEST_COMPONENT_WIDGET_H

#include "platform/com/com.h"

inline constexpr CLSID CLSID_TestWidget = platform::com::MakeGuid("{5A1C0B42-7D3E-4F10-9C2B-6E8D1F0A3B71}");

// Dual: Ping (dispatch id 1) answers 42; Echo (2) hands back a copy of its text.
struct IWidget : IDispatch {
    static constexpr IID kIid = platform::com::MakeGuid("{5A1C0B44-7D3E-4F10-9C2B-6E8D1F0A3B71}");

    virtual HRESULT Ping(LONG* value) = 0;
    virtual HRESULT Echo(BSTR text, BSTR* copy) = 0;

protected:
    ~IWidget() = default;
};

#endif
