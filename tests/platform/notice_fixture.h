// A test fixture that catches what the code under test would show the user: every notice, as
// "caption: text", in m_notices for the test to check, none shown.
#ifndef TESTS_PLATFORM_NOTICE_FIXTURE_H
#define TESTS_PLATFORM_NOTICE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/notify/notify.h"

template <class Base = ::testing::Test>
class WithNotices : public Base {
protected:
    std::vector<std::string> m_notices;
    platform::ScopedNotifyHandler m_record{
        [this](const std::string& caption, const std::string& text, platform::NotifyIcon) {
            m_notices.push_back(caption + ": " + text);
        }};
};

#endif
