// The QApplication of a GUI test executable: created before the first test and destroyed after
// the last, on Qt's offscreen platform when no other is set. The settings go to a configuration
// folder of the test process's own (XDG_CONFIG_HOME), removed at the end, so that tests neither
// read nor change the user's.
#ifndef TESTS_GUI_APP_H
#define TESTS_GUI_APP_H

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "platform/ui/messagebox.h"

#include <cstdlib>

namespace guitest {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        m_config = new QTemporaryDir;
        setenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()).constData(), 1);
        static int argc = 1;
        static char name[] = "guitest";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
        platform::ui::SetApplicationCaption(QStringLiteral("Girovan"));
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
        delete m_config;
        m_config = nullptr;
    }

private:
    QApplication* m_app = nullptr;
    QTemporaryDir* m_config = nullptr;
};

inline ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace guitest

#endif
