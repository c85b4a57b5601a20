/*
 * Runs the program's main window: its menus and tool bar, the output windows in the client area,
 * and the commands that create, open, save, calculate and plot a project. A menu item or button
 * with a handler goes through Connect, which guards the call and refreshes the title. Commands
 * that change the crystal or calculate with it end in ShowSummary, which rebuilds the Summary and
 * brings the title and the structure view into line. Unsaved changes are found by comparing the
 * project's present text with the text MarkProjectSaved kept.
 */
#include "girovan/shell/mainform.h"

#include "girovan/description/projectcommands.h"
#include "girovan/description/projectfile.h"
#include "girovan/description/sync.h"
#include "girovan/dialogs/dialogs.h"
#include "girovan/dialogs/fieldconv.h"
#include "girovan/optics/go.h"
#include "girovan/optics/optictensors.h"
#include "girovan/optics/scan.h"
#include "girovan/shell/about.h"
#include "girovan/shell/artwork.h"
#include "girovan/shell/calcprogress.h"
#include "girovan/shell/childwin.h"
#include "girovan/shell/fitdlg.h"
#include "girovan/shell/graph.h"
#include "girovan/shell/helpcontexts.h"
#include "girovan/shell/settings.h"
#include "girovan/shell/structureview.h"
#include "platform/com/bstr.h"
#include "platform/ui/colordialog.h"
#include "platform/ui/filedialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/guard.h"
#include "platform/ui/mdi.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/printing.h"
#include "platform/ui/waitcursor.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace girovan {

namespace {

constexpr int kMainWindowHelpContext = 1;
constexpr int kStructureViewHelpContext = 40;
// The client width ShowSummary gives its window before the windows are tiled.
constexpr int kSummaryClientWidth = 350;
constexpr int kToolBarHeight = 30;
// Name of the dynamic property that carries a widget's help context; HelpContextOf looks for it up
// the chain of parents.
constexpr char kHelpContextProperty[] = "helpContext";
constexpr std::uint32_t kWhite = 0x00FFFFFF;
constexpr std::uint32_t kBlack = 0x00000000;
constexpr char kUnsavedChangesText[] = "The project has unsaved changes. Save them first?";

enum ClipboardKind { kCut, kCopy, kPaste };

// 0x00BBGGRR, as the program state keeps its output colours.
QColor ToQColor(std::uint32_t bgr) {
    // Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// The inverse of ToQColor. Alpha is dropped and the top byte stays 0, so red 255, green 128, blue
// 0 becomes 0x000080FF.
std::uint32_t FromQColor(const QColor& color) {
    return static_cast<std::uint32_t>(color.red()) | (static_cast<std::uint32_t>(color.green()) << 8) |
           (static_cast<std::uint32_t>(color.blue()) << 16);
}

// Takes a braced list of actions. Every pointer is dereferenced, so the menus and the tool bar
// must be built before the first call.
void SetEnabled(bool enabled, std::initializer_list<QAction*> actions) {
    for (QAction* action : actions) action->setEnabled(enabled);
}

void SetEnabled(bool enabled, const std::vector<QAction*>& actions) {
    for (QAction* action : actions) action->setEnabled(enabled);
}

// The text field that has the keyboard focus, if the focus widget is one.
bool IsTextField(const QWidget* widget) {
    if (widget == nullptr) return false;
    if (qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QTextEdit*>(widget) != nullptr ||
        qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
        qobject_cast<const QAbstractSpinBox*>(widget) != nullptr)
        return true;
    // A combo box counts only when it can be edited, for only then does it hold a line of text to
    // copy or cut.
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo != nullptr && combo->isEditable();
}

bool IsCloseOrExitKey(const QKeyEvent& key) {
    // The keypad flag is ignored, and the comparison then asks for Ctrl alone: Ctrl+Shift+C does
    // not match.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::ControlModifier && (key.key() == Qt::Key_C || key.key() == Qt::Key_X);
}

// The long part of a hint: the text after the bar, or the whole hint when it has none.
QString LongHint(const QString& hint) {
    // In "New|Create a new file" the bar is at index 3, so the text from index 4 on is returned;
    // ShortHint returns the three characters before it.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

QString ShortHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

void SetHint(QAction& action, const QString& hint) {
    // Without a hint the action keeps the tips Qt gives it by default.
    if (hint.isEmpty()) return;
    action.setToolTip(ShortHint(hint));
    action.setStatusTip(LongHint(hint));
}

// Encodes the name the way Qt passes file names to the system, for the project and CIF functions
// that take a std::string.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool IsCifPath(const QString& path) { return path.endsWith(QLatin1String(".cif"), Qt::CaseInsensitive); }

bool IsProjectPath(const QString& path) { return path.endsWith(QLatin1String(".gyr"), Qt::CaseInsensitive); }

// The local files of a drag that the window takes: one .gyr or .cif file.
QString DroppedFile(const QMimeData* data) {
    // An empty result refuses the drag. dragEnterEvent and dropEvent both ask here, so what the
    // window accepts while hovering is also what it takes when dropped; two files at once, a web
    // link or another suffix all give an empty path.
    if (data == nullptr || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    const QString path = urls.front().toLocalFile();
    return IsCifPath(path) || IsProjectPath(path) ? path : QString();
}

// The kerbos tool that registers the library: beside this program, where the build tree keeps
// it, or on the PATH; its bare name when none is found.
QString KerbosToolPath() {
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString& candidate :
         {here.filePath(QStringLiteral("kerbos")), here.filePath(QStringLiteral("../kerbos/kerbos"))}) {
        const QFileInfo tool(candidate);
        // The canonical path has no ".." or links left in it, so the command quoted in the message
        // works from whatever folder the user types it in.
        if (tool.isFile() && tool.isExecutable()) return tool.canonicalFilePath();
    }
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("kerbos"));
    return onPath.isEmpty() ? QStringLiteral("kerbos") : onPath;
}

// Both values go in through one arg() call, so a percent sign in the tool's path cannot be taken
// for the place of the second value.
QString RegistrationMessage(const QString& failure) {
    return QStringLiteral(
               "The crystal library (kerbos) is not registered, so its crystal component cannot be "
               "created. Register it with the command\n\n    %1 register\n\nand start Girovan again.\n\n%2")
        .arg(KerbosToolPath(), failure);
}

// The Results window opens at the optical results, the summary of the refractive indices and the
// rotatory power at the end of the report (the row of stars above them), rather than at the top
// where the bond check and the tensors of every atom come first; Ctrl+Home goes back to those.
void ScrollToOpticalResults(TMDIChild& window) {
    QTextEdit& text = *window.RichEdit1;
    QTextBlock target;
    // The search runs from the end of the report, so the last block with this heading is the one
    // found.
    for (QTextBlock block = text.document()->lastBlock(); block.isValid(); block = block.previous()) {
        if (block.text().trimmed() != QLatin1String("REFRACTIVE INDICES")) continue;
        const QTextBlock stars = block.previous();
        target = stars.isValid() && stars.text().startsWith(QLatin1Char('*')) ? stars : block;
        break;
    }
    // A report without the heading leaves the view where it was.
    if (!target.isValid()) return;
    // From the end up to the block: the view stops with the block in its first line.
    text.moveCursor(QTextCursor::End);
    text.ensureCursorVisible();
    text.setTextCursor(QTextCursor(target));
    text.ensureCursorVisible();
}

// The program's own dialogs, whose places are remembered; the common file, colour and message
// dialogs and the progress dialog place themselves.
bool HasRememberedPosition(const QObject* object) {
    const auto* dialog = qobject_cast<const QDialog*>(object);
    // The object name is the key under which RememberDialogPosition stores the place, so a dialog
    // without one is left out. A dialog embedded in another widget has no place of its own on the
    // screen, hence isWindow().
    return dialog != nullptr && dialog->isWindow() && !dialog->objectName().isEmpty() &&
           qobject_cast<const QFileDialog*>(object) == nullptr && qobject_cast<const QMessageBox*>(object) == nullptr &&
           qobject_cast<const QProgressDialog*>(object) == nullptr;
}

}  // namespace

TMainForm::TMainForm(ProgramState& state, QWidget* parent) : QMainWindow(parent), m_state(state) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Girovan"));
    setWindowIcon(ProgramIcon());
    setFont(platform::ui::MapFont(QStringLiteral("Arial"), 8));
    setProperty(kHelpContextProperty, kMainWindowHelpContext);
    // The frame itself takes the keyboard focus when no control has it (FormKeyPress).
    setFocusPolicy(Qt::StrongFocus);

