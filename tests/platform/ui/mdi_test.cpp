#include "platform/ui/mdi.h"

#include "application.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <vector>

namespace {

class MdiTest : public testing::Test {
protected:
    void SetUp() override {
        m_area.resize(640, 420);
        for (int i = 0; i < 3; ++i) {
            QMdiSubWindow* window = m_area.addSubWindow(new QTextEdit);
            window->setWindowTitle(QStringLiteral("Window %1").arg(i + 1));
            window->setGeometry(20 * i, 20 * i, 200, 150);
            m_windows.push_back(window);
        }
        m_area.show();
        for (QMdiSubWindow* window : m_windows) window->show();
    }

    QRect Space() const { return m_area.viewport()->rect(); }

    QMdiArea m_area;
    std::vector<QMdiSubWindow*> m_windows;
};

TEST_F(MdiTest, TileVerticallyPutsWindowsSideBySide) {
    platform::ui::TileVertically(m_area);
    const QRect space = Space();
    int x = 0;
    for (QMdiSubWindow* window : m_windows) {
        const QRect g = window->geometry();
        EXPECT_EQ(g.left(), x) << window->windowTitle().toStdString();
        EXPECT_EQ(g.top(), 0);
        EXPECT_EQ(g.height(), space.height());
        EXPECT_NEAR(g.width(), space.width() / 3, 1);
        x = g.left() + g.width();
    }
    EXPECT_EQ(x, space.width()) << "the windows fill the area";
}

TEST_F(MdiTest, TileHorizontallyStacksWindowsOneAboveTheOther) {
    platform::ui::TileHorizontally(m_area);
    const QRect space = Space();
    int y = 0;
    for (QMdiSubWindow* window : m_windows) {
        const QRect g = window->geometry();
        EXPECT_EQ(g.top(), y) << window->windowTitle().toStdString();
        EXPECT_EQ(g.left(), 0);
        EXPECT_EQ(g.width(), space.width());
        EXPECT_NEAR(g.height(), space.height() / 3, 1);
        y = g.top() + g.height();
    }
    EXPECT_EQ(y, space.height());
}

TEST_F(MdiTest, MinimisedWindowsStayAsideAndMaximisedOnesAreRestored) {
    m_windows[0]->showMinimized();
    m_windows[2]->showMaximized();
    platform::ui::TileVertically(m_area);
    EXPECT_TRUE(m_windows[0]->isMinimized());
    EXPECT_FALSE(m_windows[2]->isMaximized());
    const QRect space = Space();
    EXPECT_EQ(m_windows[1]->geometry(), QRect(0, 0, space.width() / 2, space.height()));
    EXPECT_EQ(m_windows[2]->geometry(), QRect(space.width() / 2, 0, space.width() - space.width() / 2, space.height()));
}

TEST(Mdi, EmptyAreaIsLeftAlone) {
    QMdiArea area;
    platform::ui::TileVertically(area);
    platform::ui::TileHorizontally(area);
    EXPECT_TRUE(area.subWindowList().isEmpty());
}

}  // namespace
