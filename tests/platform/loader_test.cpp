#include "platform/com/loader.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "platform/com/com.h"
#include "platform/notify/notify.h"
#include "registry_fixture.h"
#include "test_component/widget.h"

namespace {

using namespace platform::com;
namespace registry = platform::registry;

constexpr CLSID kUnregistered = MakeGuid("{00000000-1111-2222-3333-444444444444}");
constexpr CLSID kNoServerKey = MakeGuid("{5A1C0B50-7D3E-4F10-9C2B-6E8D1F0A3B71}");
constexpr CLSID kMissingLibrary = MakeGuid("{5A1C0B51-7D3E-4F10-9C2B-6E8D1F0A3B71}");
constexpr CLSID kNoEntryPoint = MakeGuid("{5A1C0B52-7D3E-4F10-9C2B-6E8D1F0A3B71}");
constexpr CLSID kNotServed = MakeGuid("{5A1C0B53-7D3E-4F10-9C2B-6E8D1F0A3B71}");
constexpr const char* kMissingPath = "/nonexistent/libkerbos-missing.so";

bool LoadedBySystem(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

class Loader : public TempRegistry {
protected:
    void SetUp() override {
        TempRegistry::SetUp();
        registry::Transaction tx(registry::Root::ClassesRoot);
        ASSERT_EQ(tx.GetStatus(), registry::kSuccess);
        const registry::Key root = tx.RootKey();
        ASSERT_EQ(RegisterServerClass(root, Entry(CLSID_TestWidget, TEST_COMPONENT_PATH, "Platform.Widget")), 0);
        ASSERT_EQ(RegisterServerClass(root, Entry(kMissingLibrary, kMissingPath, "")), 0);
        ASSERT_EQ(RegisterServerClass(root, Entry(kNoEntryPoint, TEST_NO_ENTRY_PATH, "")), 0);
        ASSERT_EQ(RegisterServerClass(root, Entry(kNotServed, TEST_COMPONENT_PATH, "")), 0);
        registry::Key bare;
        ASSERT_EQ(root.Create("CLSID\\" + GuidToString(kNoServerKey), bare), 0);
        ASSERT_EQ(tx.Commit(), 0);
    }
    void TearDown() override {
        FreeUnusedLibraries();
        TempRegistry::TearDown();
    }
    static ClassRegistration Entry(const CLSID& clsid, const char* path, const std::string& progId) {
        ClassRegistration e;
        e.clsid = clsid;
        e.description = "Widget Class";
        e.progId = progId.empty() ? "" : progId + ".1";
        e.versionIndependentProgId = progId;
        e.modulePath = path;
        return e;
    }
};

TEST_F(Loader, CreatesARegisteredClassAndUnloadsItsLibraryAfterTheLastRelease) {
    ComPtr<IWidget> widget;
    ASSERT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, IWidget::kIid, widget.PutVoid()), S_OK)
        << LastLoaderError();
    EXPECT_EQ(LastLoaderError(), "");
    EXPECT_TRUE(IsLibraryLoaded(TEST_COMPONENT_PATH));

    LONG value = 0;
    ASSERT_EQ(widget->Ping(&value), S_OK);
    EXPECT_EQ(value, 42);
    Bstr copy;
    const Bstr text("Kerbos");
    ASSERT_EQ(widget->Echo(text.Get(), copy.Receive()), S_OK);
    EXPECT_EQ(copy.Utf8(), "Kerbos");

    // Late binding across the library boundary.
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(widget.As(dispatch), S_OK);
    std::u16string name = u"PING";
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    Variant result;
    ASSERT_EQ(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 42);

    EXPECT_EQ(FreeUnusedLibraries(), 0u);  // objects still alive
    widget.Reset();
    dispatch.Reset();
    EXPECT_EQ(FreeUnusedLibraries(), 1u);
    EXPECT_FALSE(IsLibraryLoaded(TEST_COMPONENT_PATH));
    EXPECT_FALSE(LoadedBySystem(TEST_COMPONENT_PATH));
}