    m_area = new QMdiArea(this);
    m_area->setObjectName(QStringLiteral("ClientArea"));
    m_area->setBackground(palette().brush(QPalette::Dark));
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_area);

    // The menus come first, because BuildToolBar connects the Window menu's items together with
    // the buttons that do the same.
    BuildMenus();
    BuildToolBar();
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setSizeGripEnabled(true);

    m_chart = new TResultsChart(this);
    m_chart->onHelp = [this](int context) { ShowHelpContext(context); };
    // The chart is docked from the start but stays hidden until Graph1Click plots into it.
    addDockWidget(Qt::LeftDockWidgetArea, m_chart);
    m_chart->hide();

    // Help on F1: the context of the control under the mouse, else of the focused one.
    auto* help = new QAction(this);
    help->setObjectName(QStringLiteral("HelpContextAction"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    connect(help, &QAction::triggered, this,
            [this] { platform::ui::RunGuarded(this, [this] { ShowHelpAtCursor(); }); });
    // The action is in no menu, so it must be added to the window itself for F1 to reach it.
    addAction(help);

    // Scan is disabled at design; everything else starts enabled.
    SetEnabled(false, {Scan1, ToolButton21->defaultAction()});

    setAcceptDrops(true);
    UpdateRecentFilesMenu();
    // On a first run nothing is stored; restoreGeometry then gets an empty array, fails, and
    // leaves the window's size alone.
    restoreGeometry(MainSettings()->value(QLatin1String(kMainGeometryKey)).toByteArray());

    // Installed on the application, the filter sees the events of the dialogs and of whichever
    // text field has the focus, not just those of this window. The destructor must take it off
    // again.
    qApp->installEventFilter(this);
    // Comes last, since it switches actions the steps above create and may already put up a
    // message box over this window.
    FormCreate();
}

TMainForm::~TMainForm() {
    // Taken off before anything is destroyed, so that dialogs hidden or deleted below no longer
    // call into eventFilter.
    qApp->removeEventFilter(this);
    // The dialogs go before the windows they report into, the output windows before the
    // component; the component is released with the members, once nothing can call it.
    m_dialogs.reset();
    DestroyChildWindows();
}

// Repeated calls keep the first box. HelpAbout1Execute calls this as well, so the About command
// does not depend on the start-up having done so.
void TMainForm::CreateAboutBox() {
    if (m_about == nullptr) m_about = new TAboutBox(this);
}

// The window passes itself as the host the dialogs report to. Until this has run m_dialogs is
// null, and the commands that need a dialog return without doing anything.
void TMainForm::CreateDialogs() {
    if (!m_dialogs) m_dialogs = std::make_unique<Dialogs>(*this);
}

// --- Building the window -------------------------------------------------------------------

void TMainForm::Connect(QAction& action, void (TMainForm::*handler)()) {
    // The title is refreshed after the handler, because a command may change the project, through
    // a dialog for example, without passing through ShowSummary. Handlers are free to throw: the
    // guard stands between them and Qt's event loop.
    connect(&action, &QAction::triggered, this, [this, handler] {
        platform::ui::RunGuarded(this, [this, handler] { (this->*handler)(); });
        UpdateTitle();
    });
}

// A null handler leaves the action unconnected; the Window menu uses this, and BuildToolBar
// connects those items later. The window owns the action, and the menu merely shows it.
QAction* TMainForm::AddItem(QMenu* menu, const char* name, const QString& caption, void (TMainForm::*handler)(),
                            const QString& hint) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    SetHint(*action, hint);
    if (handler != nullptr) Connect(*action, handler);
    menu->addAction(action);
    return action;
}

// Each button gets an action of its own, even where a menu item runs the same handler. The two are
// enabled separately, which is why the lists of commands further down name both.
QToolButton* TMainForm::AddButton(const char* name, const QString& icon, const QString& hint,
                                  void (TMainForm::*handler)(), int helpContext) {
    auto* action = new QAction(ToolIcon(icon), ShortHint(hint), this);
    action->setObjectName(QString::fromLatin1(name) + QStringLiteral("Action"));
    SetHint(*action, hint);
    if (handler != nullptr) Connect(*action, handler);
    auto* button = new QToolButton(ToolBar2);
    button->setObjectName(QString::fromLatin1(name));
    // From here on the button follows the action's icon, text, tips and enabled state, so the
    // commands need to switch the action only.
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    // Without a context of its own the button passes F1 on to its parents, and so in the end to
    // the main window's topic.
    if (helpContext > 0) button->setProperty(kHelpContextProperty, helpContext);
    ToolBar2->addWidget(button);
    return button;
}

void TMainForm::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    file->menuAction()->setStatusTip(QStringLiteral("File related commands"));
    FileNewItem = AddItem(file, "FileNewItem", QStringLiteral("&New"), &TMainForm::FileNew1Execute,
                          QStringLiteral("New|Create a new file"));
    FileNewItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    FileOpenItem = AddItem(file, "FileOpenItem", QStringLiteral("&Open"), &TMainForm::FileOpen1Execute,
                           QStringLiteral("Open|Open a file"));
    FileOpenItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    Import1 = AddItem(file, "Import1", QStringLiteral("&Import Cif"), &TMainForm::Import1Click);
    Export = AddItem(file, "Export", QStringLiteral("&Export Cif"), &TMainForm::ExportClick);
    FileCloseItem = AddItem(file, "FileCloseItem", QStringLiteral("&Close"), &TMainForm::FileCloseItemClick,
                            QStringLiteral("Close|Close current file"));
    // Ctrl+C closes the project and Ctrl+X below ends the program. eventFilter hands both keys
    // back to a text field that has the focus.
    FileCloseItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    FileSaveItem = AddItem(file, "FileSaveItem", QStringLiteral("&Save"), &TMainForm::FileSaveItemClick,
                           QStringLiteral("Save|Save current file"));
    FileSaveItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    FileSaveAsItem = AddItem(file, "FileSaveAsItem", QStringLiteral("Save &As..."), &TMainForm::FileSaveAsItemClick,
                             QStringLiteral("Save As|Save current file under a new name"));
    FileSaveAsItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    Summary1 = AddItem(file, "Summary1", QStringLiteral("Save Output"), &TMainForm::Summary1Click,
                       QStringLiteral("Save Output Information"));
    Summary1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    Printer1 = AddItem(file, "Printer1", QStringLiteral("&Print"), &TMainForm::Printer1Click);
    file->addSeparator();
    // Filled by UpdateRecentFilesMenu, which the constructor calls once the menus exist.
    RecentFilesMenu = file->addMenu(QStringLiteral("Recent &Files"));
    RecentFilesMenu->setObjectName(QStringLiteral("RecentFilesMenu"));
    file->addSeparator();
    FileExitItem = AddItem(file, "FileExitItem", QStringLiteral("E&xit"), &TMainForm::FileExit1Execute,
                           QStringLiteral("Exit|Exit application"));
    FileExitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("Edit1"));
    BackgroundColor1 = AddItem(edit, "BackgroundColor1", QStringLiteral("&Background Color"),
                               &TMainForm::BackgroundColor1Click);
    ForegroundColor1 = AddItem(edit, "ForegroundColor1", QStringLiteral("&Foreground Color"),
                               &TMainForm::ForegroundColor1Click);

    QMenu* crystal = bar->addMenu(QStringLiteral("C&rystal"));
    crystal->setObjectName(QStringLiteral("Crystal1"));
    Cell1 = AddItem(crystal, "Cell1", QStringLiteral("C&ell"), &TMainForm::Cell1Click);
    AtomList = AddItem(crystal, "AtomList", QStringLiteral("&Atoms"), &TMainForm::AtomListClick);
    Direction1 = AddItem(crystal, "Direction1", QStringLiteral("&Direction"), &TMainForm::Direction1Click);
    Symmetry1 = AddItem(crystal, "Symmetry1", QStringLiteral("&Symmetry"), &TMainForm::Symmetry1Click);
    crystal->addSeparator();
    StructureView1 = AddItem(crystal, "StructureView1", QStringLiteral("Structure &View"),
                             &TMainForm::StructureView1Click,
                             QStringLiteral("Structure View|Show the crystal as balls and sticks"));
    StructureView1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));

    QMenu* calculate = bar->addMenu(QStringLiteral("C&alculate"));
    calculate->setObjectName(QStringLiteral("Calculate1"));
    Control1 = AddItem(calculate, "Control1", QStringLiteral("C&ontrol"), &TMainForm::Control1Click);
    Go1 = AddItem(calculate, "Go1", QStringLiteral("&Go"), &TMainForm::Go1Click);
    Go1->setShortcut(QKeySequence(Qt::Key_F9));
    Scan1 = AddItem(calculate, "Scan1", QStringLiteral("&Scan"), &TMainForm::Scan1Click);
    FitPolarisabilities1 = AddItem(calculate, "FitPolarisabilities1", QStringLiteral("&Fit Polarisabilities"),
                                   &TMainForm::FitPolarisabilities1Click);
    Graph1 = AddItem(calculate, "Graph1", QStringLiteral("&Graph"), &TMainForm::Graph1Click);

    m_windowMenu = bar->addMenu(QStringLiteral("&Window"));
    m_windowMenu->setObjectName(QStringLiteral("Window1"));
    m_windowMenu->menuAction()->setStatusTip(QStringLiteral("Window related commands"));
    // These five items have no handler here; BuildToolBar connects them, the first three along
    // with their buttons.
    WindowCascadeItem = AddItem(m_windowMenu, "WindowCascadeItem", QStringLiteral("&Cascade"), nullptr);
    WindowTileItem = AddItem(m_windowMenu, "WindowTileItem", QStringLiteral("Tile &Horizontally"), nullptr);
    WindowTileItem2 = AddItem(m_windowMenu, "WindowTileItem2", QStringLiteral("Tile &Vertically"), nullptr);
    WindowMinimizeItem = AddItem(m_windowMenu, "WindowMinimizeItem", QStringLiteral("&Minimize All"), nullptr);
    WindowArrangeItem = AddItem(m_windowMenu, "WindowArrangeItem", QStringLiteral("&Arrange All"), nullptr);
    // Marks where the list of open windows begins. UpdateWindowMenu deletes every action after it,
    // so a fixed item must be added before this line.
    m_windowListSeparator = m_windowMenu->addSeparator();
    // The list is rebuilt each time the menu opens, so nothing has to update it when a window is
    // opened, closed or renamed.
    connect(m_windowMenu, &QMenu::aboutToShow, this, &TMainForm::UpdateWindowMenu);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    help->menuAction()->setStatusTip(QStringLiteral("Help topics"));
    Help2 = AddItem(help, "Help2", QStringLiteral("&Help"), &TMainForm::Help2Click);
    HelpAboutItem = AddItem(help, "HelpAboutItem", QStringLiteral("&About..."), &TMainForm::HelpAbout1Execute);
}

