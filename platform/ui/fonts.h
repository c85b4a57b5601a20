// Font names of the program's forms mapped to fonts that exist on this desktop.
//
// The forms name "FixedSys" (also spelt "Fixedsys"), a fixed-pitch screen font, and "Arial".
// "FixedSys" becomes the desktop's fixed-pitch font, "Arial" its sans-serif font; any other
// name is used as it is, fontconfig substituting where needed. Sizes are in points, so text
// keeps its size on a high-density screen.
#ifndef PLATFORM_UI_FONTS_H
#define PLATFORM_UI_FONTS_H

#include <QFont>
#include <QString>

#include "platform/platform_ui_export.h"

namespace platform::ui {

PLATFORM_UI_API QFont MapFont(const QString& name, qreal pointSize);

}  // namespace platform::ui

#endif
