// The desktop program's settings: one INI file, girovan/girovan.ini in the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config). It holds the window geometry, the dialog positions
// and the recent-files list.
#ifndef GIROVAN_SHELL_SETTINGS_H
#define GIROVAN_SHELL_SETTINGS_H

#include <QSettings>

#include <memory>

namespace girovan {

std::unique_ptr<QSettings> MainSettings();

// Keys in the settings.
inline constexpr char kRecentFilesKey[] = "RecentFiles";
inline constexpr char kMainGeometryKey[] = "MainWindow/geometry";
inline constexpr char kDialogPositionGroup[] = "DialogPositions";
inline constexpr int kRecentFileCount = 10;

}  // namespace girovan

#endif
