/*
 * Lets the user pick a chemical element, ion and isotope on a private copy of the caller's atom
 * type. A click on an element button goes through chooseElement, which changes the copy and calls
 * refresh to reload the labels and both combo boxes from it. The ion and isotope texts reach the
 * copy only in applyChoice, which OK runs before it closes the dialog; RunPeriodicTable then
 * assigns the copy to the caller's object. The colour switch is no part of that choice: it lives
 * in a file-level variable, so the next dialog opens with the same setting.
 */
#include "kerbos/dialogs/periodictabledialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "kerbos/core/symmetry.h"
#include "kerbos/dialogs/asymmsitesheet.h"
#include "kerbos/dialogs/libraryhelp.h"

namespace kerbos::dialogs {

namespace {

// Side of the square buttons in pixels. The constructor also derives the gap above the f-block
// rows from it: 30 / 3 = 10.
constexpr int kButtonSize = 30;
// The symbol on a drawn button: a bold face 12 pixels high (the desktop's default family).
constexpr int kSymbolPixels = 12;

// Whether the buttons are drawn in colour: kept while the library's dialogs are loaded.
bool showColorsSetting = false;

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

ElementButton::ElementButton(int z, QWidget* parent) : QPushButton(parent), m_Z(z) {
    const std::string symbol = CAtomInfo::ElementFromZ(z);
    setText(symbol.empty() ? QStringLiteral("?") : Text(symbol));
    setObjectName(QStringLiteral("element%1").arg(z));
    setCheckable(true);
    setFixedSize(kButtonSize, kButtonSize);
    // The colour is looked up once, through a temporary atom type. An element with no symbol, or
    // one SetElement does not answer with 1, gets light grey, so paintEvent has a colour on either
    // path.
    CAtomInfo info;
    if (!symbol.empty() && info.SetElement(z) == 1)
        m_Colour = ColourFromRef(static_cast<std::uint32_t>(info.GetDisplayColour()));
    else
        m_Colour = QColor(Qt::lightGray);
}

void ElementButton::setColoured(bool coloured) {
    m_Coloured = coloured;
    update();
}

// Without colour the style draws the button as usual. With colour the base class is not called, so
// the checked state, the frame and the focus mark all have to be drawn here.
void ElementButton::paintEvent(QPaintEvent* event) {
    if (!m_Coloured) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // A one-pixel outline reaches one pixel past a rectangle's width and height. The 30 by 30
    // button is therefore outlined as 29 by 29, which keeps the right and bottom edges inside the
    // widget.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    const bool checked = isChecked();
    // A checked button is filled at half brightness: (200, 100, 50) becomes (100, 50, 25).
    const QColor fill = checked ? QColor(m_Colour.red() / 2, m_Colour.green() / 2, m_Colour.blue() / 2) : m_Colour;
    painter.fillRect(rect(), fill);
    painter.setPen(checked ? Qt::white : Qt::black);
    painter.drawRect(frame);
    QFont font = this->font();
    font.setBold(true);
    font.setPixelSize(kSymbolPixels);
    painter.setFont(font);
    // The symbol takes the complement of the full colour, not of the fill, so it looks the same
    // checked or unchecked: (200, 100, 50) gives (55, 155, 205).
    painter.setPen(QColor(255 - m_Colour.red(), 255 - m_Colour.green(), 255 - m_Colour.blue()));
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(3, 3, -3, -3);
        option.backgroundColor = fill;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

// Maps z to a zero-based row and column by taking the offset from the first element of its period.
// There is no range check; callers pass 1 to kElements.
std::pair<int, int> PeriodicTableDialog::GridPosition(int z) {
    if (z == 1) return {0, 0};
    if (z == 2) return {0, 17};
    // Periods 2 and 3: two s-block columns, then the p block in columns 12-17.
    if (z <= 18) {
        const int period = z <= 10 ? 1 : 2;
        // Boron, z = 5, has offset 5 - 3 = 2 and moves to column 12; argon, z = 18, has offset 18
        // - 11 = 7 and lands in column 17.
        const int offset = z - (period == 1 ? 3 : 11);
        return {period, offset < 2 ? offset : offset + 10};
    }
    if (z <= 54) {
        const int period = z <= 36 ? 3 : 4;
        return {period, z - (period == 3 ? 19 : 37)};
    }
    // Periods 6 and 7: s block, the first f-block element under scandium, the rest of the f block
    // in its own row, then the d and p blocks.
    const int period = z <= 86 ? 5 : 6;
    // For period 6, z = 57 has offset 2 and stays in row 5, z = 58 has offset 3 and goes to row 8,
    // and z = 72 has offset 17 and returns to row 5 at column 17 - 14 = 3.
    const int start = period == 5 ? 55 : 87;
    const int offset = z - start;
    if (offset <= 2) return {period, offset};
    if (offset <= 16) return {period + 3, offset};  // Ce-Lu, Th-Lr: columns 3-16 of rows 8 and 9
    return {period, offset - 14};
}

PeriodicTableDialog::PeriodicTableDialog(const CAtomInfo& info, QWidget* parent) : QDialog(parent), m_Working(info) {
    setObjectName(QStringLiteral("PeriodicTable"));
    setWindowTitle(QStringLiteral("Periodic Table"));

    auto* grid = new QGridLayout;
    grid->setSpacing(1);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int z = 1; z <= kElements; ++z) {
        auto* button = new ElementButton(z, this);
        const auto [row, column] = GridPosition(z);
        grid->addWidget(button, row, column);
        group->addButton(button, z);
        m_Buttons[static_cast<std::size_t>(z - 1)] = button;
        connect(button, &QPushButton::clicked, this, [this, z] { chooseElement(z); });
    }
    // No element falls in row 7, so without a minimum height it would collapse and the f-block
    // rows would touch the main table.
    grid->setRowMinimumHeight(7, kButtonSize / 3);

    m_Name = new QLabel(this);
    m_Name->setObjectName(QStringLiteral("nameLabel"));
    m_Symbol = new QLabel(this);
    m_Symbol->setObjectName(QStringLiteral("symbolLabel"));
    m_Mass = new QLabel(this);
    m_Mass->setObjectName(QStringLiteral("massLabel"));
    m_Number = new QLabel(this);
    m_Number->setObjectName(QStringLiteral("numberLabel"));
    m_Ions = new QComboBox(this);
    m_Ions->setObjectName(QStringLiteral("ionCombo"));
    m_Ions->setEditable(true);
    m_Isotopes = new QComboBox(this);
    m_Isotopes->setObjectName(QStringLiteral("isotopeCombo"));
    m_Isotopes->setEditable(true);
    m_ShowColors = new QCheckBox(QStringLiteral("Show Colors"), this);
    m_ShowColors->setObjectName(QStringLiteral("showColorsCheck"));

    // The element details sit in the gap above the transition metals.
    auto* details = new QFormLayout;
    details->addRow(QStringLiteral("Name:"), m_Name);
    details->addRow(QStringLiteral("Symbol:"), m_Symbol);
    details->addRow(QStringLiteral("Atomic Mass:"), m_Mass);
    details->addRow(QStringLiteral("Atomic Number:"), m_Number);
    // Rows 0 to 2, columns 3 to 10. These cells are free because the p block starts at column 12.
    grid->addLayout(details, 0, 3, 3, 8);
    auto* species = new QFormLayout;
    species->addRow(QStringLiteral("Ionic Species"), m_Ions);
    species->addRow(QStringLiteral("Nuclear Isotope"), m_Isotopes);

    auto makeButton = [this](const char* text, const char* name) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        button->setObjectName(QString::fromLatin1(name));
        // Buttons in a dialog are auto-default, so a focused Cancel or Help would otherwise take
        // the Enter key from OK.
        button->setAutoDefault(false);
        return button;
    };
    QPushButton* ok = makeButton("OK", "okButton");
    ok->setDefault(true);
    QPushButton* cancel = makeButton("Cancel", "cancelButton");
    QPushButton* help = makeButton("Help", "helpButton");
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(species);
    bottom->addWidget(m_ShowColors);
    bottom->addStretch(1);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    bottom->addWidget(help);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(bottom);

