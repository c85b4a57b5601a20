// A test of the desktop program's layers against the real crystal component: kerbos registered
// into a temporary registry and created by class identifier, as the program does, with the
// library's warnings silenced. Derived fixtures call SetUp first and stop when it failed.
#ifndef TESTS_GIROVAN_COMPONENT_FIXTURE_H
#define TESTS_GIROVAN_COMPONENT_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "component/register_kerbos.h"
#include "girovan/description/sync.h"
#include "platform/com/com.h"
#include "platform/notify/notify.h"
#include "platform/registry_fixture.h"

class ComponentTest : public TempRegistry {
protected:
    void SetUp() override {
        TempRegistry::SetUp();
        m_quiet = std::make_unique<platform::ScopedNotifyHandler>(
            [](const std::string&, const std::string&, platform::NotifyIcon) {});
        ASSERT_EQ(RegisterKerbosLibrary(KERBOS_LIBRARY_PATH), S_OK);
        m_component = std::make_unique<girovan::CrystalComponent>();
    }
    void TearDown() override {
        m_component.reset();
        platform::com::FreeUnusedLibraries();
        m_quiet.reset();
        TempRegistry::TearDown();
    }

    IVexaCrystal& Crystal() { return **m_component; }

    std::unique_ptr<platform::ScopedNotifyHandler> m_quiet;  // the component's own warnings
    std::unique_ptr<girovan::CrystalComponent> m_component;
};

#endif
