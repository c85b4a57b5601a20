// The start-up forms: the splash window and the About box.
#include "gui/app.h"

#include <gtest/gtest.h>

#include "girovan/shell/about.h"
#include "girovan/shell/splash.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

using namespace girovan;

TEST(Splash, ShowsForThreeSecondsThenBringsTheMainWindowUpMaximised) {
    QWidget mainWindow;
    QElapsedTimer clock;
    // Started before the splash is constructed, because the constructor itself shows the window
    // and the time on screen counts from there.
    clock.start();
    TSplashForm splash(mainWindow);

    EXPECT_TRUE(splash.isVisible());
    EXPECT_FALSE(mainWindow.isVisible());
    EXPECT_EQ(splash.size(), QSize(640, 480));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Centred to the pixel (QRect's centre rounds down).
    const QPoint desktopCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((splash.geometry().center() - desktopCentre).manhattanLength(), 2);
    EXPECT_FALSE(splash.Image1->pixmap().isNull());
    EXPECT_EQ(splash.Timer1->interval(), 3000);

    // The first wait ends a second before the timer is due, when nothing may have changed yet. The
    // second one polls for up to two more seconds, so the main window has until about four seconds
    // to appear and a slow machine does not fail the test.
    QTest::qWait(2000);
    EXPECT_TRUE(splash.isVisible());
    EXPECT_FALSE(mainWindow.isVisible());

    ASSERT_TRUE(QTest::qWaitFor([&mainWindow] { return mainWindow.isVisible(); }, 2000));
    EXPECT_GE(clock.elapsed(), 3000);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_TRUE(mainWindow.windowState().testFlag(Qt::WindowMaximized));
}

TEST(AboutBox, NamesTheProgramAndItsVersion) {
    TAboutBox about;
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.size(), QSize(298, 218));
    EXPECT_EQ(about.ProductName->text(), "GIROVAN");
    EXPECT_EQ(about.Version->text(), "Version 2.7");
    EXPECT_FALSE(about.Copyright->text().isEmpty());
    EXPECT_FALSE(about.Comments->text().isEmpty());
    EXPECT_FALSE(about.ProgramIcon->pixmap().isNull());

    // exec() blocks, so the click is posted beforehand; a timer of zero fires once the dialog's
    // own event loop is running. The Accepted result shows that the button ends the dialog through
    // accept().
    QTimer::singleShot(0, about.OKButton, &QPushButton::click);
    EXPECT_EQ(about.exec(), QDialog::Accepted);
    EXPECT_FALSE(about.isVisible());
}

}  // namespace