TEST_F(Loader, AFactoryOrAServerLockKeepsTheLibraryLoaded) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TestWidget, CLSCTX_ALL, nullptr, IID_IClassFactory, factory.PutVoid()), S_OK);
    ASSERT_EQ(factory->LockServer(1), S_OK);
    factory.Reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLibraryLoaded(TEST_COMPONENT_PATH));

    ASSERT_EQ(CoGetClassObject(CLSID_TestWidget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.PutVoid()),
              S_OK);
    ComPtr<IUnknown> instance;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, instance.PutVoid()), S_OK);
    ASSERT_EQ(factory->LockServer(0), S_OK);
    factory.Reset();
    EXPECT_EQ(FreeUnusedLibraries(), 0u);
    instance.Reset();
    EXPECT_EQ(FreeUnusedLibraries(), 1u);
}

TEST_F(Loader, ProgrammaticIdentifiersResolveDirectlyOrThroughCurVer) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Platform.Widget.1", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestWidget);
    ASSERT_EQ(CLSIDFromString(u"platform.widget", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestWidget);

    ASSERT_EQ(registry::Key(registry::Root::ClassesRoot).DeleteTree("Platform.Widget\\CLSID"), 0);
    clsid = CLSID_NULL;
    ASSERT_EQ(ClsidFromProgId("Platform.Widget", clsid), S_OK);  // through CurVer
    EXPECT_EQ(clsid, CLSID_TestWidget);

    EXPECT_EQ(ClsidFromProgId("Platform.Nothing", clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(LastLoaderError(), "The programmatic identifier Platform.Nothing is not registered");
    EXPECT_EQ(CLSIDFromString(u"{5A1C0B42-7D3E", &clsid), CO_E_CLASSSTRING);
}

TEST_F(Loader, EveryFailureGivesItsCodeAndAClearText) {
    const std::string widgetId = GuidToString(CLSID_TestWidget);
    struct Case {
        CLSID clsid;
        std::uint32_t context;
        HRESULT expected;
        std::string text;  // the whole error text, or its beginning when it ends in "..."
    };
    const std::vector<Case> cases = {
        {kUnregistered, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG,
         "Class {00000000-1111-2222-3333-444444444444} is not registered"},
        {kNoServerKey, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG,
         "Class " + GuidToString(kNoServerKey) + " has no in-process server (InprocServer32)"},
        {kMissingLibrary, CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND,
         std::string("Cannot load ") + kMissingPath + ": " + kMissingPath + ": cannot open shared object file..."},
        {kNoEntryPoint, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL,
         std::string(TEST_NO_ENTRY_PATH) + " has no entry point DllGetClassObject"},
        {kNotServed, CLSCTX_INPROC_SERVER, CLASS_E_CLASSNOTAVAILABLE,
         std::string(TEST_COMPONENT_PATH) + " does not provide class " + GuidToString(kNotServed) + "..."},
        {CLSID_TestWidget, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG,
         "Class " + widgetId + ": only in-process servers are available"},
    };
    for (const Case& c : cases) {
        void* object = &object;
        EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, IID_IUnknown, &object), c.expected) << c.text;
        EXPECT_EQ(object, nullptr);
        const std::string text = LastLoaderError();
        if (c.text.ends_with("...")) {
            const std::string start = c.text.substr(0, c.text.size() - 3);
            EXPECT_EQ(text.substr(0, start.size()), start);
        } else {
            EXPECT_EQ(text, c.text);
        }
    }
    EXPECT_FALSE(IsLibraryLoaded(TEST_NO_ENTRY_PATH));

    // The class factory refuses aggregation for anything but IUnknown.
    ComPtr<IUnknown> outer;
    ASSERT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, outer.PutVoid()), S_OK);
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, outer.Get(), CLSCTX_INPROC_SERVER, IWidget::kIid, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(LastLoaderError(),
              "Cannot create an object of class " + widgetId + ": Class does not support aggregation");
    EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(Loader, ADamagedRegistryIsAReadErrorAndNoCrash) {
    WriteFile(MachineFile(), "kerbos-registry 1\n[CLSID\n");
    platform::ScopedNotifyHandler quiet([](const std::string&, const std::string&, platform::NotifyIcon) {});
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_READREGDB);
    EXPECT_EQ(LastLoaderError(), "Cannot read the registry entry of class " + GuidToString(CLSID_TestWidget) +
                                     ": The registry file is damaged.");
}

}  // namespace
