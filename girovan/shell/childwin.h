// The output window of the desktop program: a document window of the main window's frame that
// holds a rich-text area (the Summary and Results reports) and a string grid (the Scan Results
// table), of which its owner shows one.
//
// Conventions:
//  - Sizes in pixels: 366 x 284 client area, grid columns 72 wide, rows 24 high.
//  - The grid mirrors a string grid with one fixed row: row 0 holds the column titles and is
//    painted as a header; the data rows start at 1. Qt's own table headers are hidden.
//  - Closing the window by its close box destroys it (WA_DeleteOnClose); owners keep a
//    QPointer to it, which is then empty, so the window counts as absent.
#ifndef GIROVAN_SHELL_CHILDWIN_H
#define GIROVAN_SHELL_CHILDWIN_H

#include <QMdiSubWindow>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

class QColor;
class QFont;
class QTableWidget;
class QTextEdit;

namespace girovan {

class TMDIChild : public QMdiSubWindow {
    Q_OBJECT

public:
    // Creates the window in `area`, visible, caption "MDI Child".
    explicit TMDIChild(QMdiArea& area);

    QTextEdit* RichEdit1 = nullptr;
    QTableWidget* StringGrid1 = nullptr;

    // Shows the text area and hides the grid, with the output look: background, text colour and
    // font of the text that is added next.
    void ShowText(const QColor& background, const QColor& text, const QFont& font);
    // Shows the grid and hides the text area.
    void ShowGrid();

    // Appends one line in the current look; `emphasised` writes it bold in 16 pt.
    void AddLine(const QString& line, bool emphasised = false);
    // Every line of the text area, in order (what Print writes).
    QStringList Lines() const;

    // The grid's fixed row: the column titles in row 0.
    void SetGridHeader(const QStringList& titles);
    // Fills data row `row` (1-based), growing the grid so that it shows rows 1..row.
    void SetGridRow(int row, const QStringList& cells);
    QString Cell(int row, int column) const;

private:
    QTextCharFormat m_lineFormat;  // of the lines added next
    bool m_hasLines = false;
};

}  // namespace girovan

#endif
