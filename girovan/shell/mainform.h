// The main window of the desktop program ("MainForm"): a multiple-document frame with the menus,
// the tool bar and the status bar, the rules that enable and disable the commands as a project is
// created, opened and closed, the output windows (Summary, Results, Scan Results), the results
// graph, and the one reference to the crystal component.
//
// Conventions:
//  - Menu items and tool buttons carry the program's names as objectName (FileNewItem,
//    ToolButton9, ...). Every tool button has an action of its own, because a menu item and its
//    button are enabled separately; the menu item's action carries the shortcut.
//  - Hints are "short|long": the short part is the tool tip, the long part (the whole hint when
//    it has no bar) goes to the status bar.
//  - Command handlers throw on failure; the menu items and buttons run them under the
//    application's default error handler (a message box with the error's text), so a failing
//    command stops where it failed and the program goes on.
//  - The program state is the ProgramState handed to the constructor (TheState() in the
//    program); output colours in it are 0x00BBGGRR.
//  - Ctrl+C is the shortcut of Close and Ctrl+X that of Exit. While a text field (line edit,
//    text edit, spin box, editable combo box) has the keyboard focus these keys copy and cut in
//    that field instead, so that editing text never closes the project or ends the program.
//  - Unsaved changes: the project counts as changed when the project file Save would write
//    differs from the one it would have written right after the last New, Open or Save. Every
//    command that changes what a project file holds (cell, atoms, direction, controls, symmetry,
//    import, scan set-up) is caught that way without each one having to say so; what the file
//    does not hold (results, colours, output windows, the scan's step settings) is not a change. Before New, Open,
//    Close and the closing of the main window (Exit, Ctrl+X, the window's close button) a changed project is the
//    subject of one question, Save, Discard or Cancel (platform::ui::AskToSaveChanges). Save runs the Save command;
//    when its file dialog is cancelled or the file cannot be written, the action is cancelled as well.
//  - The project file: Save writes to the file the project was last opened from or saved to and
//    asks for a name only when there is none; Save As always asks. The title bar shows that
//    file's name ("Untitled" before the first save) and "*" while there are unsaved changes:
//    "name.gyr* - Girovan". Without a project it is "Girovan".
//  - Recent files: the last ten project files opened or saved and CIF files imported, newest
//    first, in File > Recent Files and in the settings (MainSettings), so they outlive the run.
//  - A .gyr file dropped on the window is opened, a .cif file imported (a new project is started
//    for it when none is open); other files are refused at the drag.
//  - The window's geometry and the positions of the program's dialogs are kept in the settings
//    and brought back in the next run.
#ifndef GIROVAN_SHELL_MAINFORM_H
#define GIROVAN_SHELL_MAINFORM_H

#include "girovan/description/report.h"
#include "girovan/description/state.h"
#include "girovan/dialogs/dialoghost.h"
#include "girovan/optics/fit.h"
#include "girovan/shell/structureellipsoids.h"
#include "platform/notify/notify.h"

#include <QMainWindow>

#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QMdiArea;
class QMenu;
class QToolBar;
class QToolButton;

namespace girovan {

class CrystalComponent;
class Dialogs;
class TAboutBox;
class TMDIChild;
class TResultsChart;
class TStructureView;

class TMainForm : public QMainWindow, public DialogHost {
    Q_OBJECT

public:
    // Builds the window and runs FormCreate: the command state of no project, then the crystal
    // component. A component that cannot be created is reported in a message box; the window
    // still works, and commands that need the component say that it is missing.
    explicit TMainForm(ProgramState& state = TheState(), QWidget* parent = nullptr);
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // Start-up after the main window: the About box, then every data-entry dialog. They live
    // for the whole run.
    void CreateAboutBox();
    void CreateDialogs();

    // DialogHost.
    ProgramState& State() override;
    IVexaCrystal& Crystal() override;
    void ShowSummary() override;
    void EnableScanCommand() override;
    void ShowHelpContext(int context) override;
    QWidget* MainWindow() override;
    QTextEdit* SummaryText() override;
    QTextEdit* ResultsText() override;
    void ShowError(const std::exception& error) override;

    // Command handlers (they throw; the menu items and buttons guard them).
    void FileNew1Execute();
    void FileOpen1Execute();
    void Import1Click();
    void ExportClick();
    void FileCloseItemClick();
    void FileSaveItemClick();
    void FileSaveAsItemClick();
    void Summary1Click();
    void Printer1Click();
    void FileExit1Execute();
    void BackgroundColor1Click();
    void ForegroundColor1Click();
    void Cell1Click();
    void AtomListClick();
    void Direction1Click();
    void Symmetry1Click();
    // Crystal > Structure View: opens the view of the current crystal, or rebuilds and raises it.
    void StructureView1Click();
    void Control1Click();
    void Go1Click();
    void Scan1Click();
    void FitPolarisabilities1Click();
    void Graph1Click();
    void Help2Click();
    void HelpAbout1Execute();

