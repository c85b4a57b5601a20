/*
 * Provides the field groups that the powder dialogs share and the number field they are built
 * from. A dialog calls load to fill a group from a value struct and read to get a struct back;
 * read stops at the first field that holds no number and reports it by its label. Whether a number
 * makes sense is not decided here but by the Check methods of the value structs. Two values are
 * held outside the visible fields: the background coefficients, edited in their own dialog, and
 * the shape parameter that was loaded.
 */
#include "kerbos/dialogs/powderfields.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

#include "kerbos/dialogs/backgrounddialog.h"
#include "platform/ui/messagebox.h"

namespace kerbos::dialogs {

namespace {

// The shortest text that reads back as the value, with a full stop.
QString ShortestText(double value) {
    // to_chars without a precision writes the shortest text that round-trips, whatever the locale:
    // 0.1 gives "0.1". 64 characters are ample for any double. The buffer gets no terminating
    // null, so the length comes from result.ptr.
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, static_cast<int>(result.ptr - buf));
}

// Indexed by shape function number, which also becomes the radio button's id. Both tables must
// keep the order of the shape constants, or a label would select another shape.
const char* const kShapeLabels[N_SHAPE_FUNCTIONS] = {"Peaks Only", "Gaussian", "Lorentzian", "Pseudo-Voigt",
                                                     "Pearson VII"};
const char* const kShapeNames[N_SHAPE_FUNCTIONS] = {"stickRadio", "gaussianRadio", "lorentzianRadio", "pvoigtRadio",
                                                    "pearsonRadio"};

int FieldWidth(const QWidget* widget) { return widget->fontMetrics().averageCharWidth() * 12; }

}  // namespace

// ---------------------------------------------------------------------------------------------
NumberEdit::NumberEdit(const char* objectName, QWidget* parent) : QLineEdit(parent) {
    setObjectName(QString::fromLatin1(objectName));
    setMinimumWidth(FieldWidth(this));
}

// Number and text are stored together so that value() can tell whether the user has edited the
// field.
void NumberEdit::setValue(double value) {
    m_Value = value;
    m_Shown = ShortestText(value);
    setText(m_Shown);
}

