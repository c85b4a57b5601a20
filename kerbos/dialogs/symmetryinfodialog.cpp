/*
 * Shows the properties and general positions of a symmetry group and lets the user build the group
 * up from generators. Edits act on m_Working, a private copy: addGenerator and clearGenerators
 * change it and then call refresh, which rewrites the list and the read-only fields from it.
 * Nothing is read back from those widgets, so the copy is the one source of what is shown.
 * RunSymmetryInfoDialog wraps the modal run and hands the copy to its caller after OK.
 */
#include "kerbos/dialogs/symmetryinfodialog.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <string>

#include "kerbos/core/sgengine.h"
#include "kerbos/core/sgerror.h"
#include "kerbos/dialogs/libraryhelp.h"
#include "platform/ui/messagebox.h"

namespace kerbos::dialogs {

namespace {

// The shapes in PositionImages use fixed coordinates centred on (8, 8), so a change of this size
// needs new coordinates there as well.
constexpr int kImageSize = 16;
// Width of the list's row-number column: 40 dialog units, a dialog unit being a quarter of the
// font's average character width.
constexpr int kNumberColumnUnits = 40;

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The array index is the image number that refresh computes, so the order of the two icons must
// not change. Each painter lives in its own block so that it has finished with its pixmap before
// the icon is made from it.
std::array<QIcon, 2> PositionImages() {
    // Image 0: a small grey ring, an ordinary position.
    QPixmap plain(kImageSize, kImageSize);
    plain.fill(Qt::transparent);
    {
        QPainter p(&plain);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.5));
        p.setBrush(Qt::NoBrush);
        // The box runs from 4.5 to 11.5 in both directions, which centres the ring in the 16-pixel
        // image.
        p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
    }
    // Image 1: a filled blue diamond, a generator of the group.
    QPixmap generator(kImageSize, kImageSize);
    generator.fill(Qt::transparent);
    {
        QPainter p(&generator);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath diamond;
        diamond.moveTo(8, 1.5);
        diamond.lineTo(14.5, 8);
        diamond.lineTo(8, 14.5);
        diamond.lineTo(1.5, 8);
        diamond.closeSubpath();
        p.setPen(QPen(QColor(0x10, 0x30, 0x90), 1.0));
        p.setBrush(QColor(0x30, 0x70, 0xe0));
        p.drawPath(diamond);
    }
    return {QIcon(plain), QIcon(generator)};
}

