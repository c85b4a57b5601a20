#include "platform/notify/notify.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Shown {
    std::string caption;
    std::string text;
    platform::NotifyIcon icon;
};

TEST(Notify, ScopedHandlerReceivesMessagesAndIsRestored) {
    std::vector<Shown> outer;
    platform::ScopedNotifyHandler outerGuard([&](const std::string& c, const std::string& t, platform::NotifyIcon i) {
        outer.push_back({c, t, i});
    });
    {
        std::vector<Shown> inner;
        platform::ScopedNotifyHandler innerGuard(
            [&](const std::string& c, const std::string& t, platform::NotifyIcon i) {
                inner.push_back({c, t, i});
            });
        platform::Notify("Symmetry", "Invalid generator string.");
        ASSERT_EQ(inner.size(), 1u);
        EXPECT_EQ(inner[0].caption, "Symmetry");
        EXPECT_EQ(inner[0].text, "Invalid generator string.");
        EXPECT_EQ(inner[0].icon, platform::NotifyIcon::Warning);
    }
    platform::Notify("Kerbos", "after", platform::NotifyIcon::Information);
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0].text, "after");
}

TEST(Notify, EmptyHandlerFallsBackToStderr) {
    platform::ScopedNotifyHandler guard(nullptr);
    testing::internal::CaptureStderr();
    platform::Notify("Kerbos", "printed");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kerbos: printed\n");
}

}  // namespace
