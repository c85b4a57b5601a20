/*
 * Runs Qt's own colour dialog modally from the given starting colour; cancelling and accepting
 * with an invalid colour both come back as the same empty result.
 */
#include "platform/ui/colordialog.h"

#include <QColorDialog>

namespace platform::ui {

std::optional<QColor> RunColorDialog(QWidget* parent, const QColor& initial) {
    QColorDialog dialog(initial, parent);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QColor chosen = dialog.selectedColor();
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
}

}  // namespace platform::ui
