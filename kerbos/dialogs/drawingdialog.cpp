/*
 * Runs a modal form over a private copy of a model view. The constructor fills the widgets from
 * the view; after that the typed text lives in the widgets and the two colours in members, and
 * nothing reaches the copy until takeFields() has checked the numeric fields and written
 * everything together. OK and "Set Defaults" both pass through takeFields(): the first then closes
 * the dialog, the second saves the copy's settings and leaves it open. RunDrawingDialog() hands
 * the copy to the caller's function only after an accepted run.
 */
#include "kerbos/dialogs/drawingdialog.h"

#include <QCheckBox>
#include <QColor>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

#include "kerbos/dialogs/libraryhelp.h"
#include "platform/ui/colordialog.h"
#include "platform/ui/messagebox.h"

namespace kerbos::dialogs {

namespace {

const char* const kAxisLetters[3] = {"a", "b", "c"};
// Indexed by 2 * axis + end, in step with m_Ranges and the six replication values; index / 2 leads
// back to the axis letter.
const char* const kRangeNames[6] = {"minAEdit", "maxAEdit", "minBEdit", "maxBEdit", "minCEdit", "maxCEdit"};

// Six significant digits, so 0.123456789 is shown as "0.123457". FieldValue() compares against
// this same text, so display and comparison must keep using one format.
QString NumberText(double value) { return QString::number(value, 'g', 6); }

// A number in the C locale or the user's; nothing otherwise.
std::optional<double> ParseNumber(const QString& text) {
    bool ok = false;
    // The C locale goes first because NumberText() writes in it: "1.234" stays 1.234 even where
    // the user's locale groups thousands with a dot. A decimal comma such as "1,5" fails here and
    // gets its second chance in the user's locale.
    double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok) value = QLocale().toDouble(text.trimmed(), &ok);
    // Qt also parses "inf" and "nan". A NaN would slip through the range checks in takeFields(),
    // since every ordering comparison with it is false.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The field's number; a field still showing `current` (rounded for display) keeps it exact.
std::optional<double> FieldValue(const QLineEdit* field, double current) {
    // With 0.123456789 stored and "0.123457" still in the field, the stored value comes back
    // unrounded. Any other text is parsed.
    if (field->text() == NumberText(current)) return current;
    return ParseNumber(field->text());
}

QColor ToQColor(colour value) { return QColor(value.Red(), value.Green(), value.Blue()); }

// QColor gives each channel as 0 to 255, so the casts lose nothing; an alpha value is dropped.
colour FromQColor(const QColor& value) {
    return colour(static_cast<std::uint8_t>(value.red()), static_cast<std::uint8_t>(value.green()),
                  static_cast<std::uint8_t>(value.blue()));
}

}  // namespace

// The view is read only during construction and no reference to it is kept, so later changes to it
// do not show up in an open dialog.
DrawingDialog::DrawingDialog(const CModelView& view, QWidget* parent)
    : QDialog(parent), m_Working(view), m_Background(view.GetBackgroundColour()), m_BondColour(view.GetBondColour()) {
    // The copy reports to nobody: its owner raises the view's events when it takes the copy over.
    m_Working.SetChangeHandler(nullptr);

    setObjectName(QStringLiteral("DrawingProperties"));
    setWindowTitle(QStringLiteral("Drawing Properties"));

    m_Title = new QLineEdit(QString::fromStdString(view.GetTitle()), this);
    m_Title->setObjectName(QStringLiteral("titleEdit"));
    m_Title->setMinimumWidth(m_Title->fontMetrics().averageCharWidth() * 30);
    m_BackgroundSwatch = new QPushButton(this);
    m_BackgroundSwatch->setObjectName(QStringLiteral("backgroundButton"));
    m_BackgroundSwatch->setAccessibleName(QStringLiteral("Background"));
    m_DrawCell = new QCheckBox(QStringLiteral("Draw Unit Cell"), this);
    m_DrawCell->setObjectName(QStringLiteral("drawCellCheck"));
    m_DrawCell->setChecked(view.GetDrawCell() != 0);
    auto* general = new QFormLayout;
    general->addRow(QStringLiteral("Title"), m_Title);
    general->addRow(QStringLiteral("Background"), m_BackgroundSwatch);
    general->addRow(m_DrawCell);

    auto* cells = new QGroupBox(QStringLiteral("Number of Unit Cells"), this);
    auto* cellGrid = new QGridLayout(cells);
    const int fieldWidth = fontMetrics().averageCharWidth() * 11;
    double ranges[6];
    view.GetReplication().GetReplication(ranges);
    for (int axis = 0; axis < 3; ++axis) {
        cellGrid->addWidget(new QLabel(QStringLiteral("Along %1").arg(QLatin1String(kAxisLetters[axis])), cells), axis,
                            0);
        for (int end = 0; end < 2; ++end) {
            // For axis 1 (b) and end 1 the index is 3: the field is named "maxBEdit" and shows
            // ranges[3].
            const int index = 2 * axis + end;
            m_Ranges[index] = new QLineEdit(NumberText(ranges[index]), cells);
            m_Ranges[index]->setObjectName(QString::fromLatin1(kRangeNames[index]));
            m_Ranges[index]->setFixedWidth(fieldWidth);
        }
        cellGrid->addWidget(m_Ranges[2 * axis], axis, 1);
        cellGrid->addWidget(new QLabel(QStringLiteral("to"), cells), axis, 2);
        cellGrid->addWidget(m_Ranges[2 * axis + 1], axis, 3);
    }
    // The empty fifth column takes up spare width, which keeps the fields packed to the left.
    cellGrid->setColumnStretch(4, 1);

    auto* bonds = new QGroupBox(QStringLiteral("Bonds"), this);
    m_BondRadius = new QLineEdit(NumberText(view.GetBondRadius()), bonds);
    m_BondRadius->setObjectName(QStringLiteral("bondRadiusEdit"));
    m_BondRadius->setFixedWidth(fieldWidth);
    m_BondSwatch = new QPushButton(bonds);
    m_BondSwatch->setObjectName(QStringLiteral("bondColourButton"));
    m_BondSwatch->setAccessibleName(QStringLiteral("Color"));
    auto* bondForm = new QFormLayout(bonds);
    bondForm->addRow(QStringLiteral("Radius (A):"), m_BondRadius);
    bondForm->addRow(QStringLiteral("Color"), m_BondSwatch);

    auto makeButton = [this](const char* text, const char* name) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    QPushButton* ok = makeButton("OK", "okButton");
    QPushButton* cancel = makeButton("Cancel", "cancelButton");
    QPushButton* defaults = makeButton("Set &Defaults", "defaultsButton");
    QPushButton* help = makeButton("&Help", "helpButton");
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(defaults);
    buttons->addWidget(help);
    buttons->addStretch(1);

    auto* fields = new QVBoxLayout;
    fields->addLayout(general);
    fields->addWidget(cells);
    fields->addWidget(bonds);
    fields->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);

