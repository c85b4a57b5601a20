// The common colour dialog.
#ifndef PLATFORM_UI_COLORDIALOG_H
#define PLATFORM_UI_COLORDIALOG_H

#include <QColor>

#include <optional>

#include "platform/platform_ui_export.h"

class QWidget;

namespace platform::ui {

// The chosen colour, or nothing when the user cancels. Qt's own dialog, objectName "ColorDialog".
PLATFORM_UI_API std::optional<QColor> RunColorDialog(QWidget* parent, const QColor& initial);

}  // namespace platform::ui

#endif
