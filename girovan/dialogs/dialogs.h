// The data-entry dialogs of the desktop program, created once at start-up and shown and hidden
// for the whole run: Cell Parameters, Atom List with its atom editor, Crystal Direction,
// Controls, Select File (Save Output) and Scanning parameters. The main window owns one
// Dialogs object and calls its command entries; the dialogs reach the rest of the program only
// through the DialogHost.
//
// Every entry runs inside the host's error handler: an error (a field that does not convert, a
// failing component call) is shown by DialogHost::ShowError, the handler stops there and keeps
// what it had already stored, and the dialog stays open.
#ifndef GIROVAN_DIALOGS_DIALOGS_H
#define GIROVAN_DIALOGS_DIALOGS_H

#include "girovan/dialogs/dialoghost.h"

#include <memory>
#include <string>

class QWidget;

namespace girovan {

class TOKHelpRightDlg;  // Cell Parameters
class TAtomListDlg;     // Atom List
class TEditAtomsDlg;    // atom editor ("Enter Atoms")
class TDirection;       // Crystal Direction
class TControlsDlg;     // Controls
class TFileSelect;      // Select File
class TScanDlg;         // Scanning parameters

// What the Scanning parameters dialog has set; the Scan command reads it.
struct ScanSettings {
    bool AtomMarked = false;
    int MarkedAtom = 0;  // 1-based asymmetric-unit atom
    int ScanSteps = 0;
    double ScanStartAlpha = 0.1;
    double ScanIncrement = 0.1;
};

class Dialogs {
public:
    explicit Dialogs(DialogHost& host);
    ~Dialogs();
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;

    // Main-window commands.
    void Cell1Click();       // Crystal > Cell: Cell Parameters, modeless
    void AtomListClick();    // Crystal > Atoms: Atom List, modeless
    void Direction1Click();  // Crystal > Direction: Crystal Direction, modal
    void Control1Click();    // Calculate > Control: Controls, modal
    void Summary1Click();    // File > Save Output: Select File, modeless

    // EnableAfterNew: the Controls dialog's default fields ("Optical Rotation included" checked,
    // the other three unchecked, Lambda "5080", mean index "1.5000") and the default cell.
    void ResetControlsAndCell();
    // New: EwaldR and EwaldRS in general format into the Controls dialog's "R" and "RS" fields.
    void WriteEwaldFields(double ewaldR, double ewaldRS);
    // Open, last step: the cell into the Cell Parameters fields (fixed, 5 decimals), Lambda
    // (general format) and MeanIndex (fixed, 6 decimals) into the Controls dialog's fields.
    void WriteOpenedProject(const ProgramState& state);

    const ScanSettings& Scan() const;
    ScanSettings& Scan();

    // The dialogs themselves (tests drive them; the classes are in the dialogs' own headers).
    TOKHelpRightDlg* CellDlg() const;
    TAtomListDlg* AtomListDlg() const;
    TEditAtomsDlg* EditAtomsDlg() const;
    TDirection* DirectionDlg() const;
    TControlsDlg* ControlsDlg() const;
    TFileSelect* FileSelectDlg() const;
    TScanDlg* ScanDlg() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace girovan

#endif
