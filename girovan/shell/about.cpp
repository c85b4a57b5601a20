/*
 * Builds the whole dialog in its constructor: a sunken panel with the icon and texts, and a
 * centred OK button below it. Qt's parent links own the widgets and layouts, so they go when the
 * dialog does.
 */
#include "girovan/shell/about.h"

#include "girovan/shell/artwork.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace girovan {

namespace {

constexpr int kWidth = 298;
constexpr int kHeight = 218;
constexpr int kIconSize = 48;

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    // A dialog border: fixed size, no resizing, no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    // Fixes minimum and maximum size together, so the layouts share out this space and cannot
    // enlarge the dialog.
    setFixedSize(kWidth, kHeight);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);

    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    // The namespace is needed: inside the class the plain name means the label member, not the
    // function.
    ProgramIcon->setPixmap(girovan::ProgramIcon().pixmap(kIconSize, kIconSize));
    ProgramIcon->setFixedSize(kIconSize, kIconSize);

    ProductName = new QLabel(QStringLiteral("GIROVAN"), panel);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    Version = new QLabel(QStringLiteral("Version 2.7"), panel);
    Version->setObjectName(QStringLiteral("Version"));
    Copyright = new QLabel(QStringLiteral("Crystal optics by the point-dipole method"), panel);
    Copyright->setObjectName(QStringLiteral("Copyright"));
    Copyright->setWordWrap(true);
    Comments = new QLabel(QStringLiteral("Girovan developers"), panel);
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setWordWrap(true);

    auto* grid = new QGridLayout(panel);
    // The icon spans the rows of name and version. Column 1 takes spare width, and the empty row 4
    // takes spare height, which keeps the texts at the top.
    grid->addWidget(ProgramIcon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(ProductName, 0, 1);
    grid->addWidget(Version, 1, 1);
    grid->addWidget(Copyright, 2, 0, 1, 2);
    grid->addWidget(Comments, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // Enter then presses this button.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // Equal stretches on both sides keep the button centred.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    // Stretch 1 gives the panel all the height the button row leaves.
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);
}

}  // namespace girovan
