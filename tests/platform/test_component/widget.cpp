// A minimal in-process server with one aggregatable class, built the way component libraries
// use the platform: ComObjectBase, a DispatchMap over a described interface, ClassFactory and
// a module count behind DllCanUnloadNow.
#include "test_component/widget.h"

#include <type_traits>

#define WIDGET_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace platform::com;

ModuleCounter& Module() {
    static ModuleCounter counter;
    return counter;
}

const InterfaceInfo& WidgetInterface() {
    static const InterfaceInfo info{
        IWidget::kIid,
        "IWidget",
        true,
        "IDispatch",
        {
            {1, "Ping", InvokeKind::Method, {{"value", VT_I4, ParamDirection::Retval}}},
            {2, "Echo", InvokeKind::Method, {{"text", VT_BSTR}, {"copy", VT_BSTR, ParamDirection::Out}}},
        }};
    return info;
}

class Widget final : public IWidget, public ComObjectBase {
public:
    explicit Widget(IUnknown* outer) : ComObjectBase(outer, &Module()) {}

    PLATFORM_COM_DELEGATING_UNKNOWN
    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    HRESULT Ping(LONG* value) override {
        if (!value) return E_POINTER;
        *value = 42;
        return S_OK;
    }
    HRESULT Echo(BSTR text, BSTR* copy) override {
        if (!copy) return E_POINTER;
        *copy = SysAllocStringLen(text, SysStringLen(text));
        return S_OK;
    }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override {
        if (iid != IID_IDispatch && iid != IWidget::kIid) return E_NOINTERFACE;
        *object = static_cast<IWidget*>(this);
        return S_OK;
    }

private:
    static const DispatchMap<Widget>& Map() {
        static const DispatchMap<Widget> map(
            WidgetInterface(),
            {
                {1, InvokeKind::Method, [](Widget& w, DispatchArgs& a) { return w.Ping(a.I4Out(0)); }},
                {2, InvokeKind::Method, [](Widget& w, DispatchArgs& a) { return w.Echo(a.Bstr(0), a.BstrOut(1)); }},
            });
        return map;
    }
};

HRESULT CreateWidget(IUnknown* outer, REFIID iid, void** object) { return CreateObject<Widget>(outer, iid, object); }

}  // namespace

WIDGET_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_TestWidget) return CLASS_E_CLASSNOTAVAILABLE;
    return ClassFactory::Create(&CreateWidget, &Module(), iid, object);
}

WIDGET_EXPORT HRESULT DllCanUnloadNow() { return Module().Count() == 0 ? S_OK : S_FALSE; }

static_assert(std::is_same_v<decltype(&DllGetClassObject), DllGetClassObjectFunction>);
static_assert(std::is_same_v<decltype(&DllCanUnloadNow), DllCanUnloadNowFunction>);