// The symmetry is copied, so the caller's object stays as it is whatever is done in the dialog.
// The closing refresh call needs every field and the list to exist already.
SymmetryInfoDialog::SymmetryInfoDialog(const CSymmetry& symmetry, QWidget* parent)
    : QDialog(parent), m_Working(symmetry), m_Images(PositionImages()) {
    setObjectName(QStringLiteral("SymmetryProperties"));
    setWindowTitle(QStringLiteral("Symmetry Properties"));

    auto* infoBox = new QGroupBox(QStringLiteral("Information"), this);
    auto* form = new QFormLayout(infoBox);
    // Makes one labelled row; the rows appear in the order of the calls below. The fields are
    // read-only because refresh overwrites them and no code reads them.
    auto field = [infoBox, form](const char* label, const char* name) {
        auto* edit = new QLineEdit(infoBox);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 16);
        form->addRow(QString::fromLatin1(label), edit);
        return edit;
    };
    m_Hall = field("Hall Symbol", "hallEdit");
    m_HM = field("Hermann Maugin", "hmEdit");
    m_Number = field("H-M Number", "numberEdit");
    m_Setting = field("Setting Info", "settingEdit");
    m_CrystalSystem = field("Crystal System", "crystalSystemEdit");
    m_Lattice = field("Lattice Type", "latticeEdit");
    m_Centrosymmetric = field("Centrosymmetric", "centrosymmetricEdit");
    m_PointGroup = field("Point Group", "pointGroupEdit");
    m_LaueClass = field("Laue Class", "laueClassEdit");

    auto* positionsBox = new QGroupBox(QStringLiteral("Equivalent Positions"), this);
    m_List = new QTableWidget(0, 2, positionsBox);
    m_List->setObjectName(QStringLiteral("positionList"));
    m_List->setHorizontalHeaderLabels({QString(), QStringLiteral("General Equivalent Positions")});
    m_List->verticalHeader()->setVisible(false);
    m_List->horizontalHeader()->setSectionsMovable(true);
    m_List->horizontalHeader()->setStretchLastSection(true);
    m_List->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Multiplying before dividing keeps the precision of the integer arithmetic: an average width
    // of 7 gives 40 * 7 / 4 = 70 pixels, while 7 / 4 taken first would give only 40.
    m_List->setColumnWidth(0, kNumberColumnUnits * m_List->fontMetrics().averageCharWidth() / 4);
    m_List->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_List->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells only display the group; changes go through the generator field and the two buttons
    // beside it.
    m_List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_List->setShowGrid(true);
    m_List->setIconSize(QSize(kImageSize, kImageSize));
    m_List->setMinimumSize(300, 240);
    m_Generator = new QLineEdit(positionsBox);
    m_Generator->setObjectName(QStringLiteral("generatorEdit"));
    m_Add = new QPushButton(QStringLiteral("&Add"), positionsBox);
    m_Add->setObjectName(QStringLiteral("addButton"));
    auto* clear = new QPushButton(QStringLiteral("&Clear"), positionsBox);
    clear->setObjectName(QStringLiteral("clearButton"));
    auto* generatorRow = new QHBoxLayout;
    generatorRow->addWidget(m_Generator, 1);
    generatorRow->addWidget(m_Add);
    generatorRow->addWidget(clear);
    auto* positionsLayout = new QVBoxLayout(positionsBox);
    positionsLayout->addWidget(m_List, 1);
    positionsLayout->addLayout(generatorRow);

    auto makeButton = [this](const char* text, const char* name) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    m_Ok = makeButton("OK", "okButton");
    QPushButton* cancel = makeButton("Cancel", "cancelButton");
    QPushButton* help = makeButton("Help", "helpButton");
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_Ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    buttons->addStretch(1);

    auto* layout = new QGridLayout(this);
    layout->addWidget(infoBox, 0, 0);
    layout->addWidget(positionsBox, 0, 1);
    layout->addLayout(buttons, 0, 2);
    layout->setColumnStretch(1, 1);

    m_Ok->setDefault(true);
    // The filter compares the watched object with m_Generator and switches m_Ok and m_Add, so all
    // three exist before it is installed.
    m_Generator->installEventFilter(this);
    connect(m_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &SymmetryInfoDialog::showHelp);
    connect(m_Add, &QPushButton::clicked, this, &SymmetryInfoDialog::addGenerator);
    connect(clear, &QPushButton::clicked, this, &SymmetryInfoDialog::clearGenerators);

    refresh();
}