void TMainForm::BuildToolBar() {
    ToolBar2 = new QToolBar(QStringLiteral("ToolBar2"), this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setFixedHeight(kToolBarHeight);
    ToolBar2->setIconSize(QSize(20, 20));
    ToolBar2->setMovable(false);
    ToolBar2->setFloatable(false);
    ToolBar2->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBar(Qt::TopToolBarArea, ToolBar2);

    ToolButton9 = AddButton("ToolButton9", QStringLiteral("new"), QStringLiteral("New|Create a new file"),
                            &TMainForm::FileNew1Execute);
    ToolButton1 = AddButton("ToolButton1", QStringLiteral("open"), QStringLiteral("Open|Open a file"),
                            &TMainForm::FileOpen1Execute);
    ToolButton18 = AddButton("ToolButton18", QStringLiteral("close"), QStringLiteral("Close|Close current file"),
                             &TMainForm::FileCloseItemClick);
    ToolButton2 = AddButton("ToolButton2", QStringLiteral("save"), QStringLiteral("Save|Save current file"),
                            &TMainForm::FileSaveItemClick);
    ToolBar2->addSeparator();
    // The clipboard buttons pass no handler and are connected further down with the kind of
    // command each stands for.
    ToolButton4 = AddButton("ToolButton4", QStringLiteral("cut"),
                            QStringLiteral("Cut|Cut the selection to the clipboard"), nullptr);
    ToolButton5 = AddButton("ToolButton5", QStringLiteral("copy"),
                            QStringLiteral("Copy|Copy the selection to the clipboard"), nullptr);
    ToolButton6 = AddButton("ToolButton6", QStringLiteral("paste"),
                            QStringLiteral("Paste|Insert the clipboard contents"), nullptr);
    // The clipboard actions' own captions, as a menu would show them.
    ToolButton4->defaultAction()->setText(QStringLiteral("Cu&t"));
    ToolButton5->defaultAction()->setText(QStringLiteral("&Copy"));
    ToolButton6->defaultAction()->setText(QStringLiteral("&Paste"));
    ToolBar2->addSeparator();
    // The last argument is the help context F1 opens over the button.
    ToolButton14 = AddButton("ToolButton14", QStringLiteral("cell"), QStringLiteral("Cell"), &TMainForm::Cell1Click, 6);
    ToolButton13 = AddButton("ToolButton13", QStringLiteral("atoms"), QStringLiteral("Atom List"),
                             &TMainForm::AtomListClick, 4);
    ToolButton16 = AddButton("ToolButton16", QStringLiteral("direction"), QStringLiteral("Direction"),
                             &TMainForm::Direction1Click, 7);
    ToolButton20 = AddButton("ToolButton20", QStringLiteral("symmetry"), QStringLiteral("Symmetry"),
                             &TMainForm::Symmetry1Click);
    ToolBar2->addSeparator();
    ToolButton12 = AddButton("ToolButton12", QStringLiteral("controls"), QStringLiteral("Controls"),
                             &TMainForm::Control1Click, 8);
    ToolButton17 = AddButton("ToolButton17", QStringLiteral("go"), QStringLiteral("Go"), &TMainForm::Go1Click);
    ToolButton21 = AddButton("ToolButton21", QStringLiteral("scan"), QStringLiteral("Scan Calculations"),
                             &TMainForm::Scan1Click, 10);
    ToolButton22 = AddButton("ToolButton22", QStringLiteral("graph"), QStringLiteral("Draw graph"),
                             &TMainForm::Graph1Click, 11);
    ToolBar2->addSeparator();
    ToolButton8 = AddButton("ToolButton8", QStringLiteral("cascade"), QStringLiteral("Cascade"), nullptr);
    ToolButton10 = AddButton("ToolButton10", QStringLiteral("tilehorizontal"), QStringLiteral("Tile Horizontally"),
                             nullptr);
    ToolButton11 = AddButton("ToolButton11", QStringLiteral("tilevertical"), QStringLiteral("Tile Vertically"),
                             nullptr);

    // The clipboard and window commands are the platform's own rather than handlers of ours.
    const auto clipboard = [this](QToolButton* button, int kind) {
        connect(button->defaultAction(), &QAction::triggered, this, [this, kind] { ClipboardCommand(kind); });
    };
    clipboard(ToolButton4, kCut);
    clipboard(ToolButton5, kCopy);
    clipboard(ToolButton6, kPaste);
    // The menu item and the button are two actions, so each needs its own connection to the same
    // slot.
    for (QAction* cascade : {WindowCascadeItem, ToolButton8->defaultAction()})
        connect(cascade, &QAction::triggered, m_area, &QMdiArea::cascadeSubWindows);
    for (QAction* tile : {WindowTileItem, ToolButton10->defaultAction()})
        connect(tile, &QAction::triggered, this, [this] { platform::ui::TileHorizontally(*m_area); });
    for (QAction* tile : {WindowTileItem2, ToolButton11->defaultAction()})
        connect(tile, &QAction::triggered, this, [this] { platform::ui::TileVertically(*m_area); });
    connect(WindowMinimizeItem, &QAction::triggered, this, [this] {
        for (QMdiSubWindow* window : m_area->subWindowList()) window->showMinimized();
    });
    connect(WindowArrangeItem, &QAction::triggered, this, &TMainForm::ArrangeIcons);
}

// --- Events of the main window --------------------------------------------------------------

void TMainForm::FormCreate() {
    // Comes before the component is created, so that the commands are in their no-project state
    // even if the creation fails.
    ResetCommandState();
    try {
        m_crystal = std::make_unique<CrystalComponent>();
    } catch (const std::exception& e) {
        // Kept for Crystal(), which repeats it each time a command needs the component. m_crystal
        // stays null after a failure, and the window itself still opens.
        m_componentError = e.what();
        // The case is told by the words of the exception. If that wording changes, the user gets
        // the plain message in place of the one with the command to type.
        if (m_componentError.find("not registered") != std::string::npos)
            ShowNotice(RegistrationMessage(QString::fromStdString(m_componentError)), platform::NotifyIcon::Error);
        else
            platform::ui::ShowException(this, e);
    }
}

// Runs on every WindowActivate event, not just the first: the chart is hidden, Graph is enabled,
// and the output colours and font go back to black FixedSys on white.
void TMainForm::FormActivate() {
    m_chart->hide();
    SetEnabled(true, {Graph1, ToolButton22->defaultAction()});
    m_state.OutBackColor = kWhite;
    m_state.OutTextColor = kBlack;
    m_state.OutFontName = "FixedSys";
}

// An information box, unlike the program's other, plain notices.
void TMainForm::FormKeyPress(QChar key) {
    ShowNotice(QString(key) + QStringLiteral(" has been pressed"), platform::NotifyIcon::Information);
}

bool TMainForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return QMainWindow::event(event);
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const QWidget* focus = QApplication::focusWidget();
    // True when no control is there to use the key: nothing has the focus, or the frame or the
    // empty client area has it.
    const bool frameFocused = focus == nullptr || focus == this || focus == m_area || focus == m_area->viewport();
    // Shift is left out of the mask, so a capital letter is still a plain key.
    const bool plainKey = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    // Arrow and function keys produce no printable text and go on to the base class.
    if (frameFocused && plainKey && text.size() == 1 && text[0].isPrint()) {
        event->accept();
        FormKeyPress(text[0]);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The question comes first: an ignored event keeps the window open with the project as it was.
    if (!ConfirmDropProject()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    // The geometry is stored only for a close that goes through. The program does not quit with
    // its last window, so this signal is what main uses to end the message loop.
    if (event->isAccepted()) {
        MainSettings()->setValue(QLatin1String(kMainGeometryKey), saveGeometry());
        emit closed();
    }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+C and Ctrl+X belong to the text field that has the focus, not to Close and Exit.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
        watched == QApplication::focusWidget() && IsTextField(static_cast<QWidget*>(watched)) &&
        IsCloseOrExitKey(*static_cast<QKeyEvent*>(event))) {
        // Accepting a ShortcutOverride tells Qt that the field wants the key itself. Qt then sends
        // it as an ordinary key press rather than triggering the Close or Exit shortcut.
        event->accept();
        return true;
    }
    // Showing and hiding are only observed; the event still goes on to the dialog.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && HasRememberedPosition(watched)) {
        auto* dialog = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show)
            RestoreDialogPosition(*dialog);
        else
            RememberDialogPosition(*dialog);
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- DialogHost ------------------------------------------------------------------------------

ProgramState& TMainForm::State() { return m_state; }

// Throws when the component could not be created. Most commands that need it call this on their
// first line, so that they fail before asking the user anything or changing the state.
IVexaCrystal& TMainForm::Crystal() {
    if (!m_crystal) throw ComponentError("The crystal component is not available: " + m_componentError);
    return **m_crystal;
}

void TMainForm::EnableScanCommand() { SetEnabled(true, {Scan1, ToolButton21->defaultAction()}); }

void TMainForm::ShowHelpContext(int context) { ShowGirovanHelp(this, context); }

QWidget* TMainForm::MainWindow() { return this; }

// Null while no Summary window is open. ShowSummary replaces the window, so the pointer must not
// be kept across a call to it.
QTextEdit* TMainForm::SummaryText() { return m_summaryWin ? m_summaryWin->RichEdit1 : nullptr; }

QTextEdit* TMainForm::ResultsText() { return m_resultsWin ? m_resultsWin->RichEdit1 : nullptr; }

void TMainForm::ShowError(const std::exception& error) { platform::ui::ShowException(this, error); }

TMDIChild* TMainForm::SummaryWin() const { return m_summaryWin.data(); }
TMDIChild* TMainForm::ResultsWin() const { return m_resultsWin.data(); }
TMDIChild* TMainForm::ScanWin() const { return m_scanWin.data(); }
TStructureView* TMainForm::StructureView() const { return m_structureView.data(); }

// --- Command states --------------------------------------------------------------------------

// The commands of an open project that New enables and Close disables alike.
std::vector<QAction*> TMainForm::ProjectCommands() const {
    // Menu items and tool buttons are listed separately because their actions are separate. New is
    // absent since it switches the opposite way, and Scan and Graph since they are enabled on
    // their own elsewhere.
    return {FileOpenItem,
            ToolButton1->defaultAction(),
            Import1,
            Export,
            FileCloseItem,
            ToolButton18->defaultAction(),
            FileSaveItem,
            FileSaveAsItem,
            ToolButton2->defaultAction(),
            Summary1,
            ToolButton4->defaultAction(),
            ToolButton5->defaultAction(),
            ToolButton6->defaultAction(),
            Cell1,
            ToolButton14->defaultAction(),
            AtomList,
            ToolButton13->defaultAction(),
            Direction1,
            ToolButton16->defaultAction(),
            Symmetry1,
            ToolButton20->defaultAction(),
            StructureView1,
            Control1,
            ToolButton12->defaultAction(),
            Go1,
            ToolButton17->defaultAction(),
            FitPolarisabilities1};
}

// Goes back to the state without a project: New on, the project commands off, the Summary gone. Of
// the program state only the atom count and the calculation flag are reset here.
void TMainForm::ResetCommandState() {
    delete m_summaryWin.data();
    SetEnabled(true, {FileNewItem, ToolButton9->defaultAction()});
    SetEnabled(false, ProjectCommands());
    m_state.Cryst.NUnitCell = 0;
    m_state.CalcActive = false;
}

// New goes off while the project is open; FileCloseItemClick brings it back through
// ResetCommandState. Scan, Graph and the window buttons are not part of ProjectCommands and are
// named here.
void TMainForm::EnableAfterNew() {
    SetEnabled(false, {FileNewItem, ToolButton9->defaultAction()});
    SetEnabled(true, ProjectCommands());
    SetEnabled(true, {Scan1, ToolButton21->defaultAction(), Graph1, ToolButton22->defaultAction(),
                      ToolButton8->defaultAction(), ToolButton10->defaultAction(), ToolButton11->defaultAction()});
    if (m_dialogs) m_dialogs->ResetControlsAndCell();
}

// Open, before its file dialog: the commands of an opened project except those that need the
// file read (Go, and the menu's New, Close and Save).
void TMainForm::SetOpenCommandState() {
    // OpenProjectFile calls this between ResetCommandState and the reading of the file. If the
    // reading throws, these are the commands the user is left with; after a successful one
    // OpenProjectFile and ShowSummary enable more.
    SetEnabled(false, {FileNewItem});
    SetEnabled(true, {ToolButton9->defaultAction(), Import1, Export, ToolButton18->defaultAction(),
                      ToolButton2->defaultAction(), Summary1, ToolButton4->defaultAction(),
                      ToolButton5->defaultAction(), Cell1, AtomList, Direction1, Symmetry1,
                      ToolButton20->defaultAction(), Control1, ToolButton12->defaultAction()});
}

void TMainForm::EnableGraph() { SetEnabled(true, {Graph1, ToolButton22->defaultAction()}); }

// --- Output windows ---------------------------------------------------------------------------

void TMainForm::DestroyCalculationWindows() {
    // The Summary is left alone, because the callers go on to ShowSummary, which replaces it. The
    // ellipsoids go too: they belong to a calculation of the crystal being dropped.
    delete m_resultsWin.data();
    delete m_scanWin.data();
    delete m_structureView.data();
    m_lastEllipsoids.reset();
}

void TMainForm::DestroyChildWindows() {
    m_lastEllipsoids.reset();
    const QList<QMdiSubWindow*> windows = m_area->subWindowList(QMdiArea::CreationOrder);
    // The newest window goes first. The list is a copy, so deleting windows does not disturb the
    // loop.
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) delete *window;
}

