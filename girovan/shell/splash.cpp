/*
 * Builds a framed picture in a top-level window of its own and hands over to the main window
 * through a one-shot timer. The constructor lays out, centres and shows the window, then starts
 * the timer; the tick arrives only while an event loop is running.
 */
#include "girovan/shell/splash.h"

#include "girovan/shell/artwork.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace girovan {

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kBevel = 2;  // the raised bevel around the picture

}  // namespace

TSplashForm::TSplashForm(QWidget& mainWindow) : QWidget(nullptr), m_mainWindow(&mainWindow) {
    setObjectName(QStringLiteral("SplashForm"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(kWidth, kHeight);

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::Panel);
    bevel->setFrameShadow(QFrame::Raised);
    bevel->setLineWidth(kBevel);

    Image1 = new QLabel(bevel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    // The bevel takes 2 pixels on each side, so the picture is 636 x 476 and the two together fill
    // the fixed window exactly.
    Image1->setPixmap(SplashPicture(QSize(kWidth - 2 * kBevel, kHeight - 2 * kBevel)));

    auto* inner = new QVBoxLayout(bevel);
    inner->setContentsMargins(kBevel, kBevel, kBevel, kBevel);
    inner->addWidget(Image1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bevel);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableGeometry();
        // On a free desktop area of 1920 x 1080 at the origin, the centre (959, 539) gives the
        // corner (639, 299).
        move(desktop.center() - QPoint(kWidth / 2, kHeight / 2));
    }

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kIntervalMs);
    Timer1->setSingleShot(true);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &TSplashForm::Timer1Timer);

    show();
    Timer1->start();
}

void TSplashForm::Timer1Timer() {
    Timer1->stop();
    // The guarded pointer is null when the main window was destroyed before the tick; the splash
    // then just hides.
    if (m_mainWindow) m_mainWindow->showMaximized();
    hide();
}

}  // namespace girovan