    // Command states: no project (also removes the Summary window), and a fresh project (also
    // resets the Controls dialog and the cell to their defaults).
    void ResetCommandState();
    std::vector<QAction*> ProjectCommands() const;
    void EnableAfterNew();
    // Rebuilds the Results window; it holds the header block while a calculation runs.
    void WriteResultsHeader();

    // The help context for F1 over `widget`: the first context set on it or a parent, else the
    // main window's (1).
    int HelpContextOf(const QWidget* widget) const;

    // The output windows; nullptr while absent (never built, rebuilt away or closed by the user).
    TMDIChild* SummaryWin() const;
    TMDIChild* ResultsWin() const;
    TMDIChild* ScanWin() const;
    TStructureView* StructureView() const;
    // The ellipsoids of the last Go with per-atom tensors, kept until the crystal's windows go or
    // the project changes.
    const std::optional<GoEllipsoids>& LastEllipsoids() const { return m_lastEllipsoids; }
    QMdiArea* ClientArea() const { return m_area; }
    TResultsChart* Chart1() const { return m_chart; }
    TAboutBox* AboutBox() const { return m_about; }
    Dialogs* FormDialogs() const { return m_dialogs.get(); }
    // The step count of the last scan: Graph plots that many points.
    int LastScanSteps() const { return m_lastScanSteps; }
    // Go and Scan show their progress dialog for runs estimated at this many seconds or more.
    void SetProgressThreshold(double seconds) { m_progressThreshold = seconds; }
    // The text of the crystal component's creation failure; empty when it was created.
    const std::string& ComponentFailure() const { return m_componentError; }
    // True while a project is open whose project file would differ from the one of its last
    // New, Open or Save.
    bool HasUnsavedChanges() const;
    // The project file Save writes to; empty before the project has one.
    const QString& ProjectPath() const { return m_projectPath; }
    // Opens a project file or imports a CIF file as Open and Import do after their dialogs; the
    // suffix decides which (.cif imports, anything else opens). Recent files and drops use it.
    void OpenPath(const QString& path);
    // OpenPath as a command: a failure goes to the error handler's message box, then the title
    // is brought up to date. A dropped file and the file given on the command line go this way.
    void OpenGivenFile(const QString& path);
    // The recent files, newest first.
    QStringList RecentFiles() const;
    // Title bar: the project file's name and the unsaved-changes mark.
    void UpdateTitle();

    // Menu items.
    QAction* FileNewItem = nullptr;
    QAction* FileOpenItem = nullptr;
    QAction* Import1 = nullptr;
    QAction* Export = nullptr;
    QAction* FileCloseItem = nullptr;
    QAction* FileSaveItem = nullptr;
    QAction* FileSaveAsItem = nullptr;
    QMenu* RecentFilesMenu = nullptr;
    QAction* Summary1 = nullptr;
    QAction* Printer1 = nullptr;
    QAction* FileExitItem = nullptr;
    QAction* BackgroundColor1 = nullptr;
    QAction* ForegroundColor1 = nullptr;
    QAction* Cell1 = nullptr;
    QAction* AtomList = nullptr;
    QAction* Direction1 = nullptr;
    QAction* Symmetry1 = nullptr;
    QAction* StructureView1 = nullptr;
    QAction* Control1 = nullptr;
    QAction* Go1 = nullptr;
    QAction* Scan1 = nullptr;
    QAction* FitPolarisabilities1 = nullptr;
    QAction* Graph1 = nullptr;
    QAction* WindowCascadeItem = nullptr;
    QAction* WindowTileItem = nullptr;   // Tile Horizontally
    QAction* WindowTileItem2 = nullptr;  // Tile Vertically
    QAction* WindowMinimizeItem = nullptr;
    QAction* WindowArrangeItem = nullptr;
    QAction* Help2 = nullptr;
    QAction* HelpAboutItem = nullptr;