// Rebuilds everything from m_Working, so it has to be called after each change to that object. The
// number of rows follows the group and may grow or shrink between calls.
void SymmetryInfoDialog::refresh() {
    m_List->clearContents();
    const long n = m_Working.GetNGeneralPositions();
    m_List->setRowCount(static_cast<int>(n));
    // IsGenerator counts in the group's list of operations. A group with its centre of symmetry
    // at the origin lists each operation once and shows it twice here, as itself (even rows) and
    // inverted (odd rows); the inversion itself, row 2, is then one of the generators too.
    const bool centric = m_Working.GetCentrosymmetric() && !m_Working.GetInversionOffOrigin();
    // Turns a list row into an index of the group's operations. In the centric case row 4 stands
    // for operation 4 / 2 = 2, row 5 is its inverted twin and is never marked, and row 1 is the
    // inversion itself. Otherwise the row is the index.
    const auto isGenerator = [this, centric](int row) {
        if (!centric) return m_Working.IsGenerator(row) != 0;
        if (row == 1) return true;
        return row % 2 == 0 && m_Working.IsGenerator(row / 2) != 0;
    };
    for (int i = 0; i < static_cast<int>(n); ++i) {
        const int image = isGenerator(i) ? 1 : 0;
        // The row number is shown from 1 and padded to three places, so row index 6 reads "  7";
        // the calls on m_Working keep counting from 0.
        auto* number = new QTableWidgetItem(m_Images[image], QString::asprintf("%3d", i + 1));
        // Keeps the mark readable as a plain number, since an icon cannot easily be compared.
        number->setData(Qt::UserRole, image);
        // The table takes ownership of the items, and setting a cell deletes the item that was in
        // it before.
        m_List->setItem(i, 0, number);
        m_List->setItem(i, 1, new QTableWidgetItem(Text(m_Working.GetGeneralPositionString(i))));
    }

    // The inversion off the origin is asked about only when GetCentrosymmetric says no, so the
    // plain "Yes" has precedence.
    QString centro = QStringLiteral("No");
    if (m_Working.GetCentrosymmetric())
        centro = QStringLiteral("Yes");
    else if (m_Working.GetInversionOffOrigin())
        centro = QStringLiteral("Yes (off origin)");
    m_Centrosymmetric->setText(centro);
    m_CrystalSystem->setText(Text(m_Working.GetCrystalSystem()));
    m_Lattice->setText(Text(m_Working.GetLatticeType()));
    m_LaueClass->setText(Text(m_Working.GetLaueClass()));
    m_PointGroup->setText(Text(m_Working.GetPointGroup()));
    m_Hall->setText(Text(m_Working.GetHallSymbol()));
    m_HM->setText(Text(m_Working.GetHMSymbol(0)));
    m_Setting->setText(Text(m_Working.GetSettingInfo()));
    m_Number->setText(QString::number(m_Working.GetHMNumber()));
}

// The text is checked before the group is touched, so a bad triplet leaves both the group and the
// list as they were.
void SymmetryInfoDialog::addGenerator() {
    const std::string text = m_Generator->text().toStdString();
    T_RTMx op;
    // A non-zero result means the text is no triplet. The parsed op serves only this check;
    // AddGenerator below gets the text itself.
    if (ParseXyzOperator(text.c_str(), op, STBF) != 0) {
        // Clears the error left by the failed parse, so that it does not carry over into later
        // symmetry calls.
        ClearSgError();
        platform::ui::ShowMessage(this, QStringLiteral("Symmetry Information"),
                                  QStringLiteral("Invalid generator string."), platform::NotifyIcon::Warning);
        // The field keeps its text here, so the entry can be corrected instead of typed again.
        return;
    }
    m_Working.AddGenerator(text.c_str(), 1);
    // Emptied only after an accepted entry, ready for the next generator.
    m_Generator->clear();
    refresh();
}

// Replaces the whole group, including one that was passed in when the dialog opened; Cancel still
// leaves the caller's object unchanged.
void SymmetryInfoDialog::clearGenerators() {
    m_Working.SetHallSymbol(" P 1");
    refresh();
}

bool SymmetryInfoDialog::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the generator field adds the generator rather than closing the dialog.
    if (watched == m_Generator) {
        if (event->type() == QEvent::FocusIn) {
            // One button gives up the default role before the other takes it, so Enter has a
            // single meaning at any time.
            m_Ok->setDefault(false);
            m_Add->setDefault(true);
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the field gives Enter back to OK.
            m_Add->setDefault(false);
            m_Ok->setDefault(true);
        }
    }
    // Returning the base class result lets the line edit handle the focus change itself; returning
    // true would swallow the event.
    return QDialog::eventFilter(watched, event);
}

void SymmetryInfoDialog::showHelp() { ShowLibraryHelp(this, QStringLiteral("htm/symmetryproperties.htm")); }

// The dialog lives on the stack for one modal run, and working is written only after OK.
long RunSymmetryInfoDialog(CSymmetry& working, QWidget* parent) {
    SymmetryInfoDialog dialog(working, parent);
    if (dialog.exec() != QDialog::Accepted) return kDialogCancel;
    // Copied while the dialog still exists, because symmetry() returns a reference to its member.
    working = dialog.symmetry();
    return kDialogOk;
}

}  // namespace kerbos::dialogs
