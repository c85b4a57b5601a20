// Window arrangements of a multiple-document area that Qt does not offer itself.
//
// TileHorizontally puts the windows one above the other, each the full width of the area;
// TileVertically puts them side by side, each the full height. Minimised windows are left alone.
#ifndef PLATFORM_UI_MDI_H
#define PLATFORM_UI_MDI_H

#include "platform/platform_ui_export.h"

class QMdiArea;

namespace platform::ui {

PLATFORM_UI_API void TileHorizontally(QMdiArea& area);
PLATFORM_UI_API void TileVertically(QMdiArea& area);

}  // namespace platform::ui

#endif
