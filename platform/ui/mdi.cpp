/*
 * Lays out the visible, non-minimised subwindows of an area, in creation order, as near-equal
 * strips across its viewport. Both public functions share one helper and differ in the axis
 * divided.
 */
#include "platform/ui/mdi.h"

#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace platform::ui {
namespace {

void Tile(QMdiArea& area, bool sideBySide) {
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : area.subWindowList(QMdiArea::CreationOrder)) {
        if (window->isVisible() && !window->isMinimized()) windows.append(window);
    }
    if (windows.isEmpty()) return;
    const QRect space = area.viewport()->rect();
    const int count = static_cast<int>(windows.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* window = windows[i];
        if (window->isMaximized()) window->showNormal();
        QRect cell;
        if (sideBySide) {
            // Both edges come from one formula, so neighbours meet without gap or overlap and
            // rounding is absorbed: 1000 pixels for 3 windows give the edges 0, 333, 666 and 1000.
            const int x0 = space.width() * i / count;
            const int x1 = space.width() * (i + 1) / count;
            cell = QRect(x0, 0, x1 - x0, space.height());
        } else {
            const int y0 = space.height() * i / count;
            const int y1 = space.height() * (i + 1) / count;
            cell = QRect(0, y0, space.width(), y1 - y0);
        }
        window->setGeometry(cell);
    }
}

}  // namespace

void TileHorizontally(QMdiArea& area) { Tile(area, false); }
void TileVertically(QMdiArea& area) { Tile(area, true); }

}  // namespace platform::ui