TMDIChild* TMainForm::NewTextWindow(QPointer<TMDIChild>& slot, const QString& caption) {
    // Deleting the old window sets the QPointer to null, so there is never more than one window in
    // a slot, and a window the user has closed already is simply a null here.
    delete slot.data();
    auto* window = new TMDIChild(*m_area);
    window->setWindowTitle(caption);
    slot = window;
    platform::ui::TileVertically(*m_area);
    // Colours and font are read from the state at this moment. An open window does not follow
    // later changes, which is why ChooseOutputColor builds its windows anew.
    window->ShowText(ToQColor(m_state.OutBackColor), ToQColor(m_state.OutTextColor),
                     platform::ui::MapFont(QString::fromStdString(m_state.OutFontName), 8));
    return window;
}

void TMainForm::WriteReport(TMDIChild& window, const Report& report) {
    for (const ReportLine& line : report) window.AddLine(QString::fromStdString(line.text), line.emphasised);
}

// The Summary is never updated in place: the window is deleted and built again from the state.
// Pointers to the old window or its text are invalid after this call.
void TMainForm::ShowSummary() {
    // After an open these three are still off, and this is where they come back.
    SetEnabled(true, {FileCloseItem, FileSaveItem, FileSaveAsItem});
    delete m_summaryWin.data();
    auto* window = new TMDIChild(*m_area);
    window->setWindowTitle(OutputCaption(QStringLiteral("Summary")));
    window->move(0, 0);
    // The frame keeps its own width and the inside becomes 350: a window 420 wide around a widget
    // of 410 is set to 420 - 410 + 350 = 360.
    window->resize(window->width() - window->widget()->width() + kSummaryClientWidth, window->height());
    m_summaryWin = window;
    platform::ui::TileVertically(*m_area);
    window->ShowText(ToQColor(m_state.OutBackColor), ToQColor(m_state.OutTextColor),
                     platform::ui::MapFont(QString::fromStdString(m_state.OutFontName), 8));

    TCryst& c = m_state.Cryst;
    // The cell is read back from the component before the report is built, so the Summary shows
    // the component's values. If the component is missing this throws, with the new window already
    // open but empty.
    FetchCell(Crystal(), c);
    WriteReport(*window, BuildSummary(m_state, GuiNumberLocale()));
    // The report's loop index ends on the last atom listed.
    if (c.NUnitCell > 0) c.CurCellAtom = c.NUnitCell;
    // The summary is rebuilt after every change of the crystal: the mark and the structure view
    // follow it.
    UpdateTitle();
    UpdateStructureView();
}

