/*
 * Builds an output window whose client area holds a text editor and a table in one layout, and
 * fills them on request. ShowText and ShowGrid choose the visible control, while the filling
 * methods work on their control whether it is visible or not. ShowText also sets the character
 * format that AddLine copies, so it has to run before the lines it should style; earlier lines
 * keep the format they were inserted with. SetGridHeader sets the column count that SetGridRow
 * cuts its cells to, so the header comes before the rows.
 */
#include "girovan/shell/childwin.h"

#include "platform/ui/fonts.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QMdiArea>
#include <QPalette>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace girovan {

namespace {

constexpr int kClientWidth = 366;
constexpr int kClientHeight = 284;
constexpr int kColumnWidth = 72;
constexpr int kRowHeight = 24;
constexpr int kGridColumns = 5;
constexpr int kGridRows = 6;
constexpr qreal kEmphasisPointSize = 16.0;

// The window's client area: both controls fill it, one of them is shown.
class ChildClient : public QWidget {
public:
    using QWidget::QWidget;
    // This fixed size replaces the one the layout would work out from the two controls;
    // adjustSize() in the constructor relies on it.
    QSize sizeHint() const override { return {kClientWidth, kClientHeight}; }
};

}  // namespace

TMDIChild::TMDIChild(QMdiArea& area) : QMdiSubWindow(&area) {
    setObjectName(QStringLiteral("MDIChild"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("MDI Child"));

    auto* client = new ChildClient(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    RichEdit1 = new QTextEdit(client);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setFont(platform::ui::MapFont(QStringLiteral("Fixedsys"), 8));
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setTabChangesFocus(false);
    RichEdit1->setAcceptRichText(true);
    RichEdit1->setFrameShape(QFrame::StyledPanel);
    RichEdit1->setFrameShadow(QFrame::Sunken);
    QPalette white = RichEdit1->palette();
    white.setColor(QPalette::Base, Qt::white);
    RichEdit1->setPalette(white);
    // Lines added before the first ShowText() take the editor's initial font and no colour of
    // their own.
    m_lineFormat.setFont(RichEdit1->font());
    layout->addWidget(RichEdit1);

    StringGrid1 = new QTableWidget(kGridRows, kGridColumns, client);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    StringGrid1->verticalHeader()->setDefaultSectionSize(kRowHeight);
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setFrameShape(QFrame::NoFrame);
    layout->addWidget(StringGrid1);

    // The client has to be in place before adjustSize(), which takes the window's size from it.
    // Neither control is hidden yet, so a call of ShowText() or ShowGrid() must follow to leave
    // just one.
    setWidget(client);
    adjustSize();
    show();
}

void TMDIChild::ShowText(const QColor& background, const QColor& text, const QFont& font) {
    StringGrid1->hide();
    RichEdit1->show();
    QPalette palette = RichEdit1->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, text);
    RichEdit1->setPalette(palette);
    RichEdit1->setFont(font);
    RichEdit1->document()->setDefaultFont(font);
    // Starting from an empty format keeps properties of the previous look out of the new one.
    m_lineFormat = QTextCharFormat();
    m_lineFormat.setFont(font);
    // The colour goes into the character format as well, so that saved rich text keeps it.
    m_lineFormat.setForeground(QBrush(text));
}

void TMDIChild::ShowGrid() {
    RichEdit1->hide();
    StringGrid1->show();
}

void TMDIChild::AddLine(const QString& line, bool emphasised) {
    // Emphasis is set on a copy, so that the next plain line is not bold as well.
    QTextCharFormat format = m_lineFormat;
    if (emphasised) {
        format.setFontWeight(QFont::Bold);
        format.setFontPointSize(kEmphasisPointSize);
    }
    QTextDocument* document = RichEdit1->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // A new document already contains one empty block. The first line fills it and later lines
    // insert their own, so two lines give two blocks and no blank one on top. A flag is kept
    // instead of asking isEmpty(), because a first line without text leaves the document empty and
    // the second must still start a new block.
    if (!m_hasLines) {
        cursor.setBlockCharFormat(format);
        m_hasLines = true;
    } else {
        cursor.insertBlock(cursor.blockFormat(), format);
    }
    cursor.insertText(line, format);
}

QStringList TMDIChild::Lines() const {
    QStringList lines;
    const QTextDocument* document = RichEdit1->document();
    // Even an empty document has one block, which would come back as one blank line.
    if (document->isEmpty()) return lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) lines.append(block.text());
    return lines;
}

void TMDIChild::SetGridHeader(const QStringList& titles) {
    StringGrid1->setColumnCount(static_cast<int>(titles.size()));
    const QPalette palette = StringGrid1->palette();
    for (int column = 0; column < titles.size(); ++column) {
        // The table takes ownership of the item and deletes the one it replaces, so setting the
        // header again leaks nothing.
        auto* item = new QTableWidgetItem(titles[column]);
        // Without the selectable flag a title cannot be selected like a data cell.
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(palette.button());
        item->setForeground(palette.buttonText());
        StringGrid1->setItem(0, column, item);
    }
}

void TMDIChild::SetGridRow(int row, const QStringList& cells) {
    // The row count is set exactly, so it shrinks as well as grows: writing row 1 into a table of
    // 10 rows leaves 2, the titles and this one. Rows must therefore be written in ascending
    // order, and a new table sheds the rows of a longer one before it.
    if (StringGrid1->rowCount() != row + 1) StringGrid1->setRowCount(row + 1);
    // Cells beyond the last column are dropped; with fewer cells than columns, the remaining
    // columns are left as they are.
    for (int column = 0; column < cells.size() && column < StringGrid1->columnCount(); ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        StringGrid1->setItem(row, column, item);
    }
}

QString TMDIChild::Cell(int row, int column) const {
    // A cell that was never filled, or lies outside the table, has no item and reads as an empty
    // string.
    const QTableWidgetItem* item = StringGrid1->item(row, column);
    return item != nullptr ? item->text() : QString();
}

}  // namespace girovan
