// The stand-ins of the library's dialog hooks in a process without the widget toolkit: the
// diffraction objects' dialogs are not shown, the library says why, and nothing changes.
#include "kerbos/component/dialogloader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kerbos/diffraction/diffractionhooks.h"
#include "kerbos/diffraction/powder.h"
#include "kerbos/diffraction/radiation.h"
#include "platform/notify/notify.h"
#include "platform/registry_fixture.h"

namespace {

class StandIns : public TempRegistry {
protected:
    std::vector<std::string> m_notices;
    platform::ScopedNotifyHandler m_record{
        [this](const std::string& caption, const std::string& text, platform::NotifyIcon) {
            m_notices.push_back(caption + ": " + text);
        }};
};

TEST_F(StandIns, DiffractionDialogsAreNotShownWithoutADesktopAndSayWhy) {
    const kerbos::DiffractionHooks& hooks = kerbos::GetDiffractionHooks();
    ASSERT_TRUE(hooks.radiationDialog && hooks.powderDialog && hooks.phaseDialog);

    CRadiation radiation;
    ASSERT_EQ(radiation.SetTarget("Mo"), 1);
    EXPECT_EQ(radiation.ShowDialog(), 0);
    EXPECT_EQ(radiation.GetTarget(), "Mo");

    CPowder powder;
    powder.AddPhase("Quartz", {}, 1);
    EXPECT_EQ(powder.ShowDialog(), 0);
    EXPECT_EQ(powder.GetNPhases(), 1);
    EXPECT_EQ(powder.GetPhase(0)->ShowDialog(), 0);

    EXPECT_FALSE(kerbos::component::DialogsLoaded());
    const std::string noDesktop = "Kerbos: The dialog cannot be shown: no desktop application is running.";
    EXPECT_EQ(m_notices, (std::vector<std::string>{noDesktop, noDesktop, noDesktop}));
}

}  // namespace
