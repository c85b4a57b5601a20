/*
 * Asks for three integers that give a direction and stores them in the program state's crystal
 * data. Open runs the dialog modally and reads the fields once it has closed, so edits take effect
 * even after Cancel. OK also reads them itself, before closing, so that the summary is rebuilt
 * with the new direction. Both paths replace a zero direction by setting W to 1.
 */
#include "girovan/dialogs/uvw.h"

#include "girovan/dialogs/fieldconv.h"
#include "girovan/dialogs/handlers.h"
#include "platform/ui/fonts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace girovan {
namespace {

const QString kLabels[3] = {QStringLiteral("U"), QStringLiteral("V"), QStringLiteral("W")};

}  // namespace

TDirection::TDirection(DialogHost& host, QWidget* parent) : QDialog(parent), m_host(host) {
    setObjectName(QStringLiteral("Direction"));
    setWindowTitle(QStringLiteral("Crystal Direction"));
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* fields = new QGridLayout;
    const char* designTexts[3] = {"0", "0", "1"};
    for (int n = 1; n <= 3; ++n) {
        auto* label = new QLabel(kLabels[n - 1], this);
        label->setObjectName(QStringLiteral("Label%1").arg(n));
        label->setAlignment(Qt::AlignCenter);
        auto* edit = new QLineEdit(QString::fromLatin1(designTexts[n - 1]), this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(n));
        edit->setMaximumWidth(80);
        label->setBuddy(edit);
        m_edits[n - 1] = edit;
        // Captions fill row 0 and edits row 1, one column per index.
        fields->addWidget(label, 0, n - 1);
        fields->addWidget(edit, 1, n - 1);
    }
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    m_okBtn = AddDialogButton(this, buttons, "OKBtn", "OK");
    m_okBtn->setDefault(true);
    m_cancelBtn = AddDialogButton(this, buttons, "CancelBtn", "Cancel");
    m_helpBtn = AddDialogButton(this, buttons, "HelpBtn", "Help");
    layout->addLayout(buttons);

    connect(m_okBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(m_helpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
}

QLineEdit* TDirection::Edit(int n) const {
    if (n < 1 || n > 3) throw std::out_of_range("TDirection has no Edit" + std::to_string(n));
    return m_edits[n - 1];
}

// Assigns one component at a time: if the conversion of V throws, DirU already has its new value
// while DirV and DirW keep the old ones.
void TDirection::ReadDirection() {
    TCryst& cryst = m_host.State().Cryst;
    cryst.DirU = FieldToInt(*Edit(1), kLabels[0]);
    cryst.DirV = FieldToInt(*Edit(2), kLabels[1]);
    cryst.DirW = FieldToInt(*Edit(3), kLabels[2]);
}

void TDirection::Open() {
    RunHandler(m_host, [this] {
        setFont(platform::ui::MapFont(QStringLiteral("FixedSys"), 9));
        // Blocks until the dialog closes; the click handlers run inside this call.
        exec();
        // Whichever button closed the dialog, the fields hold the direction.
        ReadDirection();
        TCryst& cryst = m_host.State().Cryst;
        if (cryst.DirU == 0 && cryst.DirV == 0 && cryst.DirW == 0) {
            // The dialog is hidden by now, so the notice is given its parent widget instead.
            ShowNotice(parentWidget(), QStringLiteral("You have entered impossible direction"));
            cryst.DirW = 1;
        }
    });
}

void TDirection::OKBtnClick() {
    RunHandler(m_host, [this] {
        ReadDirection();
        TCryst& cryst = m_host.State().Cryst;
        if (cryst.DirU == 0 && cryst.DirV == 0 && cryst.DirW == 0) {
            cryst.DirW = 1;
            // Open reads the fields again after exec returns. Without this text it would find 0 0
            // 0 once more and show the notice; with it, it reads 0 0 1.
            Edit(3)->setText(QStringLiteral("1"));
        }
        // accept only hides the dialog and sets the result, so the summary is still rebuilt before
        // exec returns to Open.
        accept();
        m_host.ShowSummary();
    });
}

void TDirection::CancelBtnClick() { reject(); }

void TDirection::HelpBtnClick() {
    RunHandler(m_host, [this] { m_host.ShowHelpContext(kHelpContext); });
}

}  // namespace girovan
