/*
 * Lets the user pick which output windows to save and writes each as RTF. OK runs SaveWindow for
 * the ticked boxes, and a pointer to a DialogHost member function tells it which window's text to
 * fetch, so one routine serves both. The handlers that save, open or show help run under
 * RunHandler, which passes exceptions to the host.
 */
#include "girovan/dialogs/flselect.h"

#include "girovan/dialogs/handlers.h"
#include "platform/ui/filedialogs.h"
#include "platform/ui/rtf.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace girovan {

TFileSelect::TFileSelect(DialogHost& host, QWidget* parent) : QDialog(parent), m_host(host) {
    setObjectName(QStringLiteral("FileSelect"));
    setWindowTitle(QStringLiteral("Select File"));
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_saveSummary = new QCheckBox(QStringLiteral("Save Summary"), this);
    m_saveSummary->setObjectName(QStringLiteral("CheckBox1"));
    m_saveResults = new QCheckBox(QStringLiteral("Save Results"), this);
    m_saveResults->setObjectName(QStringLiteral("CheckBox2"));
    layout->addWidget(m_saveSummary);
    layout->addWidget(m_saveResults);

    auto* buttons = new QHBoxLayout;
    m_okBtn = AddDialogButton(this, buttons, "Button1", "OK");
    m_okBtn->setDefault(true);
    m_cancelBtn = AddDialogButton(this, buttons, "Button2", "Cancel");
    m_helpBtn = AddDialogButton(this, buttons, "Button3", "&Help");
    layout->addLayout(buttons);

    connect(m_okBtn, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(m_helpBtn, &QPushButton::clicked, this, [this] { Button3Click(); });
}

void TFileSelect::Open() {
    RunHandler(m_host, [this] {
        // The dialog is modeless and may already be open behind another window, where show() alone
        // would not bring it forward.
        show();
        raise();
        activateWindow();
    });
}

void TFileSelect::SaveWindow(QTextEdit* (DialogHost::*textOf)(), const QString& notice) {
    // Tested before the notice, so that the user is not asked for a file name when there is no
    // text to save.
    if ((m_host.*textOf)() == nullptr) return;
    ShowNotice(this, notice);
    const std::optional<QString> path =
        platform::ui::RunSaveDialog(this, QStringLiteral("Save As"),
                                    {{QStringLiteral("Rich Text Format"), QStringLiteral("*.rtf")},
                                     {QStringLiteral("All files (*.*)"), QStringLiteral("*.*")}});
    // Asked again: the window may have been closed while the dialogs were open.
    if (QTextEdit* text = (m_host.*textOf)(); path && text != nullptr)
        platform::ui::SaveTextDocumentAsRtf(*text->document(), *path);
}

void TFileSelect::Button1Click() {
    RunHandler(m_host, [this] {
        // Cancelling the save dialog for the summary only skips that file; the results still
        // follow. An exception skips everything after it, including close(), so the dialog stays
        // open.
        if (m_saveSummary->isChecked())
            SaveWindow(&DialogHost::SummaryText, QStringLiteral(" Enter file name for Summary data"));
        if (m_saveResults->isChecked())
            SaveWindow(&DialogHost::ResultsText, QStringLiteral(" Enter file name for Results data"));
        close();
    });
}

// Closing only hides the dialog, so the ticks are still there at the next Open().
void TFileSelect::Button2Click() { close(); }

void TFileSelect::Button3Click() {
    RunHandler(m_host, [this] { m_host.ShowHelpContext(kHelpContext); });
}

}  // namespace girovan
