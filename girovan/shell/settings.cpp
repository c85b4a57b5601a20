#include "girovan/shell/settings.h"

namespace girovan {

std::unique_ptr<QSettings> MainSettings() {
    // Named here rather than through the application's organisation name, which the tests and the
    // program would have to agree on.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("girovan"),
                                       QStringLiteral("girovan"));
}

}  // namespace girovan