void TMainForm::UpdateStructureView() {
    // A changed crystal is not the one the last Go calculated.
    if (m_lastEllipsoids && ProjectText() != m_ellipsoidsProject) {
        // The comparison is by the project's text, so a change to anything the project file holds
        // drops the ellipsoids, while opening or closing windows does not.
        m_lastEllipsoids.reset();
        if (m_structureView) m_structureView->SetEllipsoids(std::nullopt);
    }
    // The check on the ellipsoids comes before this return, so that a view opened later does not
    // receive those of an earlier crystal.
    if (!m_structureView) return;
    try {
        m_structureView->Rebuild();
    } catch (const std::exception& e) {
        // A view that cannot follow the crystal would show another one: it goes.
        delete m_structureView.data();
        ShowError(e);
    }
}

void TMainForm::KeepEllipsoids(const OpticalTensors& tensors) {
    // The text is taken after the calculation, so whatever the calculation itself wrote into the
    // state does not count as a change of the crystal. Go and the fit call this before
    // ShowSummary, whose UpdateStructureView makes the comparison.
    m_lastEllipsoids = EllipsoidsOfGo(m_state, tensors);
    m_ellipsoidsProject = ProjectText();
    if (m_structureView) m_structureView->SetEllipsoids(m_lastEllipsoids);
}

// Used where there are no results to show below the header: after a calculation that failed and
// after a change of colour.
void TMainForm::WriteResultsHeader() {
    TMDIChild* window = NewTextWindow(m_resultsWin, OutputCaption(QStringLiteral("Results")));
    WriteReport(*window, BuildResultsHeader(m_state, GuiNumberLocale()));
}

void TMainForm::ShowNotice(const QString& text, platform::NotifyIcon icon) {
    platform::ui::ShowMessage(this, platform::ui::ApplicationCaption(), text, icon);
}

// --- Unsaved changes --------------------------------------------------------------------------

