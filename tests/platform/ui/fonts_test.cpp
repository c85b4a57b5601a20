#include "platform/ui/fonts.h"

#include "application.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

using platform::ui::MapFont;

TEST(MapFont, FixedSysInAnySpellingIsAFixedPitchFont) {
    for (const char* name : {"FixedSys", "Fixedsys", "FIXEDSYS"}) {
        const QFont font = MapFont(QString::fromLatin1(name), 8);
        EXPECT_TRUE(QFontInfo(font).fixedPitch()) << name << " -> " << QFontInfo(font).family().toStdString();
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.0) << name;
        // What fixed pitch means for the reports' columns, whatever the font claims.
        const QFontMetricsF metrics(font);
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("iiiii")),
                         metrics.horizontalAdvance(QStringLiteral("WWWWW")))
            << name;
    }
}

TEST(MapFont, ArialIsAProportionalFont) {
    for (const char* name : {"Arial", "arial"}) {
        const QFont font = MapFont(QString::fromLatin1(name), 10);
        EXPECT_FALSE(QFontInfo(font).fixedPitch()) << name << " -> " << QFontInfo(font).family().toStdString();
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 10.0);
        const QFontMetricsF metrics(font);
        EXPECT_LT(metrics.horizontalAdvance(QStringLiteral("iiiii")),
                  metrics.horizontalAdvance(QStringLiteral("WWWWW")));
    }
}

TEST(MapFont, OtherNamesAreUsedAsTheyAre) {
    const QFont font = MapFont(QStringLiteral("Liberation Serif"), 12.5);
    EXPECT_EQ(font.family(), QStringLiteral("Liberation Serif"));
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 12.5);
    if (QFontDatabase::families().contains(QStringLiteral("Liberation Serif"))) {
        EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Serif"))
            << "an installed family is used as named";
    }
}

}  // namespace