bool NumberEdit::value(double& out) const {
    // Unedited text returns the stored number itself, with no parsing. A field that was never set
    // has empty text equal to the empty m_Shown, and so gives 0.0.
    if (text() == m_Shown) {
        out = m_Value;
        return true;
    }
    const QString trimmed = text().trimmed();
    bool ok = false;
    // The C locale goes first, so a full stop is a decimal point for every user: "1.5" is read
    // here even where the user's locale writes "1,5", which the second attempt accepts.
    double v = QLocale::c().toDouble(trimmed, &ok);
    if (!ok) v = QLocale().toDouble(trimmed, &ok);
    // Parsing accepts "inf" and "nan", hence the extra test. On failure `out` keeps its old value.
    if (!ok || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool ReadNumber(const NumberEdit* edit, const char* label, double& out, QString& error) {
    if (edit->value(out)) return true;
    error = QStringLiteral("Please enter a number for %1").arg(QString::fromUtf8(label));
    return false;
}

void PowderWarning(QWidget* parent, const QString& text) {
    platform::ui::ShowMessage(parent, QString::fromLatin1(kPowderMessageCaption), text, platform::NotifyIcon::Warning);
}

// ---------------------------------------------------------------------------------------------
PatternFields::PatternFields(QWidget* parent) : QGroupBox(QStringLiteral("Pattern"), parent) {
    m_Start = new NumberEdit("startEdit", this);
    m_End = new NumberEdit("endEdit", this);
    m_Step = new NumberEdit("stepEdit", this);
    m_Zero = new NumberEdit("zeroEdit", this);
    m_Ka2 = new QCheckBox(QStringLiteral("Include K-Alpha2"), this);
    m_Ka2->setObjectName(QStringLiteral("ka2Check"));
    m_UseBackground = new QCheckBox(QStringLiteral("Include Background"), this);
    m_UseBackground->setObjectName(QStringLiteral("backgroundCheck"));
    auto* background = new QPushButton(QStringLiteral("&Background..."), this);
    background->setObjectName(QStringLiteral("backgroundButton"));
    // Keeps Enter with the dialog's default button while this one has the focus.
    background->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Two Theta Start"), m_Start);
    form->addRow(QStringLiteral("End"), m_End);
    form->addRow(QStringLiteral("Step"), m_Step);
    form->addRow(QStringLiteral("Zero Error"), m_Zero);
    auto* backgroundRow = new QHBoxLayout;
    backgroundRow->addWidget(m_UseBackground);
    backgroundRow->addStretch(1);
    backgroundRow->addWidget(background);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_Ka2);
    layout->addLayout(backgroundRow);
    layout->addStretch(1);

    connect(background, &QPushButton::clicked, this, &PatternFields::editBackground);
}

void PatternFields::load(const PatternValues& values) {
    m_Start->setValue(values.min);
    m_End->setValue(values.max);
    m_Step->setValue(values.step);
    m_Zero->setValue(values.zero);
    m_Ka2->setChecked(values.ka2 != 0);
    m_UseBackground->setChecked(values.useBackground != 0);
    // The coefficients have no field in this group; they wait here until read hands them on or the
    // background dialog edits them.
    m_Background = values.background;
}

bool PatternFields::read(PatternValues& values, QString& error) const {
    // Filled locally and copied out at the end, so the caller's values stay whole when a field
    // fails.
    PatternValues v;
    if (!ReadNumber(m_Start, "Two Theta Start", v.min, error) || !ReadNumber(m_End, "End", v.max, error) ||
        !ReadNumber(m_Step, "Step", v.step, error) || !ReadNumber(m_Zero, "Zero Error", v.zero, error))
        return false;
    v.ka2 = m_Ka2->isChecked() ? 1 : 0;
    v.useBackground = m_UseBackground->isChecked() ? 1 : 0;
    v.background = m_Background;
    values = v;
    return true;
}

// Works on the group's own coefficients. They reach the powder only through read, so cancelling
// the outer dialog drops them too.
void PatternFields::editBackground() { RunBackgroundDialog(m_Background, window()); }

// ---------------------------------------------------------------------------------------------
PhaseFields::PhaseFields(QWidget* parent) : QGroupBox(QStringLiteral("Phase"), parent) {
    m_Title = new QLineEdit(this);
    m_Title->setObjectName(QStringLiteral("titleEdit"));
    m_Scale = new NumberEdit("scaleEdit", this);
    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Title"), m_Title);
    top->addRow(QStringLiteral("Scale Factor"), m_Scale);

    auto* shapeBox = new QGroupBox(QStringLiteral("Peak Shape"), this);
    auto* shapeLayout = new QVBoxLayout(shapeBox);
    m_Shapes = new QButtonGroup(this);
    for (int shape = 0; shape < N_SHAPE_FUNCTIONS; ++shape) {
        auto* radio = new QRadioButton(QString::fromLatin1(kShapeLabels[shape]), shapeBox);
        radio->setObjectName(QString::fromLatin1(kShapeNames[shape]));
        // The id is the shape number, which lets load find the button by shape and shape() return
        // the checked id directly.
        m_Shapes->addButton(radio, shape);
        shapeLayout->addWidget(radio);
    }

    m_Param = new NumberEdit("paramEdit", this);
    m_U = new NumberEdit("uEdit", this);
    m_V = new NumberEdit("vEdit", this);
    m_W = new NumberEdit("wEdit", this);
    auto* widthForm = new QFormLayout;
    widthForm->addRow(QStringLiteral("Param"), m_Param);
    widthForm->addRow(QStringLiteral("U"), m_U);
    widthForm->addRow(QStringLiteral("V"), m_V);
    widthForm->addRow(QStringLiteral("W"), m_W);

    auto* middle = new QHBoxLayout;
    middle->addWidget(shapeBox);
    middle->addLayout(widthForm);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle);

    // A change of shape signals twice, once for the button going off and once for the one going
    // on; the second call settles the state.
    connect(m_Shapes, &QButtonGroup::idToggled, this, [this](int, bool) { updateParamEnabled(); });
}

void PhaseFields::load(const PhaseValues& values) {
    m_Title->setText(QString::fromStdString(values.title));
    m_Scale->setValue(values.scale);
    m_LoadedParam = values.param;
    m_Param->setValue(values.param);
    m_U->setValue(values.U);
    m_V->setValue(values.V);
    m_W->setValue(values.W);
    // button() gives null for a shape outside the table, and the selection then stays as it was.
    if (QAbstractButton* button = m_Shapes->button(values.shape)) button->setChecked(true);
    // Needed besides the signal, which does not come when the wanted button was already checked.
    updateParamEnabled();
}

// checkedId is -1 while no button is checked; that counts as peaks only.
int PhaseFields::shape() const { return m_Shapes->checkedId() < 0 ? STICK : m_Shapes->checkedId(); }

void PhaseFields::updateParamEnabled() { m_Param->setEnabled(ShapeHasParameter(shape())); }

bool PhaseFields::read(PhaseValues& values, QString& error) const {
    PhaseValues v;
    v.title = m_Title->text().toStdString();
    v.shape = shape();
    if (!ReadNumber(m_Scale, "Scale Factor", v.scale, error)) return false;
    // A disabled "Param" is not parsed, so bad text in it cannot block OK. If 0.3 was loaded for a
    // pseudo-Voigt shape and the user types 0.7 and then picks Gaussian, 0.3 is returned.
    if (ShapeHasParameter(v.shape)) {
        if (!ReadNumber(m_Param, "Param", v.param, error)) return false;
    } else {
        v.param = m_LoadedParam;
    }
    if (!ReadNumber(m_U, "U", v.U, error) || !ReadNumber(m_V, "V", v.V, error) || !ReadNumber(m_W, "W", v.W, error))
        return false;
    values = v;
    return true;
}

}  // namespace kerbos::dialogs
