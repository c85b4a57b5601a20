/*
 * Picks a desktop font for two known names, compared without regard to case, and passes other
 * names straight to QFont.
 */
#include "platform/ui/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace platform::ui {

QFont MapFont(const QString& name, qreal pointSize) {
    QFont font;
    if (name.compare(QLatin1String("FixedSys"), Qt::CaseInsensitive) == 0) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
        font.setFixedPitch(true);
        // QFontInfo describes the font actually matched, which may be proportional despite the
        // request.
        if (!QFontInfo(font).fixedPitch()) font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    } else if (name.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setStyleHint(QFont::SansSerif);
    } else {
        font = QFont(name);
    }
    // Zero or a negative size keeps the font's own size.
    if (pointSize > 0) font.setPointSizeF(pointSize);
    return font;
}

}  // namespace platform::ui
