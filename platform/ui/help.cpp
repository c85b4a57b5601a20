/*
 * Shows HTML help topics in one window that is created on first use and reused afterwards, and
 * finds the directory a help book lies in. A request checks the file, creates the window if
 * needed, then loads the page and brings the window to the front. Before showing, the window
 * attaches itself to the active modal dialog, if there is one, and an event filter on that dialog
 * detaches it again. The window is held through a QPointer, so its deletion reads as null.
 */
#include "platform/ui/help.h"

#include "platform/ui/messagebox.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

namespace platform::ui {
namespace {

class HelpBrowserWindow : public QWidget {
public:
    HelpBrowserWindow() : QWidget(nullptr, Qt::Window) {
        setObjectName(QStringLiteral("HelpWindow"));
        setWindowTitle(QStringLiteral("Help"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* tools = new QToolBar(this);
        m_browser = new QTextBrowser(this);
        m_browser->setObjectName(QStringLiteral("HelpBrowser"));
        m_browser->setOpenExternalLinks(true);
        QAction* back = tools->addAction(QStringLiteral("Back"), m_browser, &QTextBrowser::backward);
        QAction* forward = tools->addAction(QStringLiteral("Forward"), m_browser, &QTextBrowser::forward);
        tools->addAction(QStringLiteral("Contents"), this, [this] { ShowContents(); });
        // Both start disabled because there is no history yet; the browser's signals below switch
        // them from then on.
        back->setEnabled(false);
        forward->setEnabled(false);
        connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
        connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
        connect(m_browser, &QTextBrowser::sourceChanged, this,
                [this] { setWindowTitle(QStringLiteral("Help - ") + m_browser->documentTitle()); });
        layout->addWidget(tools);
        layout->addWidget(m_browser);
        resize(760, 620);
    }

    void Show(const QUrl& url) {
        m_browser->setSource(url);
        // Must come before show() and activateWindow(): a window that the running dialog blocks
        // could not be used. It also detaches from an earlier dialog when none is active now.
        FollowModalDialog();
        show();
        raise();
        activateWindow();
    }

    QUrl Source() const { return m_browser->source(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The dialog is going: the window stays, on its own again, before the dialog can take it
        // along as its child.
        if (watched == m_modal && (event->type() == QEvent::Hide || event->type() == QEvent::Destroy))
            ReparentTo(nullptr);
        return QWidget::eventFilter(watched, event);
    }

private:
    // A modal dialog blocks every window but its own: while one runs, the help window becomes a
    // window of the dialog (still a top-level window of its own, kept above it), so that it can
    // be read and used while the dialog waits.
    void FollowModalDialog() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == this || modal == m_modal) return;
        ReparentTo(modal);
    }

    // Moves the window to a new owner, or to none for nullptr. The event filter moves along, so
    // only the current owner is watched.
    void ReparentTo(QWidget* owner) {
        if (m_modal != nullptr) m_modal->removeEventFilter(this);
        m_modal = owner;
        // Read before setParent(), which hides the widget and may move it; both are restored
        // afterwards.
        const bool visible = isVisible();
        const QRect frame = geometry();
        setParent(owner, Qt::Window);
        setWindowModality(Qt::NonModal);
        if (owner != nullptr) owner->installEventFilter(this);
        setGeometry(frame);
        if (visible) show();
    }

    void ShowContents() {
        // Contents is looked up beside the current topic, and the first name that exists wins.
        // With none there, the page stays.
        const QDir dir = QFileInfo(m_browser->source().toLocalFile()).dir();
        for (const char* name : {"contents.html", "index.htm", "index.html"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            if (QFileInfo::exists(path)) {
                m_browser->setSource(QUrl::fromLocalFile(path));
                return;
            }
        }
    }

    QTextBrowser* m_browser = nullptr;
    QPointer<QWidget> m_modal;
};

QPointer<HelpBrowserWindow>& Window() {
    static QPointer<HelpBrowserWindow> window;
    return window;
}

// The pointer is null if the window has already gone, and deleting null does nothing.
void DestroyWindow() { delete Window().data(); }

}  // namespace

// The parent serves only the message box; the help window itself is created without one.
void ShowHelpFile(QWidget* parent, const QString& htmlFile, const QString& anchor) {
    if (!QFileInfo(htmlFile).isFile()) {
        ShowMessage(parent, QStringLiteral("Help"), QStringLiteral("Help topic not found: ") + htmlFile,
                    platform::NotifyIcon::Warning);
        return;
    }
    if (Window().isNull()) {
        Window() = new HelpBrowserWindow;
        // The window has no parent: it goes with the application object.
        qAddPostRoutine(DestroyWindow);
    }
    // The absolute path keeps the page independent of the working directory, and ShowContents
    // derives its directory from this URL. The anchor is set separately, so a '#' in the file name
    // stays part of the path.
    QUrl url = QUrl::fromLocalFile(QFileInfo(htmlFile).absoluteFilePath());
    if (!anchor.isEmpty()) url.setFragment(anchor);
    Window()->Show(url);
}

QWidget* HelpWindow() { return Window().data(); }

QUrl CurrentHelpSource() { return Window().isNull() ? QUrl() : Window()->Source(); }

// Candidates are tried in order, so a book absent from the environment's directory is still found
// near the binary. For "guide" and "/opt/app/bin" these are "/opt/app/bin/help/guide", then
// "/opt/app/share/guide/help".
QString FindHelpBook(const QString& bookName, const QString& nearBinaryDir) {
    const QString fromEnvironment = qEnvironmentVariable("KERBOS_HELP_DIR");
    QStringList candidates;
    if (!fromEnvironment.isEmpty()) candidates << QDir(fromEnvironment).filePath(bookName);
    if (!nearBinaryDir.isEmpty()) {
        const QDir near(nearBinaryDir);
        candidates << near.filePath(QStringLiteral("help/") + bookName)
                   << near.filePath(QStringLiteral("../share/") + bookName + QStringLiteral("/help"));
    }
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir()) return QDir(candidate).absolutePath();
    }
    return {};
}

}  // namespace platform::ui
