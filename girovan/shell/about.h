// The About box: the program icon, its name and version and two lines about the program.
#ifndef GIROVAN_SHELL_ABOUT_H
#define GIROVAN_SHELL_ABOUT_H

#include <QDialog>

class QLabel;
class QPushButton;

namespace girovan {

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;  // "GIROVAN"
    QLabel* Version = nullptr;      // "Version 2.7"
    QLabel* Copyright = nullptr;    // the two lines about the program
    QLabel* Comments = nullptr;
    QPushButton* OKButton = nullptr;
};

}  // namespace girovan

#endif