    // The swatch buttons carry no text, so without this first call they would be blank until a
    // colour is chosen.
    showSwatch(m_BackgroundSwatch, m_Background);
    showSwatch(m_BondSwatch, m_BondColour);

    ok->setDefault(true);
    // accept() is virtual, so this connection still ends in DrawingDialog::accept() and its field
    // check.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(defaults, &QPushButton::clicked, this, &DrawingDialog::setDefaults);
    connect(help, &QPushButton::clicked, this, &DrawingDialog::showHelp);
    connect(m_BackgroundSwatch, &QPushButton::clicked, this, &DrawingDialog::chooseBackground);
    connect(m_BondSwatch, &QPushButton::clicked, this, &DrawingDialog::chooseBondColour);
}

// Draws the colour as an icon three times as wide as the button's text is high, for example 48 by
// 16 pixels. The icon size has to be set as well, or the style's default would shrink the picture.
// The tooltip gives the colour as "#rrggbb".
void DrawingDialog::showSwatch(QPushButton* swatch, colour value) {
    swatch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const int height = swatch->fontMetrics().height();
    QPixmap filled(height * 3, height);
    filled.fill(ToQColor(value));
    swatch->setIcon(QIcon(filled));
    swatch->setIconSize(filled.size());
    swatch->setToolTip(ToQColor(value).name());
}

