// The help book shipped with the program: every help context has its topic, every relative link
// of the book leads somewhere, every topic can be reached from the contents, and the book is
// found and shown next to the program.
#include "girovan/shell/helpcontexts.h"

#include "gui/app.h"
#include "gui/modal.h"
#include "platform/ui/help.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdlib>
#include <map>

#ifndef GIROVAN_HELP_SOURCE_DIR
#error "GIROVAN_HELP_SOURCE_DIR must name the help book's source folder"
#endif

namespace {

// The folder comes from the build as a macro and is made into a QDir before main runs. Bare topic
// names are resolved against it, so exists("graph.html") asks about a file of the book's sources
// and not of a built copy.
const QDir kBook(QStringLiteral(GIROVAN_HELP_SOURCE_DIR));

// A file that cannot be opened gives the same empty string as an empty file. The link test then
// fails at the missing title, while the reachability walk just finds no links there.
QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QStringList Topics() { return kBook.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name); }

// Targets of href and src attributes that stay inside the book (no scheme).
QStringList RelativeLinks(const QString& html) {
    // The pattern itself contains a parenthesis followed by a quote, so the raw string needs its
    // own delimiter. Values in single quotes or without quotes are not found.
    static const QRegularExpression attribute(QStringLiteral(R"re((?:href|src)\s*=\s*"([^"]*)")re"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList links;
    for (auto match = attribute.globalMatch(html); match.hasNext();) {
        const QString target = match.next().captured(1);
        // "graph.html#axes" and "#axes" have no scheme and are kept; "https:" and "mailto:"
        // targets are dropped.
        if (QUrl(target).scheme().isEmpty()) links << target;
    }
    return links;
}

QSet<QString> Anchors(const QString& html) {
    // Both id and name can be the target of a fragment. The element is not looked at, so the name
    // of a meta tag lands in the set too.
    static const QRegularExpression attribute(QStringLiteral(R"re((?:id|name)\s*=\s*"([^"]*)")re"),
                                              QRegularExpression::CaseInsensitiveOption);
    QSet<QString> anchors;
    for (auto match = attribute.globalMatch(html); match.hasNext();) anchors.insert(match.next().captured(1));
    return anchors;
}

TEST(GirovanHelpBook, EveryHelpContextOpensATopicOfItsOwn) {
    // The contexts of the main window, its tool buttons and the dialogs.
    const QList<int> contexts = {0, 1, 4, 6, 7, 8, 10, 11, 19, 25, 26, 30, 31, 33, 36, 37, 40};
    EXPECT_EQ(girovan::HelpContexts(), contexts);
    QSet<QString> files;
    for (int context : contexts) {
        const QString topic = girovan::HelpTopicForContext(context);
        EXPECT_TRUE(kBook.exists(topic)) << context << " " << topic.toStdString();
        files.insert(topic);
    }
    // A set drops duplicates, so two contexts that share a topic would leave fewer than the 17
    // files expected here.
    EXPECT_EQ(files.size(), contexts.size());
    EXPECT_EQ(girovan::HelpTopicForContext(0), QStringLiteral("contents.html"));
    EXPECT_EQ(girovan::HelpTopicForContext(36), QStringLiteral("graph.html"));
    // Numbers outside the list, above or below it, fall back to the contents page.
    EXPECT_EQ(girovan::HelpTopicForContext(99), QStringLiteral("contents.html"));
    EXPECT_EQ(girovan::HelpTopicForContext(-1), QStringLiteral("contents.html"));
}

TEST(GirovanHelpBook, EveryRelativeLinkResolves) {
    // The anchors of the whole book are collected first because a link may point to a topic that
    // comes later in name order.
    std::map<QString, QSet<QString>> anchors;
    for (const QString& topic : Topics()) anchors[topic] = Anchors(ReadText(kBook.filePath(topic)));

    int links = 0;
    for (const QString& topic : Topics()) {
        const QString html = ReadText(kBook.filePath(topic));
        EXPECT_TRUE(html.contains(QStringLiteral("<title>"))) << topic.toStdString();
        for (const QString& link : RelativeLinks(html)) {
            ++links;
            // "graph.html#axes" splits into "graph.html" and "axes". For "#axes" the file part is
            // empty and the link means the page it stands on.
            const QString file = link.section(QLatin1Char('#'), 0, 0);
            const QString fragment = link.section(QLatin1Char('#'), 1);
            const QString target = file.isEmpty() ? topic : QDir::cleanPath(file);
            // After cleanPath, a path that climbs out of the book begins with "..":
            // "a/../../x.html" becomes "../x.html".
            EXPECT_FALSE(target.startsWith(QStringLiteral("..")))
                << topic.toStdString() << " -> " << link.toStdString();
            ASSERT_TRUE(kBook.exists(target)) << topic.toStdString() << " -> " << link.toStdString();
            if (!fragment.isEmpty()) {
                EXPECT_TRUE(anchors[target].contains(fragment)) << topic.toStdString() << " -> " << link.toStdString();
            }
        }
    }
    // With an empty folder or a pattern that matches nothing the loops would check nothing and
    // pass; the lower bound makes that fail.
    EXPECT_GT(links, 100);
}

TEST(GirovanHelpBook, EveryTopicCanBeReachedFromTheContents) {
    QSet<QString> reached{QStringLiteral("contents.html")};
    // A breadth-first walk. A topic is marked when it is queued, not when it is read, so pages
    // that link to each other are read once and the loop ends.
    QStringList queue{QStringLiteral("contents.html")};
    while (!queue.isEmpty()) {
        const QString topic = queue.takeFirst();
        for (const QString& link : RelativeLinks(ReadText(kBook.filePath(topic)))) {
            // A link within the page, such as "#axes", leaves an empty name here, which does not
            // end in ".html" and is skipped.
            const QString file = QDir::cleanPath(link.section(QLatin1Char('#'), 0, 0));
            if (file.endsWith(QStringLiteral(".html")) && !reached.contains(file)) {
                reached.insert(file);
                queue << file;
            }
        }
    }
    for (const QString& topic : Topics()) EXPECT_TRUE(reached.contains(topic)) << topic.toStdString();
}

class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("KERBOS_HELP_DIR");
        // The text is copied because the pointer from getenv may no longer hold once the test
        // changes the variable. The flag tells a variable set to nothing from one not set at all.
        m_previous = previous ? QByteArray(previous) : QByteArray();
        m_hadPrevious = previous != nullptr;
    }
    void TearDown() override {
        if (m_hadPrevious)
            qputenv("KERBOS_HELP_DIR", m_previous);
        else
            qunsetenv("KERBOS_HELP_DIR");
        guitest::ClearModals();
    }

private:
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

#ifdef GIROVAN_HELP_BUILD_DIR
TEST_F(HelpWindowTest, ShowsTheTopicOfAContextFromTheBookBesideTheProgram) {
    const QDir built(QStringLiteral(GIROVAN_HELP_BUILD_DIR));
    // The build copies the whole book.
    EXPECT_EQ(built.entryList(QDir::Files, QDir::Name), kBook.entryList(QDir::Files, QDir::Name));

    // The variable names the folder above the book, so the parent of the built folder is passed.
    qputenv("KERBOS_HELP_DIR", QFileInfo(built.absolutePath()).path().toUtf8());
    EXPECT_EQ(QDir(girovan::GirovanHelpBook()).canonicalPath(), built.canonicalPath());
    girovan::ShowGirovanHelp(nullptr, 36);
    ASSERT_NE(platform::ui::HelpWindow(), nullptr);
    EXPECT_TRUE(platform::ui::HelpWindow()->isVisible());
    EXPECT_EQ(QFileInfo(platform::ui::CurrentHelpSource().toLocalFile()).fileName(), QStringLiteral("graph.html"));
    guitest::SaveScreenshot(*platform::ui::HelpWindow(), QStringLiteral("help-graph"));
    // The second call must move the help display from the graph topic to the contents.
    girovan::ShowGirovanHelp(nullptr, 0);
    EXPECT_EQ(QFileInfo(platform::ui::CurrentHelpSource().toLocalFile()).fileName(), QStringLiteral("contents.html"));
    platform::ui::HelpWindow()->hide();
}
#endif

TEST_F(HelpWindowTest, WithoutABookTheTopicIsReportedMissing) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    qputenv("KERBOS_HELP_DIR", empty.path().toUtf8());
    // A book can still be found by another way than the variable, and then the missing-topic
    // message cannot be provoked.
    if (!girovan::GirovanHelpBook().isEmpty()) GTEST_SKIP() << "a help book is installed beside the test";
    guitest::Message message;
    guitest::ExpectMessage(&message);
    girovan::ShowGirovanHelp(nullptr, 30);
    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_EQ(message.caption, QStringLiteral("Help"));
    EXPECT_TRUE(message.text.startsWith(QStringLiteral("Help topic not found: "))) << message.text.toStdString();
    EXPECT_TRUE(message.text.endsWith(QStringLiteral("help/girovan/cell_parameters.html")))
        << message.text.toStdString();
}

}  // namespace
