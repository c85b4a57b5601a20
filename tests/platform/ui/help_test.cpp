#include "platform/ui/help.h"

#include "application.h"
#include "gui/modal.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::ui::CurrentHelpSource;
using platform::ui::FindHelpBook;
using platform::ui::HelpWindow;
using platform::ui::ShowHelpFile;

void WriteFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Sets KERBOS_HELP_DIR (or removes it) for the life of the guard.
class HelpDirVariable {
public:
    explicit HelpDirVariable(const std::optional<QString>& value) {
        if (qEnvironmentVariableIsSet(kName)) m_saved = qEnvironmentVariable(kName);
        if (value)
            qputenv(kName, value->toLocal8Bit());
        else
            qunsetenv(kName);
    }
    ~HelpDirVariable() {
        if (m_saved)
            qputenv(kName, m_saved->toLocal8Bit());
        else
            qunsetenv(kName);
    }
    HelpDirVariable(const HelpDirVariable&) = delete;
    HelpDirVariable& operator=(const HelpDirVariable&) = delete;

private:
    static constexpr const char* kName = "KERBOS_HELP_DIR";
    std::optional<QString> m_saved;
};

TEST(FindHelpBook, EnvironmentThenBesideTheProgramThenShare) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    const QString bin = dir.filePath(QStringLiteral("prefix/bin"));
    const QString fromEnvironment = dir.filePath(QStringLiteral("env/girovan"));
    const QString besideProgram = dir.filePath(QStringLiteral("prefix/bin/help/girovan"));
    const QString inShare = dir.filePath(QStringLiteral("prefix/share/girovan/help"));
    QDir().mkpath(bin);

    struct Case {
        const char* what;
        bool environmentSet, environmentBook, beside, share;
        QString expected;
    };
    const Case cases[] = {
        {"all three", true, true, true, true, fromEnvironment},
        {"variable without the book", true, false, true, true, besideProgram},
        {"no variable", false, true, true, true, besideProgram},
        {"only share", true, false, false, true, inShare},
        {"none", true, false, false, false, QString()},
    };
    for (const Case& c : cases) {
        for (const QString& path : {fromEnvironment, besideProgram, inShare}) QDir(path).removeRecursively();
        if (c.environmentBook) QDir().mkpath(fromEnvironment);
        if (c.beside) QDir().mkpath(besideProgram);
        if (c.share) QDir().mkpath(inShare);
        const HelpDirVariable variable(c.environmentSet ? std::optional<QString>(dir.filePath(QStringLiteral("env")))
                                                        : std::nullopt);
        EXPECT_EQ(FindHelpBook(QStringLiteral("girovan"), bin), c.expected) << c.what;
    }
    // A file of the book's name is not a book.
    WriteFile(besideProgram, "not a directory");
    const HelpDirVariable variable(std::nullopt);
    EXPECT_EQ(FindHelpBook(QStringLiteral("girovan"), bin), QString());
}

class HelpWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_book.isValid());
        QByteArray topic = "<html><head><title>Cell</title></head><body><h1>Cell</h1>";
        for (int i = 0; i < 200; ++i) topic += "<p>Filler paragraph.</p>";
        topic += "<h2><a name=\"units\">Units</a></h2><p>Angstrom and degrees.</p></body></html>";
        WriteFile(Topic(QStringLiteral("cell.html")), topic);
        WriteFile(Topic(QStringLiteral("atoms.html")),
                  "<html><head><title>Atoms</title></head><body>Atoms</body></html>");
        WriteFile(Topic(QStringLiteral("contents.html")),
                  "<html><head><title>Contents</title></head><body><a href=\"cell.html\">Cell</a></body></html>");
    }
    void TearDown() override { guitest::ClearModals(); }

    QString Topic(const QString& name) const { return QDir(m_book.path()).filePath(name); }

    static QAction* Action(const QString& text) {
        for (QAction* action : HelpWindow()->findChildren<QAction*>()) {
            if (action->text() == text) return action;
        }
        return nullptr;
    }

    QTemporaryDir m_book;
};

TEST_F(HelpWindowTest, ShowsTopicsInOneWindowWithBackAndContents) {
    ShowHelpFile(nullptr, Topic(QStringLiteral("cell.html")), QStringLiteral("units"));
    QWidget* window = HelpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), QStringLiteral("HelpWindow"));
    EXPECT_TRUE(window->isVisible());
    QUrl expected = QUrl::fromLocalFile(Topic(QStringLiteral("cell.html")));
    expected.setFragment(QStringLiteral("units"));
    EXPECT_EQ(CurrentHelpSource(), expected);
    // Scrolled to the anchor, far below the top of the long page.
    auto* browser = window->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_GT(browser->verticalScrollBar()->value(), 0);

    ShowHelpFile(nullptr, Topic(QStringLiteral("atoms.html")));
    EXPECT_EQ(HelpWindow(), window) << "one help window per process";
    EXPECT_EQ(CurrentHelpSource(), QUrl::fromLocalFile(Topic(QStringLiteral("atoms.html"))));

    QAction* back = Action(QStringLiteral("Back"));
    QAction* contents = Action(QStringLiteral("Contents"));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(contents, nullptr);
    ASSERT_TRUE(back->isEnabled());
    back->trigger();
    EXPECT_EQ(CurrentHelpSource().adjusted(QUrl::RemoveFragment),
              QUrl::fromLocalFile(Topic(QStringLiteral("cell.html"))));
    contents->trigger();
    EXPECT_EQ(CurrentHelpSource(), QUrl::fromLocalFile(Topic(QStringLiteral("contents.html"))));
}

TEST_F(HelpWindowTest, MissingTopicGivesAMessageAndLeavesTheWindowAlone) {
    const QUrl before = CurrentHelpSource();
    const QString missing = Topic(QStringLiteral("no-such-topic.html"));
    guitest::Message message;
    guitest::ExpectMessage(&message);
    ShowHelpFile(nullptr, missing, QStringLiteral("anchor"));
    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_EQ(message.caption, QStringLiteral("Help"));
    EXPECT_EQ(message.text, QStringLiteral("Help topic not found: ") + missing);
    EXPECT_EQ(CurrentHelpSource(), before);
}

}  // namespace
