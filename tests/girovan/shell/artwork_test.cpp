// The pictures drawn in code: every tool-bar name has an icon that is drawn at the size and
// pixel density asked for, with a grey disabled look; the splash and the program icon. Saves a
// contact sheet of all of them as an artifact.
#include "girovan/shell/artwork.h"

#include "gui/app.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>

namespace {

// Counts a pixel as soon as its alpha is above zero, so half-transparent edge pixels count in
// full.
int OpaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) ++count;
    return count;
}

// Compares the channels of visible pixels only and stops at the first coloured one. An image with
// no visible pixel therefore counts as grey.
bool AllGrey(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) > 0 && (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))) return false;
        }
    return true;
}

// The order matters as well as the names: the test below compares entry k with entry k of
// ToolIconNames().
const char* const kToolBarNames[] = {"new",   "open",    "close",          "save",        "cut",      "copy", "paste",
                                     "cell",  "atoms",   "direction",      "symmetry",    "controls", "go",   "scan",
                                     "graph", "cascade", "tilehorizontal", "tilevertical"};

TEST(Artwork, EveryToolBarCommandHasAnIconDrawnAtTheDensityAskedFor) {
    for (const char* name : kToolBarNames) {
        SCOPED_TRACE(name);
        const QIcon icon = girovan::ToolIcon(QString::fromLatin1(name));
        ASSERT_FALSE(icon.isNull());
        const QPixmap normal = icon.pixmap(QSize(24, 24), 1.0);
        EXPECT_EQ(normal.size(), QSize(24, 24));
        const QImage image = normal.toImage();
        // At least 73 of the 576 pixels must be visible, which an empty or nearly empty picture
        // misses.
        EXPECT_GT(OpaquePixels(image), 24 * 24 / 8);  // something is drawn ...
        EXPECT_LT(OpaquePixels(image), 24 * 24);      // ... on a transparent ground
        EXPECT_FALSE(AllGrey(image));

        // QPixmap::size() is in device pixels, so 24 logical pixels at ratio 2 must give 48. An
        // icon that ignored the ratio would give 24 here.
        const QPixmap sharp = icon.pixmap(QSize(24, 24), 2.0);
        EXPECT_EQ(sharp.size(), QSize(48, 48));
        EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);

        EXPECT_TRUE(AllGrey(icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage()));
    }
    EXPECT_TRUE(girovan::ToolIcon(QStringLiteral("nonsense")).isNull());
    // The tool-bar names come first, in tool-bar order.
    const QStringList names = girovan::ToolIconNames();
    // QStringList::value gives an empty string past the end, so a list that is too short fails the
    // comparison instead of reading out of range. The bound 18 is the length of kToolBarNames and
    // has to change with it.
    for (int k = 0; k < 18; ++k) EXPECT_EQ(names.value(k), QString::fromLatin1(kToolBarNames[k]));
    for (const char* name : {"dragchart", "zoom", "print", "closegraph", "help"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
}

TEST(Artwork, SplashAndProgramIcon) {
    const QPixmap splash = girovan::SplashPicture(QSize(640, 480));
    // The size is compared after dividing by the pixmap's own ratio, so the check also holds on a
    // screen of higher density.
    EXPECT_EQ(splash.deviceIndependentSize().toSize(), QSize(640, 480));
    const QImage image = splash.toImage();
    // Dark sky, bright ray and name.
    int bright = 0;
    // Every fourth pixel in both directions is looked at, one in 16. At 640 by 480 that is 160 *
    // 120 = 19200 samples.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (qGray(image.pixel(x, y)) > 200) ++bright;
    EXPECT_GT(bright, 100);
    // Less than a quarter of the samples may be bright: 307200 / 16 / 4 = 4800 at ratio 1.
    EXPECT_LT(bright, image.width() * image.height() / 16 / 4);
    // A default QSize is invalid (-1 by -1) and must give a null pixmap.
    EXPECT_TRUE(girovan::SplashPicture(QSize()).isNull());
    EXPECT_FALSE(girovan::ProgramIcon().isNull());
    EXPECT_GT(OpaquePixels(girovan::ProgramIcon().pixmap(QSize(32, 32), 1.0).toImage()), 500);
}

#ifdef KERBOS_ARTIFACT_DIR
// All pictures on one sheet: each icon at 16, 24, 32 and 48 pixels, drawn at twice the pixel
// density, then disabled at 24 pixels; the program icon and the splash below.
TEST(Artwork, ContactSheet) {
    const QStringList names = girovan::ToolIconNames();
    const int cell = 84, columns = 6, ratio = 2;
    // Rounds up so that a last, partly filled row gets its space: 23 names in 6 columns give 28 /
    // 6 = 4 rows.
    const int rows = (static_cast<int>(names.size()) + columns - 1) / columns;
    // Each icon's slot is three cells, 252 pixels, wide; its five pictures with their gaps take
    // 176. The extra 430 below hold the splash, 410 high, with a margin of 10 above and below.
    const QSize sheetSize(columns * cell * 3, rows * cell + 430);
    // The image is allocated in device pixels and given its ratio before the painter opens on it,
    // so all coordinates below are logical ones.
    QImage sheet(sheetSize * ratio, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(ratio);
    sheet.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter painter(&sheet);
    QFont label(QStringLiteral("Sans Serif"));
    label.setPixelSize(11);
    painter.setFont(label);
    for (int k = 0; k < names.size(); ++k) {
        const int x0 = (k % columns) * cell * 3 + 8, y0 = (k / columns) * cell + 8;
        const QIcon icon = girovan::ToolIcon(names[k]);
        int x = x0;
        for (int size : {16, 24, 32, 48}) {
            // Subtracting the size puts all pictures of a slot on one bottom edge at y0 + 48: the
            // 16-pixel icon starts at y0 + 32, the 48-pixel one at y0.
            painter.drawPixmap(x, y0 + 48 - size, icon.pixmap(QSize(size, size), ratio));
            x += size + 8;
        }
        painter.drawPixmap(x, y0 + 24, icon.pixmap(QSize(24, 24), ratio, QIcon::Disabled));
        painter.setPen(Qt::black);
        painter.drawText(QRect(x0, y0 + 52, cell * 3 - 16, 16), Qt::AlignLeft, names[k]);
    }
    const int y = rows * cell + 10;
    painter.drawPixmap(8, y, girovan::ProgramIcon().pixmap(QSize(64, 64), ratio));
    painter.drawPixmap(80, y, girovan::ProgramIcon().pixmap(QSize(32, 32), ratio));
    painter.drawPixmap(120, y, girovan::ProgramIcon().pixmap(QSize(16, 16), ratio));
    const QPixmap splash = girovan::SplashPicture(QSize(640, 480));
    // The target rectangle is in logical pixels but the source rectangle is in the pixmap's device
    // pixels, hence size() and not the device-independent size. The splash is scaled down from 640
    // by 480.
    painter.drawPixmap(QRectF(160, y, 546, 410), splash, QRectF(QPointF(0, 0), QSizeF(splash.size())));
    painter.end();
    const QDir dir(QStringLiteral(KERBOS_ARTIFACT_DIR "/screenshots"));
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    EXPECT_TRUE(sheet.save(dir.filePath(QStringLiteral("icons.png"))));
    EXPECT_TRUE(splash.save(dir.filePath(QStringLiteral("splash.png"))));
}
#endif

}  // namespace