// `value` refers to one of the dialog's colour members, not to the copy, so a chosen colour waits
// there for takeFields(). When the chooser is cancelled, both the member and the swatch stay as
// they are.
bool DrawingDialog::chooseColour(QPushButton* swatch, colour& value) {
    const std::optional<QColor> chosen = platform::ui::RunColorDialog(this, ToQColor(value));
    if (!chosen) return false;
    value = FromQColor(*chosen);
    showSwatch(swatch, value);
    return true;
}

void DrawingDialog::chooseBackground() { chooseColour(m_BackgroundSwatch, m_Background); }

void DrawingDialog::chooseBondColour() { chooseColour(m_BondSwatch, m_BondColour); }

// Works in two passes: all numbers are first read into locals, and only when none has failed do
// the setters run. Keep any new check above the first setter, or a refused field would leave the
// copy half changed.
bool DrawingDialog::takeFields() {
    // The comparison values come from the copy rather than the original view, because an earlier
    // "Set Defaults" may already have put new numbers into it.
    double current[6];
    m_Working.GetReplication().GetReplication(current);
    double ranges[6];
    for (int index = 0; index < 6; ++index) {
        const std::optional<double> value = FieldValue(m_Ranges[index], current[index]);
        // The limit is inclusive: 100 and -100 pass, 100.5 does not. Testing for a missing value
        // first keeps the dereference valid.
        if (!value || std::fabs(*value) > kMaximumCells) {
            // Focus and selection are set before the message, so that once it is closed the next
            // keystroke replaces the refused text.
            m_Ranges[index]->setFocus();
            m_Ranges[index]->selectAll();
            warn(QStringLiteral("The number of unit cells along %1 needs two numbers from %2 to %3.")
                     .arg(QLatin1String(kAxisLetters[index / 2]), NumberText(-kMaximumCells),
                          NumberText(kMaximumCells)));
            return false;
        }
        ranges[index] = *value;
    }
    const std::optional<double> radius = FieldValue(m_BondRadius, m_Working.GetBondRadius());
    // Zero is accepted; only a negative or unreadable radius is refused.
    if (!radius || *radius < 0.0) {
        m_BondRadius->setFocus();
        m_BondRadius->selectAll();
        warn(QStringLiteral("The bond radius needs a number of at least 0 (Angstrom)."));
        return false;
    }

    m_Working.SetTitle(m_Title->text().toStdString());
    m_Working.SetBackgroundColour(m_Background);
    m_Working.SetDrawCell(m_DrawCell->isChecked() ? 1 : 0);
    m_Working.SetBondRadius(*radius);
    m_Working.SetBondColour(m_BondColour);
    // Replicating anew is the copy's only costly step; an unchanged volume is left alone.
    CReplication volume;
    // Untouched fields arrive here unrounded from FieldValue(), so display rounding alone does not
    // make the volume look changed.
    volume.SetReplication(ranges);
    if (volume != m_Working.GetReplication())
        m_Working.SetReplication(ranges[0], ranges[1], ranges[2], ranges[3], ranges[4], ranges[5]);
    return true;
}

// The fields go into the copy first because SaveSettings() is called on the copy. The dialog stays
// open; a later Cancel discards the copy but does not undo the saved settings. SaveSettings()
// reports success as 1.
bool DrawingDialog::setDefaults() {
    if (!takeFields()) return false;
    if (m_Working.SaveSettings() != 1) {
        warn(QStringLiteral("The drawing defaults could not be saved."));
        return false;
    }
    return true;
}

// Skipping the base call on a refused field keeps exec() running, with the user's text still in
// place.
void DrawingDialog::accept() {
    if (!takeFields()) return;
    QDialog::accept();
}

void DrawingDialog::warn(const QString& text) {
    platform::ui::ShowMessage(this, QStringLiteral("Kerbos"), text, platform::NotifyIcon::Warning);
}

void DrawingDialog::showHelp() { ShowLibraryHelp(this, QStringLiteral("htm/drawingproperties.htm")); }

// The copy lives inside the local dialog, so the reference given to `apply` ends with this call; a
// caller that wants to keep the view must copy it. An empty `apply` is allowed and OK still
// returns 1.
long RunDrawingDialog(const CModelView& view, const std::function<void(const CModelView&)>& apply, QWidget* parent) {
    DrawingDialog dialog(view, parent);
    if (dialog.exec() != QDialog::Accepted) return 0;
    if (apply) apply(dialog.edited());
    return 1;
}

}  // namespace kerbos::dialogs
