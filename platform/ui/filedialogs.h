// The common open and save dialogs.
//
// Filters are given as name and pattern ({"Girovan files", "*.gyr"}); a name that already shows
// its pattern in parentheses is used as it is. An empty list shows every file. In the save dialog
// a name typed without an extension gets that of the chosen filter when its pattern is one
// plain "*.ext" (the "*.*" of all files adds none). The dialogs are Qt's own (not the desktop's native
// ones), objectName "OpenDialog" and "SaveDialog", run modally.
#ifndef PLATFORM_UI_FILEDIALOGS_H
#define PLATFORM_UI_FILEDIALOGS_H

#include <QString>

#include <optional>
#include <vector>

#include "platform/platform_ui_export.h"

class QWidget;

namespace platform::ui {

struct FileFilter {
    QString name;
    QString pattern;
};

// The extension a save under `filter` adds to a bare name: "gyr" for "*.gyr", empty for "*.*",
// several patterns or none.
PLATFORM_UI_API QString DefaultSuffixOf(const FileFilter& filter);

// The chosen existing file, or nothing when the user cancels.
PLATFORM_UI_API std::optional<QString> RunOpenDialog(QWidget* parent, const QString& title,
                                                     const std::vector<FileFilter>& filters);
// The chosen file name, or nothing when the user cancels. Choosing an existing file asks before
// it is replaced.
PLATFORM_UI_API std::optional<QString> RunSaveDialog(QWidget* parent, const QString& title,
                                                     const std::vector<FileFilter>& filters);

}  // namespace platform::ui

#endif