std::optional<std::string> TMainForm::ProjectText() const noexcept {
    // A failure becomes an empty optional rather than an exception, because the function is
    // noexcept and also runs from the scope guards of New and Open, where an escaping exception
    // would end the program.
    try {
        return FormatProject(m_state);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Makes the present state the one later changes are measured against. If it cannot be written as
// text, m_savedProject is empty and HasUnsavedChanges reports a change.
void TMainForm::MarkProjectSaved() noexcept {
    m_projectOpen = true;
    m_savedProject = ProjectText();
    UpdateTitle();
}

void TMainForm::UpdateTitle() {
    const QString program = QStringLiteral("Girovan");
    // Without an open project there is no name to show and nothing to compare.
    if (!m_projectOpen) {
        setWindowTitle(program);
        return;
    }
    const QString name = m_projectPath.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(m_projectPath).fileName();
    // "[*]" is Qt's place of the modified mark: shown while windowModified is set.
    setWindowTitle(name + QStringLiteral("[*] - ") + program);
    setWindowModified(HasUnsavedChanges());
}

QString TMainForm::OutputCaption(const QString& kind) const {
    // The title is trimmed, so "  quartz " gives "Results - quartz", and a title of blanks counts
    // as none.
    const QString title = QString::fromStdString(m_state.Cryst.Title.str()).trimmed();
    return title.isEmpty() ? kind : kind + QStringLiteral(" - ") + title;
}

// What counts is the text and not the act of editing: a value changed and then set back gives the
// same text, and no question is asked.
bool TMainForm::HasUnsavedChanges() const {
    if (!m_projectOpen) return false;
    // A state that cannot be written counts as changed: asking is the safe side.
    const std::optional<std::string> now = ProjectText();
    return !now || !m_savedProject || *now != *m_savedProject;
}

// True means that the caller may drop the project: nothing had changed, it has been saved, or the
// user gave the changes up. Every false must stop the command before it alters anything.
bool TMainForm::ConfirmDropProject() {
    if (!HasUnsavedChanges()) return true;
    switch (platform::ui::AskToSaveChanges(this, platform::ui::ApplicationCaption(),
                                           QString::fromLatin1(kUnsavedChangesText))) {
        case platform::ui::SaveChangesAnswer::Save:
            try {
                if (!m_projectPath.isEmpty()) {
                    SaveProjectTo(m_projectPath);
                    return true;
                }
                // Cancelling the file dialog returns false, so it stops the command just as Cancel
                // in the question does.
                return SaveProjectAs();
            } catch (const std::exception& e) {
                // The project stays as it is, so does the window: nothing is dropped unsaved.
                ShowError(e);
                return false;
            }
        case platform::ui::SaveChangesAnswer::Discard: return true;
        case platform::ui::SaveChangesAnswer::Cancel: break;
    }
    return false;
}

// --- File commands ----------------------------------------------------------------------------

void TMainForm::FileNew1Execute() {
    // Fetched before the question, so that a missing component is reported without first making
    // the user decide about saving.
    IVexaCrystal& crystal = Crystal();
    if (!ConfirmDropProject()) return;
    // The new project is what later changes are measured against, even when showing it fails.
    const auto rebase = qScopeGuard([this] { MarkProjectSaved(); });
    // With no path the title says Untitled and Save asks for a name.
    m_projectPath.clear();
    DestroyCalculationWindows();
    EnableAfterNew();
    NewProject(crystal, m_state);
    // Comes after NewProject, whose values these are, and after EnableAfterNew, which has reset
    // the dialogs.
    if (m_dialogs) m_dialogs->WriteEwaldFields(m_state.EwaldR, m_state.EwaldRS);
    ShowSummary();
}

void TMainForm::FileOpen1Execute() {
    // Called just for its exception: without the component a file could not be opened, so no
    // question or file dialog should come up.
    Crystal();
    if (!ConfirmDropProject()) return;
    const std::optional<QString> path =
        platform::ui::RunOpenDialog(this, QStringLiteral("Open"),
                                    {{QStringLiteral("Girovan files"), QStringLiteral("*.gyr")},
                                     {QStringLiteral("All other files (*.*)"), QStringLiteral("*.*")}});
    // A cancelled dialog leaves the project, its windows and the commands as they were.
    if (!path) return;
    OpenProjectFile(*path);
}

void TMainForm::OpenPath(const QString& path) {
    // A CIF file goes into the project that is open, so nothing is dropped and no question is
    // asked. Any other name is read as a project, whatever its suffix.
    if (IsCifPath(path)) {
        ImportCifFile(path);
        return;
    }
    Crystal();
    if (!ConfirmDropProject()) return;
    OpenProjectFile(path);
}

// Does not ask about unsaved changes: each caller must have called ConfirmDropProject and stopped
// on false.
void TMainForm::OpenProjectFile(const QString& path) {
    IVexaCrystal& crystal = Crystal();
    // The project shown before is gone from here on, whether the file is read or fails half-way:
    // what the state then holds is what later changes are measured against.
    const auto rebase = qScopeGuard([this] { MarkProjectSaved(); });
    ResetCommandState();
    SetOpenCommandState();
    DestroyChildWindows();
    // Cleared before the reading and set only after it. If the file fails half-way the project is
    // untitled, and Save cannot write the partial state over the file or over the project shown
    // before.
    m_projectPath.clear();
    OpenProject(crystal, m_state, LocalPath(path));
    m_projectPath = path;
    // Reached only when the file has been read, so one that fails does not enter the list.
    AddRecentFile(path);
    SetEnabled(true, {Go1, ToolButton17->defaultAction(), ToolButton13->defaultAction(), ToolButton14->defaultAction(),
                      ToolButton16->defaultAction(), ToolButton18->defaultAction(), StructureView1});
    ShowSummary();
    // The dialogs are filled last, when ShowSummary has brought the cell back from the component
    // into the state.
    if (m_dialogs) m_dialogs->WriteOpenedProject(m_state);
}

void TMainForm::FileSaveItemClick() {
    // A new or imported project that was never saved has no path, so Save becomes Save As.
    // Cancelling that dialog changes nothing.
    if (m_projectPath.isEmpty()) {
        SaveProjectAs();
        return;
    }
    SaveProjectTo(m_projectPath);
}

void TMainForm::FileSaveAsItemClick() { SaveProjectAs(); }

// False means the dialog was cancelled. A failed write is an exception and not a false, and
// ConfirmDropProject handles the two separately.
bool TMainForm::SaveProjectAs() {
    const std::optional<QString> path =
        platform::ui::RunSaveDialog(this, QStringLiteral("Save As"),
                                    {{QStringLiteral("Girovan Files"), QStringLiteral("*.gyr")},
                                     {QStringLiteral("All other files(*.*)"), QStringLiteral("*.*")}});
    if (!path) return false;
    SaveProjectTo(*path);
    return true;
}

void TMainForm::SaveProjectTo(const QString& path) {
    // If writing throws, the lines below do not run: the project keeps its old path and still
    // counts as changed.
    SaveProject(m_state, LocalPath(path));
    m_projectPath = path;
    MarkProjectSaved();
    AddRecentFile(path);
}

void TMainForm::FileCloseItemClick() {
    if (!ConfirmDropProject()) return;
    // m_projectOpen goes false before the windows are torn down. The title falls back to the
    // program's name when Connect calls UpdateTitle after the handler.
    m_projectOpen = false;
    m_savedProject.reset();
    m_projectPath.clear();
    ResetCommandState();
    // These are not in ProjectCommands, so ResetCommandState has not touched them.
    SetEnabled(false, {Scan1, ToolButton21->defaultAction(), ToolButton8->defaultAction(),
                       ToolButton10->defaultAction(), ToolButton11->defaultAction()});
    EnableGraph();
    DestroyChildWindows();
}

void TMainForm::Import1Click() {
    Crystal();
    const std::optional<QString> path = platform::ui::RunOpenDialog(this, QStringLiteral("Import Cif"),
                                                                    {{QStringLiteral("Cif files (*.cif)"),
                                                                      QStringLiteral("*.cif")}});
    if (!path) return;
    ImportCifFile(*path);
}

void TMainForm::ImportCifFile(const QString& path) {
    IVexaCrystal& crystal = Crystal();
    // A file dropped with no project open starts one, as New would, to import into.
    if (!m_projectOpen) {
        FileNew1Execute();
        if (!m_projectOpen) return;
    }
    // Go becomes available here as well as in OpenProjectFile, since an import can be what gives
    // the project its crystal.
    SetEnabled(true, {Go1, ToolButton17->defaultAction()});
    // The results of the crystal before the import are not those of the one imported.
    DestroyCalculationWindows();
    // A file the component cannot read leaves the description as it was; the command says nothing.
    ImportCif(crystal, m_state, LocalPath(path));
    AddRecentFile(path);
    // The import alters the open project and does not replace it. The path stays and no new
    // baseline is taken, so the title marks the project as changed.
    ShowSummary();
}

void TMainForm::ExportClick() {
    IVexaCrystal& crystal = Crystal();
    // The filter's suffix is added to a bare name: the component writes by extension.
    const std::optional<QString> path = platform::ui::RunSaveDialog(this, QStringLiteral("Export Cif"),
                                                                    {{QStringLiteral("Cif (*.cif)"),
                                                                      QStringLiteral("*.cif")}});
    if (!path) return;
    // The component alone is passed, so the file holds the crystal as the component has it and not
    // what m_state might say.
    ExportCif(crystal, LocalPath(*path));
}

void TMainForm::Summary1Click() {
    if (m_dialogs) m_dialogs->Summary1Click();
}

void TMainForm::Printer1Click() {
    QPrinter printer;
    // A cancelled dialog prints nothing.
    if (!platform::ui::RunPrintDialog(this, printer)) return;
    // One document for all windows, the Summary first, each from a new page: on paper it is one
    // job that nothing else in the queue can come between, in a file it is every window (a job
    // of its own per window would write the file anew each time).
    std::vector<TMDIChild*> windows;
    QStringList names;
    // The order of this list is the order on paper. A window that is not open is skipped, along
    // with its part of the document name.
    for (const auto& [window, name] : {std::pair{m_summaryWin.data(), QStringLiteral("Summary")},
                                       std::pair{m_resultsWin.data(), QStringLiteral("Results")}}) {
        if (window == nullptr) continue;
        windows.push_back(window);
        names.append(name);
    }
    // Returns before the job is begun, so that no empty document is sent.
    if (windows.empty()) return;
    // With both windows open the document is called "Summary and Results".
    printer.setDocName(names.join(QStringLiteral(" and ")));
    platform::ui::PrintJob job(printer);
    for (TMDIChild* window : windows) platform::ui::PrintLines(job, window->RichEdit1->font(), window->Lines());
    job.Finish();
}

// Goes through closeEvent, so Exit asks about unsaved changes just as the window's own close
// button does.
void TMainForm::FileExit1Execute() { close(); }

// --- Edit commands ----------------------------------------------------------------------------

void TMainForm::ChooseOutputColor(std::uint32_t ProgramState::*color) {
    // The argument is a pointer to a member, which lets background and foreground share this code.
    // The dialog starts from the colour in use.
    const std::optional<QColor> chosen = platform::ui::RunColorDialog(this, ToQColor(m_state.*color));
    if (!chosen) return;
    // The colour counts only for windows that are open: each is rebuilt in it.
    if (m_summaryWin) {
        m_state.*color = FromQColor(*chosen);
        ShowSummary();
    }
    if (m_resultsWin) {
        m_state.*color = FromQColor(*chosen);
        WriteResultsHeader();
    }
}

void TMainForm::BackgroundColor1Click() { ChooseOutputColor(&ProgramState::OutBackColor); }

void TMainForm::ForegroundColor1Click() { ChooseOutputColor(&ProgramState::OutTextColor); }

void TMainForm::ClipboardCommand(int command) {
    // A tool button takes the focus by Tab but not by a click, so the field the user was in is
    // still the focus widget here.
    QWidget* focus = QApplication::focusWidget();
    // Combo and spin boxes have no cut, copy or paste of their own; the line edit inside them does
    // the work. Without a focus widget all the casts give null and the command does nothing.
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo != nullptr && combo->lineEdit() != nullptr)
        focus = combo->lineEdit();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus))
        focus = spin->findChild<QLineEdit*>();
    // A generic lambda, because the three text classes have these functions by the same names but
    // share no base class that declares them.
    const auto run = [command](auto* field) {
        if (command == kCut)
            field->cut();
        else if (command == kCopy)
            field->copy();
        else
            field->paste();
    };
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        run(line);
    else if (auto* text = qobject_cast<QTextEdit*>(focus))
        run(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        run(plain);
}

