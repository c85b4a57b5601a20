// The program's help book and its context numbers.
//
// The book is a folder of HTML topics (help/girovan next to the program, or
// $KERBOS_HELP_DIR/girovan). Dialogs and tool buttons open it by context number:
//    0 contents        1 main window          4 Atom List button     6 Cell button
//    7 Direction button 8 Controls button     10 Scan button        11 Graph button
//   19 Select File (Save Output)             25 Scanning parameters 26 atom editor
//   30 Cell Parameters 31 Crystal Direction  33 Controls            36 results graph
//   37 Atom List       40 Structure View
// An unknown context opens the contents.
#ifndef GIROVAN_SHELL_HELPCONTEXTS_H
#define GIROVAN_SHELL_HELPCONTEXTS_H

#include <QList>
#include <QString>

class QWidget;

namespace girovan {

// The topic's file name within the book ("contents.html" for 0 and for unknown contexts).
QString HelpTopicForContext(int context);

// Every context number the program uses, 0 included, in ascending order.
QList<int> HelpContexts();

// The folder of the book: platform::ui::FindHelpBook("girovan", the program's folder); empty
// when the book is not installed.
QString GirovanHelpBook();

// Opens the topic of `context` in the help window. Without an installed book the help window
// reports the topic as not found, naming where it was looked for.
void ShowGirovanHelp(QWidget* parent, int context);

}  // namespace girovan

#endif