    // Tool buttons, left to right.
    QToolBar* ToolBar2 = nullptr;
    QToolButton* ToolButton9 = nullptr;   // New
    QToolButton* ToolButton1 = nullptr;   // Open
    QToolButton* ToolButton18 = nullptr;  // Close
    QToolButton* ToolButton2 = nullptr;   // Save
    QToolButton* ToolButton4 = nullptr;   // Cut
    QToolButton* ToolButton5 = nullptr;   // Copy
    QToolButton* ToolButton6 = nullptr;   // Paste
    QToolButton* ToolButton14 = nullptr;  // Cell
    QToolButton* ToolButton13 = nullptr;  // Atoms
    QToolButton* ToolButton16 = nullptr;  // Direction
    QToolButton* ToolButton20 = nullptr;  // Symmetry
    QToolButton* ToolButton12 = nullptr;  // Controls
    QToolButton* ToolButton17 = nullptr;  // Go
    QToolButton* ToolButton21 = nullptr;  // Scan
    QToolButton* ToolButton22 = nullptr;  // Graph
    QToolButton* ToolButton8 = nullptr;   // Cascade
    QToolButton* ToolButton10 = nullptr;  // Tile Horizontally
    QToolButton* ToolButton11 = nullptr;  // Tile Vertically

signals:
    // The main window has closed: the program ends.
    void closed();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void FormCreate();
    void FormActivate();
    void FormKeyPress(QChar key);

    void SetOpenCommandState();
    // The unsaved-changes question before the project is dropped; true when the action may go
    // on (nothing changed, saved, or discarded).
    bool ConfirmDropProject();
    // The Save command: the file dialog, then the file; false when the dialog was cancelled.
    // Throws when the file cannot be written.
    bool SaveProjectAs();
    // The project as it stands is the one last created, opened or saved.
    void MarkProjectSaved() noexcept;
    // What Save would write now; nothing when the state cannot be written as a project.
    std::optional<std::string> ProjectText() const noexcept;
    void DestroyChildWindows();
    // The Results, Scan Results and Structure View windows: they show the crystal they were
    // computed for.
    void DestroyCalculationWindows();
    void OpenProjectFile(const QString& path);
    void ImportCifFile(const QString& path);
    void SaveProjectTo(const QString& path);
    void AddRecentFile(const QString& path);
    void UpdateRecentFilesMenu();
    // The caption of an output window: its kind and the crystal's title.
    QString OutputCaption(const QString& kind) const;
    // Dialog positions: kept on hide, given back on show.
    void RememberDialogPosition(QWidget& dialog);
    void RestoreDialogPosition(QWidget& dialog);
    TMDIChild* NewTextWindow(QPointer<TMDIChild>& slot, const QString& caption);
    void WriteReport(TMDIChild& window, const Report& report);
    void EnableGraph();
    // The structure view follows the crystal and the last Go's ellipsoids.
    void UpdateStructureView();
    void KeepEllipsoids(const OpticalTensors& tensors);
    // The program's own notices: plain modal boxes with an OK button.
    void ShowNotice(const QString& text, platform::NotifyIcon icon = platform::NotifyIcon::None);
    void ChooseOutputColor(std::uint32_t ProgramState::*color);
    void UpdateWindowMenu();
    void ArrangeIcons();
    void ShowHelpAtCursor();
    void ClipboardCommand(int command);

    void Connect(QAction& action, void (TMainForm::*handler)());
    QAction* AddItem(QMenu* menu, const char* name, const QString& caption, void (TMainForm::*handler)(),
                     const QString& hint = {});
    QToolButton* AddButton(const char* name, const QString& icon, const QString& hint, void (TMainForm::*handler)(),
                           int helpContext = 0);

    ProgramState& m_state;
    std::unique_ptr<CrystalComponent> m_crystal;
    std::string m_componentError;
    QMdiArea* m_area = nullptr;
    TResultsChart* m_chart = nullptr;
    TAboutBox* m_about = nullptr;
    std::unique_ptr<Dialogs> m_dialogs;
    FitRequest m_lastFitRequest;  // the Fit Polarisabilities dialog opens with it
    QMenu* m_windowMenu = nullptr;
    QAction* m_windowListSeparator = nullptr;
    QPointer<TMDIChild> m_summaryWin;
    QPointer<TMDIChild> m_resultsWin;
    QPointer<TMDIChild> m_scanWin;
    QPointer<TStructureView> m_structureView;
    // The ellipsoids of the last Go, and the project as that Go left it: they describe that
    // crystal only.
    std::optional<GoEllipsoids> m_lastEllipsoids;
    std::optional<std::string> m_ellipsoidsProject;
    int m_lastScanSteps = 0;
    // The points the last scan calculated (ScanSteps + 1 when it completed): what Graph plots.
    int m_lastScanPoints = 0;
    double m_progressThreshold = 1.0;
    // Between New or Open and Close: the project file of the last New, Open or Save.
    bool m_projectOpen = false;
    std::optional<std::string> m_savedProject;
    QString m_projectPath;
};

}  // namespace girovan

#endif
