// The widget application of a Qt test executable: created before the first test and destroyed
// after the last, so that no Qt object outlives it. Tests run on the offscreen platform
// (QT_QPA_PLATFORM, set by the test registration).
#ifndef TESTS_PLATFORM_UI_APPLICATION_H
#define TESTS_PLATFORM_UI_APPLICATION_H

#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

namespace uitest {

class ApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "platform_ui_test";
        static char* argv[] = {name, nullptr};
        // Run by hand as well as by CTest: without a display, Qt's offscreen platform.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        m_application = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete m_application;
        m_application = nullptr;
    }

private:
    QApplication* m_application = nullptr;
};

inline testing::Environment* const kApplication = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace uitest

#endif
