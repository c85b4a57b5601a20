// TFileSelect: the Select File dialog (File > Save Output), modeless. Saves the Summary and the
// Results windows' text as Rich Text Format files, each under a name asked for in a save
// dialog (a name without an extension gets ".rtf").
//
// Controls: check boxes `CheckBox1` "Save Summary" and `CheckBox2` "Save Results"; buttons
// `Button1` "OK", `Button2` "Cancel", `Button3` "&Help" (help context 19).
#ifndef GIROVAN_DIALOGS_FLSELECT_H
#define GIROVAN_DIALOGS_FLSELECT_H

#include "girovan/dialogs/dialoghost.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace girovan {

class TFileSelect : public QDialog {
    Q_OBJECT

public:
    static constexpr int kHelpContext = 19;

    explicit TFileSelect(DialogHost& host, QWidget* parent = nullptr);

    // Summary1Click: shows the dialog modeless.
    void Open();
    // For each ticked box whose window exists, in the order Summary, Results: the notice
    // " Enter file name for ... data", the save dialog, and on OK the text saved as RTF. Then
    // closes.
    void Button1Click();
    void Button2Click();
    void Button3Click();

    QCheckBox* CheckBox1() const { return m_saveSummary; }
    QCheckBox* CheckBox2() const { return m_saveResults; }
    QPushButton* Button1() const { return m_okBtn; }
    QPushButton* Button2() const { return m_cancelBtn; }
    QPushButton* Button3() const { return m_helpBtn; }

private:
    // One output window (absent: skipped silently).
    void SaveWindow(QTextEdit* (DialogHost::*textOf)(), const QString& notice);

    DialogHost& m_host;
    QCheckBox* m_saveSummary;
    QCheckBox* m_saveResults;
    QPushButton* m_okBtn;
    QPushButton* m_cancelBtn;
    QPushButton* m_helpBtn;
};

}  // namespace girovan

#endif
