/*
 * Maps help context numbers to the HTML topics of the help book and opens them. One table serves
 * both the lookup and the list of contexts, so a new context needs just a row there.
 * ShowGirovanHelp joins the book's folder with the topic's file name.
 */
#include "girovan/shell/helpcontexts.h"

#include "platform/ui/help.h"

#include <QCoreApplication>
#include <QDir>

namespace girovan {
namespace {

struct ContextTopic {
    int context;
    const char* file;
};

// Ascending by context.
constexpr ContextTopic kTopics[] = {
    {0, "contents.html"},
    {1, "main_window.html"},
    {4, "atoms_button.html"},
    {6, "cell_button.html"},
    {7, "direction_button.html"},
    {8, "controls_button.html"},
    {10, "scan_button.html"},
    {11, "graph_button.html"},
    {19, "save_output.html"},
    {25, "scanning_parameters.html"},
    {26, "enter_atoms.html"},
    {30, "cell_parameters.html"},
    {31, "crystal_direction.html"},
    {33, "controls.html"},
    {36, "graph.html"},
    {37, "atom_list.html"},
    {40, "structure_view.html"},
};

}  // namespace

QString HelpTopicForContext(int context) {
    for (const ContextTopic& topic : kTopics)
        if (topic.context == context) return QString::fromLatin1(topic.file);
    return QStringLiteral("contents.html");
}

// The result takes its ascending order from the table; nothing is sorted here.
QList<int> HelpContexts() {
    QList<int> contexts;
    for (const ContextTopic& topic : kTopics) contexts << topic.context;
    return contexts;
}

QString GirovanHelpBook() {
    return platform::ui::FindHelpBook(QStringLiteral("girovan"), QCoreApplication::applicationDirPath());
}

void ShowGirovanHelp(QWidget* parent, int context) {
    QString book = GirovanHelpBook();
    // QDir reads an empty path as the current directory, so a folder beside the program is named
    // instead.
    if (book.isEmpty()) book = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/girovan"));
    platform::ui::ShowHelpFile(parent, QDir(book).filePath(HelpTopicForContext(context)));
}

}  // namespace girovan
