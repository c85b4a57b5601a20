// The splash window of the program's start: the splash picture, borderless and always on top,
// 640 x 480 pixels in the middle of the desktop. After 3000 ms it shows the main window
// maximised and hides itself.
#ifndef GIROVAN_SHELL_SPLASH_H
#define GIROVAN_SHELL_SPLASH_H

#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

namespace girovan {

class TSplashForm : public QWidget {
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 3000;

    // Shows itself at once; `mainWindow` is shown when the timer fires.
    explicit TSplashForm(QWidget& mainWindow);

    QTimer* Timer1 = nullptr;
    QLabel* Image1 = nullptr;

    // The timer's tick: the main window appears, the splash window goes.
    void Timer1Timer();

private:
    QPointer<QWidget> m_mainWindow;
};

}  // namespace girovan

#endif
