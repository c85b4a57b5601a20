/*
 * Locates the help book from the place of the running binary and opens topics by joining the
 * book's directory and the topic with a slash.
 */
#include "kerbos/dialogs/libraryhelp.h"

#include <dlfcn.h>

#include <QFileInfo>

#include "platform/ui/help.h"

namespace kerbos::dialogs {

QString LibraryBinaryDir() {
    Dl_info info{};
    // This function's own address serves as the probe: dladdr names the binary that contains it.
    if (dladdr(reinterpret_cast<const void*>(&LibraryBinaryDir), &info) == 0 || info.dli_fname == nullptr)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

QString LibraryHelpBook() { return platform::ui::FindHelpBook(QStringLiteral("kerbos"), LibraryBinaryDir()); }

void ShowLibraryHelp(QWidget* parent, const QString& topic) {
    platform::ui::ShowHelpFile(parent, LibraryHelpBook() + QLatin1Char('/') + topic);
}

}  // namespace kerbos::dialogs
