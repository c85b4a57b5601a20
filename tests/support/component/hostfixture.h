// A host of the built library in a temporary registry, as the desktop program meets it: the
// notices the library shows the user are caught, objects are created by class identifier
// through the component runtime's loader, and the libraries no longer in use are let go after
// each test. KerbosHost registers the library first; KerbosRuntime leaves that to the test.
#ifndef TESTS_SUPPORT_COMPONENT_HOSTFIXTURE_H
#define TESTS_SUPPORT_COMPONENT_HOSTFIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/notify/notify.h"
#include "platform/registry_fixture.h"
#include "support/component/registration.h"
#include "test_paths.h"

class KerbosRuntime : public TempRegistry {
protected:
    void SetUp() override {
        TempRegistry::SetUp();
        m_notices.clear();
        m_quiet = std::make_unique<platform::ScopedNotifyHandler>(
            [this](const std::string& caption, const std::string& text, platform::NotifyIcon) {
                m_notices.push_back(caption + ": " + text);
            });
    }
    void TearDown() override {
        platform::com::FreeUnusedLibraries();
        m_quiet.reset();
        TempRegistry::TearDown();
    }

    // An object of class `clsid` served through interface I, made by the loader.
    template <class I = IDispatch>
    static platform::com::ComPtr<I> Create(REFCLSID clsid) {
        platform::com::ComPtr<I> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, I::kIid, object.PutVoid()), S_OK)
            << platform::com::LastLoaderError();
        return object;
    }

    // The shared CIF file `name`, or empty when the shared files are not present.
    static std::string SharedCif(const std::string& name) {
        const std::string path = std::string(KERBOS_SHARED_CIF_DIR) + "/" + name;
        return std::filesystem::exists(path) ? path : std::string();
    }

    std::vector<std::string> m_notices;
    std::unique_ptr<platform::ScopedNotifyHandler> m_quiet;

};

class KerbosHost : public KerbosRuntime {
protected:
    void SetUp() override {
        KerbosRuntime::SetUp();
        ASSERT_EQ(RegisterKerbosLibrary(KERBOS_LIBRARY_PATH), S_OK) << platform::com::TakeErrorDescription(E_FAIL);
    }
};

#endif