    connect(ok, &QPushButton::clicked, this, [this] {
        applyChoice();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &PeriodicTableDialog::showHelp);
    connect(m_ShowColors, &QCheckBox::toggled, this, &PeriodicTableDialog::setShowColors);

    refresh();
    m_ShowColors->setChecked(showColorsSetting);
    // setChecked emits toggled only on a change, so a false setting sends no signal. The direct
    // call brings the buttons in line either way; after a true setting it merely repeats the work.
    setShowColors(showColorsSetting);
}

// Reloads every display from m_Working. Text typed into the combo boxes but not yet applied is
// lost here.
void PeriodicTableDialog::refresh() {
    const int z = m_Working.GetAtomicNumber();
    // In an exclusive group the checked button ignores setChecked(false); it is released when the
    // button for z becomes checked.
    for (ElementButton* button : m_Buttons) button->setChecked(button->atomicNumber() == z);
    m_Name->setText(Text(m_Working.GetElementName()));
    m_Symbol->setText(Text(m_Working.GetElementSymbol()));
    m_Number->setText(QString::asprintf("%d", z));
    m_Mass->setText(QString::asprintf("%g", m_Working.GetAtomicMass()));

    std::vector<std::string> isotopes;
    m_Working.GetValidIsotopes(isotopes);
    m_Isotopes->clear();
    for (const std::string& label : isotopes) m_Isotopes->addItem(Text(label));
    const int isotope = m_Working.GetIsotope();
    // Set after the items, because filling an empty combo box selects its first entry and would
    // replace this text. Isotope 13 of carbon shows as "13C"; a number of 0 or less shows the
    // symbol alone.
    m_Isotopes->setEditText(isotope > 0 ? QString::number(isotope) + Text(m_Working.GetElementSymbol())
                                        : Text(m_Working.GetElementSymbol()));

    std::vector<std::string> ions;
    m_Working.GetValidIons(ions);
    m_Ions->clear();
    for (const std::string& label : ions) m_Ions->addItem(Text(label));
    m_Ions->setEditText(Text(m_Working.GetSpecies()));
}

void PeriodicTableDialog::chooseElement(int z) {
    m_Working.SetElement(z);
    refresh();
}

void PeriodicTableDialog::applyChoice() {
    // Each text is taken when the table knows it for the element; otherwise that part stays.
    m_Working.SetSpecies(m_Ions->currentText().toStdString().c_str());
    m_Working.SetIsotope(m_Isotopes->currentText().toStdString().c_str());
}

// The setting changes at once and stays changed even if the dialog is then cancelled.
void PeriodicTableDialog::setShowColors(bool on) {
    showColorsSetting = on;
    for (ElementButton* button : m_Buttons) button->setColoured(on);
}

void PeriodicTableDialog::showHelp() { ShowLibraryHelp(this, QStringLiteral("htm/periodictable.htm")); }

// On Cancel `working` is left untouched, since the dialog only ever changed its own copy.
long RunPeriodicTable(CAtomInfo& working, QWidget* parent) {
    PeriodicTableDialog dialog(working, parent);
    if (dialog.exec() != QDialog::Accepted) return kDialogCancel;
    working = dialog.atomInfo();
    return kDialogOk;
}

}  // namespace kerbos::dialogs
