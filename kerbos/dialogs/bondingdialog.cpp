/*
 * Lets the user pick a bond tolerance on an integer slider and hands it to a callback, never
 * writing to the model. The constructor turns the model's tolerance into a slider position, and
 * tolerance() turns the position back into a factor. Both apply() and accept() pass that factor to
 * the callback, but accept() first compares it with the model's current value. RunBondingDialog
 * wraps this in a modal run.
 */
#include "kerbos/dialogs/bondingdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "kerbos/dialogs/libraryhelp.h"

namespace kerbos::dialogs {

namespace {

// The slider's units are hundredths of the tolerance.
constexpr double kPositionStep = 0.01;

// Scales by 100 and rounds down, then limits the result: 1.257 gives 125.7 and so position 125,
// while 0.3 gives 30 and is raised to 52.
int PositionOf(double tolerance) {
    const double position = std::floor(tolerance * 100.0);
    // A tolerance outside the slider's range (or no number at all) shows at the nearer end.
    if (!(position >= BondingDialog::kMinimumPosition)) return BondingDialog::kMinimumPosition;
    if (position > BondingDialog::kMaximumPosition) return BondingDialog::kMaximumPosition;
    // The cast is in range here: NaN fails the negated comparison above and has already returned
    // the minimum, and converting it to int would be undefined.
    return static_cast<int>(position);
}

}  // namespace

// The model is held by reference, so it must outlive the dialog; the callback is moved into the
// dialog's own member.
BondingDialog::BondingDialog(const CStructureModel& model, std::function<void(double)> setTolerance, QWidget* parent)
    : QDialog(parent), m_Model(model), m_SetTolerance(std::move(setTolerance)) {
    setObjectName(QStringLiteral("BondingProperties"));
    setWindowTitle(QStringLiteral("Bonding Properties"));

    m_Slider = new QSlider(Qt::Horizontal, this);
    m_Slider->setObjectName(QStringLiteral("toleranceSlider"));
    m_Slider->setRange(kMinimumPosition, kMaximumPosition);
    m_Slider->setPageStep(5);
    m_Slider->setTickInterval(5);
    m_Slider->setTickPosition(QSlider::TicksBelow);
    m_Slider->setMinimumWidth(m_Slider->fontMetrics().averageCharWidth() * 36);
    // Set after setRange, since the slider clamps a value to the range it has at that moment.
    m_Slider->setValue(PositionOf(m_Model.GetBondTolerance()));

    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(new QLabel(QStringLiteral("fewer bonds"), this));
    sliderRow->addWidget(m_Slider, 1);
    sliderRow->addWidget(new QLabel(QStringLiteral("more bonds"), this));

    auto makeButton = [this](const char* text, const char* name) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    QPushButton* ok = makeButton("OK", "okButton");
    QPushButton* cancel = makeButton("Cancel", "cancelButton");
    QPushButton* applyButton = makeButton("&Apply", "applyButton");
    QPushButton* help = makeButton("&Help", "helpButton");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(applyButton);
    buttons->addWidget(help);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sliderRow);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addLayout(buttons);

    ok->setDefault(true);
    // accept is virtual, so this connection runs BondingDialog::accept and with it the tolerance
    // check.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(applyButton, &QPushButton::clicked, this, &BondingDialog::apply);
    connect(help, &QPushButton::clicked, this, &BondingDialog::showHelp);
}

double BondingDialog::tolerance() const { return m_Slider->value() * kPositionStep; }

void BondingDialog::apply() {
    // An empty std::function throws when called, hence the test; without a callback the button
    // does nothing.
    if (m_SetTolerance) m_SetTolerance(tolerance());
}

void BondingDialog::accept() {
    // An unchanged tolerance is left alone: setting it would rebuild the bonds for nothing.
    const double chosen = tolerance();
    // The model is asked again here rather than remembered from the start, so a value that Apply
    // has already stored in it is not set a second time.
    if (chosen != m_Model.GetBondTolerance() && m_SetTolerance) m_SetTolerance(chosen);
    QDialog::accept();
}

void BondingDialog::showHelp() { ShowLibraryHelp(this, QStringLiteral("htm/bondingproperties.htm")); }

long RunBondingDialog(const CStructureModel& model, const std::function<void(double)>& setTolerance, QWidget* parent) {
    BondingDialog dialog(model, setTolerance, parent);
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

}  // namespace kerbos::dialogs