// --- Crystal and calculation commands ---------------------------------------------------------

void TMainForm::Cell1Click() {
    // Quiet without dialogs, like the three commands after it, since a command can be triggered
    // only to find CreateDialogs has not run.
    if (m_dialogs) m_dialogs->Cell1Click();
}

void TMainForm::AtomListClick() {
    if (m_dialogs) m_dialogs->AtomListClick();
}

void TMainForm::Direction1Click() {
    if (m_dialogs) m_dialogs->Direction1Click();
}

void TMainForm::Control1Click() {
    if (m_dialogs) m_dialogs->Control1Click();
}

void TMainForm::Symmetry1Click() {
    IVexaCrystal& crystal = Crystal();
    // The component's own dialog comes next and must start from the crystal the program shows.
    // Pulling straight after the push gives the state whatever the component made of it.
    PushToCrystal(crystal, m_state);
    PullFromCrystal(crystal, m_state);
    // The call needs the variable, but its value is not looked at: the steps below run whether or
    // not another group was chosen.
    VARIANT_BOOL changed = VARIANT_FALSE;
    CheckComponentCall(crystal.ChooseSpaceGroup(&changed), "ChooseSpaceGroup");
    platform::com::Bstr hall;
    CheckComponentCall(crystal.GetHallSymbol(hall.Receive()), "GetHallSymbol");
    // The symbol goes into the state first and is then pushed along with the rest, so that both
    // sides hold the same group before the state is read back.
    m_state.Cryst.SpaceGroup = std::u16string(hall.View());
    PushToCrystal(crystal, m_state);
    PullFromCrystal(crystal, m_state);
    ShowSummary();
    FetchUnitCellAtoms(crystal, m_state);
    FetchCell(crystal, m_state.Cryst);
    // The Summary above was built before the unit cell's atoms were fetched, so it is built once
    // more from the state that now has them.
    ShowSummary();
}

void TMainForm::StructureView1Click() {
    IVexaCrystal& crystal = Crystal();
    // There is at most one structure view. Calling the command again refreshes it and brings it to
    // the front.
    if (m_structureView) {
        m_structureView->Rebuild();
        m_area->setActiveSubWindow(m_structureView.data());
        return;
    }
    auto* view = new TStructureView(*m_area, crystal, m_state);
    view->setProperty(kHelpContextProperty, kStructureViewHelpContext);
    m_structureView = view;
    // Carries the ellipsoids of the last Go or fit, or nothing when there are none for this
    // crystal.
    view->SetEllipsoids(m_lastEllipsoids);
    m_area->setActiveSubWindow(view);
}

void TMainForm::Go1Click() {
    const platform::ui::WaitCursor wait;
    // A failed inversion comes after the preparation: the Summary shows its state and the
    // Results window the header alone.
    const auto headerOnly = [this](const std::exception& e) {
        // The Summary comes before the header so that the notice stands over windows that already
        // show the prepared state.
        ShowSummary();
        WriteResultsHeader();
        ShowNotice(QString::fromStdString(e.what()));
    };
    // The progress object supplies the control that RunGo takes, and through it a cancel arrives
    // here as CalculationCancelled.
    CalculationProgress progress(this, QStringLiteral("Go"), m_progressThreshold);
    GoResult go;
    try {
        go = RunGo(m_state, GuiNumberLocale(), progress.Control());
    } catch (const CalculationCancelled&) {
        return;  // the state is as it was: no Results window, the Summary unchanged
    } catch (const InversionError& e) {
        headerOnly(e);
        return;
    } catch (const NumericError& e) {  // the real matrix
        headerOnly(e);
        return;
    } catch (const DipoleError& e) {
        // Only the notice appears: the Summary and any earlier Results window stay as they were.
        ShowNotice(QString::fromStdString(e.what()));
        return;
    }
    // Must precede ShowSummary, which compares the project with the text recorded here and passes
    // the ellipsoids on to the structure view.
    KeepEllipsoids(go.tensors);
    ShowSummary();
    TMDIChild* window = NewTextWindow(m_resultsWin, OutputCaption(QStringLiteral("Results")));
    WriteReport(*window, go.results);
    // The position can be found only once the whole report has been written.
    ScrollToOpticalResults(*window);
    EnableGraph();
}

void TMainForm::Scan1Click() {
    IVexaCrystal& crystal = Crystal();
    // The scan's settings live in the dialogs, so without them there is nothing to run.
    if (!m_dialogs) return;
    const ScanSettings& settings = m_dialogs->Scan();
    if (!settings.AtomMarked)
        throw ScanRequestError("No atom is marked for the scan: mark one in the Atom List and set the scan up there.");
    TCryst& c = m_state.Cryst;
    ScanRequest request;
    request.MarkedAtom = settings.MarkedAtom;
    // A label already in the state wins. Otherwise the marked atom's own label is used, but only
    // for a number within 1..NAsym: with five atoms, number 3 gives that atom's label, while 0 or
    // 6 leaves the label empty rather than reading outside the list.
    request.AtomLabel = !m_state.ScanAtomLabel.empty() || settings.MarkedAtom < 1 || settings.MarkedAtom > c.NAsym
                            ? m_state.ScanAtomLabel
                            : c.AsymLabels[settings.MarkedAtom].str();
    request.StartAlpha = settings.ScanStartAlpha;
    request.Increment = settings.ScanIncrement;
    request.Steps = settings.ScanSteps;
    request.SetUpMarkedAtom = false;

    EnableGraph();
    // Built here and not by NewTextWindow, because this window shows a grid of numbers rather than
    // lines of text.
    delete m_scanWin.data();
    auto* window = new TMDIChild(*m_area);
    window->setWindowTitle(QStringLiteral("Scan Results"));
    m_scanWin = window;
    window->StringGrid1->setFont(platform::ui::MapFont(QStringLiteral("Fixedsys"), 8));
    window->SetGridHeader({QStringLiteral("Alpha"), QStringLiteral("Nx"), QStringLiteral("Ny"), QStringLiteral("Nz"),
                           QStringLiteral("Rho")});
    platform::ui::TileVertically(*m_area);
    window->ShowGrid();
    window->setWindowTitle(QStringLiteral("Scanning with atom  ") + QString::fromStdString(request.AtomLabel));

    const platform::ui::WaitCursor wait;
    CalculationProgress progress(this, QStringLiteral("Scan"), m_progressThreshold);
    // Saved so that a cancelled scan can give Graph back the counts of the scan before it.
    const int lastScanSteps = m_lastScanSteps;
    const int lastScanPoints = m_lastScanPoints;
    // Graph plots the last scan that ran: the count changes once the scan has started, so a
    // refused request leaves the graph with the arrays it belongs to.
    request.OnPoint = [this, steps = settings.ScanSteps](const ScanResult& result) {
        m_lastScanSteps = steps;
        m_lastScanPoints = static_cast<int>(result.Rows.size());
        // The window may be gone while the scan still runs. The counts above are updated all the
        // same, and only the drawing is skipped.
        if (!m_scanWin || result.Rows.empty()) return;
        QStringList cells;
        for (const std::string& cell : result.Rows.back()) cells.append(QString::fromStdString(cell));
        // The row number is the count of rows so far, so the first point goes into row 1 and the
        // newest always into the last.
        m_scanWin->SetGridRow(static_cast<int>(result.Rows.size()), cells);
        // repaint() draws at once. An update() would wait for the message loop, which the
        // calculation is holding up.
        m_scanWin->StringGrid1->viewport()->repaint();
    };
    ScanResult result;
    try {
        result = RunScan(m_state, crystal, request, GuiNumberLocale(), progress.Control());
    } catch (const CalculationCancelled&) {
        // The state is as it was; the table of the abandoned scan goes with it.
        m_lastScanSteps = lastScanSteps;
        m_lastScanPoints = lastScanPoints;
        delete m_scanWin.data();
        return;
    }
    // Set again for a scan that ended without a single point: OnPoint never ran then, and the
    // counts would still be those of the scan before.
    m_lastScanSteps = settings.ScanSteps;
    m_lastScanPoints = static_cast<int>(result.Rows.size());
    // The points calculated before the error stay in the table, and their number has been stored
    // above, so Graph can still plot them.
    if (!result.Completed) {
        ShowNotice(QString::fromStdString(result.Error));
        return;
    }
    QApplication::beep();
    ShowSummary();
}

// The fitted values become the atoms' tensors; the Summary then says they are fitted, and the
// Results window holds Go at the fit.
void TMainForm::FitPolarisabilities1Click() {
    IVexaCrystal& crystal = Crystal();
    // The dialog starts from the last request, which is kept only when the user confirms a new
    // one.
    const std::optional<FitRequest> request = AskFitRequest(this, m_lastFitRequest);
    if (!request) return;
    m_lastFitRequest = *request;
    FitResult fit;
    {
        // The cursor and the progress window live in this inner block, so both are gone before the
        // Summary is rebuilt and the closing notice waits for an answer.
        const platform::ui::WaitCursor wait;
        CalculationProgress progress(this, QStringLiteral("Fit Polarisabilities"), m_progressThreshold);
        try {
            fit = RunFit(m_state, crystal, *request, progress.Control());
        } catch (const CalculationCancelled&) {
            return;  // the state is as it was
        } catch (const FitError& e) {
            // A fit that cannot be made leaves the windows alone and the request remembered, so
            // the user can correct it and try again.
            ShowNotice(QString::fromStdString(e.what()));
            return;
        }
    }
    // As in Go1Click, recorded before ShowSummary makes its comparison.
    KeepEllipsoids(fit.Go.tensors);
    ShowSummary();
    TMDIChild* window = NewTextWindow(m_resultsWin, QStringLiteral("Results"));
    WriteReport(*window, fit.Go.results);
    EnableGraph();
    // Shown last, over windows that already hold the fitted values.
    ShowNotice(DescribeFit(fit, m_state), platform::NotifyIcon::Information);
}

void TMainForm::Graph1Click() {
    m_chart->Plot(m_state, m_lastScanPoints);
    // Docked beside the client area, the panel takes its own width rather than what is left.
    if (!m_chart->isFloating()) resizeDocks({m_chart}, {m_chart->sizeHint().width()}, Qt::Horizontal);
}

// --- Help -------------------------------------------------------------------------------------

void TMainForm::Help2Click() { ShowGirovanHelp(this, 0); }

void TMainForm::HelpAbout1Execute() {
    CreateAboutBox();
    m_about->setFont(platform::ui::MapFont(QStringLiteral("FixedSys"), 8));
    if (const QScreen* screen = m_about->screen()) {
        // The box's own centre is put on that of the screen's free area: with the screen's centre
        // at (960, 540), a box of 400 by 300 has its centre at (199, 149) and moves to (761, 391).
        m_about->move(screen->availableGeometry().center() - m_about->rect().center());
    }
    m_about->exec();
}

int TMainForm::HelpContextOf(const QWidget* widget) const {
    for (; widget != nullptr; widget = widget->parentWidget()) {
        // A widget without the property gives 0, which sends the search on to its parent. The
        // nearest context wins, so a button's own topic comes before that of the window it is in.
        const int context = widget->property(kHelpContextProperty).toInt();
        if (context > 0) return context;
    }
    return kMainWindowHelpContext;
}

void TMainForm::ShowHelpAtCursor() {
    const QWidget* under = QApplication::widgetAt(QCursor::pos());
    // The mouse counts only while it is over this window. Elsewhere the focused widget decides,
    // and with no focus either HelpContextOf falls back to the main window's topic.
    const QWidget* widget = under != nullptr && under->window() == this ? under : QApplication::focusWidget();
    ShowHelpContext(HelpContextOf(widget));
}

// --- Window menu ------------------------------------------------------------------------------

void TMainForm::UpdateWindowMenu() {
    const QList<QAction*> actions = m_windowMenu->actions();
    // Everything from here on was added by an earlier call. The list is a copy, so removing
    // actions from the menu does not shift the indices.
    const qsizetype first = actions.indexOf(m_windowListSeparator) + 1;
    for (qsizetype i = first; i < actions.size(); ++i) {
        m_windowMenu->removeAction(actions[i]);
        // removeAction only takes the item out of the menu; without the delete, each opening of
        // the menu would leave another set behind.
        delete actions[i];
    }
    const QList<QMdiSubWindow*> windows = m_area->subWindowList(QMdiArea::CreationOrder);
    m_windowListSeparator->setVisible(!windows.isEmpty());
    int number = 1;
    for (QMdiSubWindow* window : windows) {
        // The number is filled in first and the title last, so a "%1" within a window's title
        // stays as it is.
        QAction* item = m_windowMenu->addAction(QStringLiteral("&%1 %2").arg(number++).arg(window->windowTitle()));
        item->setCheckable(true);
        item->setChecked(window == m_area->activeSubWindow());
        // The item outlives the moment the menu is shown, and its window may be deleted in the
        // meantime; the guarded pointer is then null and choosing the item does nothing.
        const QPointer<QMdiSubWindow> target(window);
        connect(item, &QAction::triggered, this, [this, target] {
            if (target) m_area->setActiveSubWindow(target.data());
        });
    }
}

void TMainForm::ArrangeIcons() {
    // Lines the minimised windows up in one row along the bottom edge, in the order they were
    // created: three of width 160 go to x = 0, 160 and 320. Other windows are not moved.
    int x = 0;
    const int bottom = m_area->viewport()->height();
    for (QMdiSubWindow* window : m_area->subWindowList(QMdiArea::CreationOrder)) {
        if (!window->isMinimized()) continue;
        window->move(x, bottom - window->height());
        x += window->width();
    }
}

}  // namespace girovan

namespace girovan {

// --- Recent files, drops and dialog positions --------------------------------------------------

QStringList TMainForm::RecentFiles() const {
    return MainSettings()->value(QLatin1String(kRecentFilesKey)).toStringList();
}

void TMainForm::AddRecentFile(const QString& path) {
    // An absolute path keeps the entry valid in later runs started from another folder, and lets
    // one file named in two ways be recognised as the same.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList files = RecentFiles();
    // Removing before adding moves a known file to the top and avoids a second entry: with A, B, C
    // in the list, opening C gives C, A, B.
    files.removeAll(absolute);
    files.prepend(absolute);
    while (files.size() > kRecentFileCount) files.removeLast();
    MainSettings()->setValue(QLatin1String(kRecentFilesKey), files);
    UpdateRecentFilesMenu();
}

void TMainForm::UpdateRecentFilesMenu() {
    // clear() also deletes the old items, which belong to this menu alone.
    RecentFilesMenu->clear();
    const QStringList files = RecentFiles();
    RecentFilesMenu->setEnabled(!files.isEmpty());
    int number = 1;
    for (const QString& file : files) {
        QAction* item = RecentFilesMenu->addAction(QStringLiteral("&%1 %2").arg(number++).arg(file));
        item->setData(file);
        // The path is captured by value, because the list it comes from ends with this function.
        connect(item, &QAction::triggered, this, [this, file] {
            platform::ui::RunGuarded(this, [this, &file] { OpenPath(file); });
            UpdateTitle();
        });
    }
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that is not accepted here never reaches dropEvent.
    if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    OpenGivenFile(path);
}

// For a path that does not come from a command made by Connect, and so supplies the guard and the
// refreshed title that Connect would have added.
void TMainForm::OpenGivenFile(const QString& path) {
    platform::ui::RunGuarded(this, [this, &path] { OpenPath(path); });
    UpdateTitle();
}

void TMainForm::RememberDialogPosition(QWidget& dialog) {
    const auto settings = MainSettings();
    settings->beginGroup(QLatin1String(kDialogPositionGroup));
    // pos() includes the frame, as move() does, so the dialog comes back to the same spot and does
    // not creep by the height of its title bar. Renaming a dialog's object loses its stored place.
    settings->setValue(dialog.objectName(), dialog.pos());
}

void TMainForm::RestoreDialogPosition(QWidget& dialog) {
    const auto settings = MainSettings();
    settings->beginGroup(QLatin1String(kDialogPositionGroup));
    const QVariant position = settings->value(dialog.objectName());
    // A dialog shown for the first time has no stored value and stays where it was put.
    if (position.canConvert<QPoint>() && !position.isNull()) dialog.move(position.toPoint());
}

}  // namespace girovan
