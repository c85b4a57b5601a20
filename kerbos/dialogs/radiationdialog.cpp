/*
 * Edits a private copy of a radiation, m_Working, which is the single source for what the controls
 * show. A choice in a list changes the copy, reapplies the K-alpha2 wish and then redraws
 * everything through fillFromWorking, with m_Filling set so that the redraw is not taken for user
 * input. The wavelength field is different: its text reaches the copy only through findTarget or
 * validate. Both OK and "Set Defaults" pass through validate first, and the caller's object
 * changes only after the dialog was accepted.
 */
#include "kerbos/dialogs/radiationdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "kerbos/dialogs/libraryhelp.h"
#include "platform/ui/messagebox.h"

namespace kerbos::dialogs {

namespace {

// The entry that stands for a free wavelength, first in the list.
constexpr int kOtherIndex = 0;
// "Other" has to stay at kOtherIndex; the remaining entries are passed to SetTarget as they are
// written here.
const char* const kStandardTargets[] = {"Other", "Ag", "Co", "Cu", "Cr", "Fe", "Mo", "Ni"};
constexpr int kXRayIndex = 0;
constexpr int kNeutronIndex = 1;

// Five decimals, so 1.5405981 shows as "1.54060". validate compares the field with this same text
// to detect an untouched value, so filling and comparing must share the format.
QString LambdaText(double lambda) { return QString::asprintf("%7.5f", lambda); }

// Whether the text is the symbol of a target with a tabulated K-alpha1 line (H and He have
// none, and a wavelength of 0 would be no radiation at all).
bool IsTargetWithLines(const QString& text) {
    // Case is ignored, so "cu" is found as well as "Cu". The first record with the symbol decides,
    // even when its line is 0.
    for (const TargetInfo& record : theTargetInfo)
        if (text.compare(QLatin1String(record.symbol), Qt::CaseInsensitive) == 0) return record.Ka1 > 0.0;
    return false;
}

}  // namespace

RadiationDialog::RadiationDialog(const CRadiation& radiation, QWidget* parent) : QDialog(parent), m_Working(radiation) {
    setObjectName(QStringLiteral("RadiationProperties"));
    setWindowTitle(QStringLiteral("Radiation Properties"));

    auto* targetBox = new QGroupBox(QStringLiteral("Target"), this);
    m_Targets = new QComboBox(targetBox);
    m_Targets->setObjectName(QStringLiteral("targetCombo"));
    for (const char* name : kStandardTargets) m_Targets->addItem(QString::fromLatin1(name));
    m_Lambda = new QLineEdit(targetBox);
    m_Lambda->setObjectName(QStringLiteral("lambdaEdit"));
    m_Lambda->setMinimumWidth(m_Lambda->fontMetrics().averageCharWidth() * 12);
    m_Find = new QPushButton(QStringLiteral("&Find"), targetBox);
    m_Find->setObjectName(QStringLiteral("findButton"));
    auto* lambdaRow = new QHBoxLayout;
    lambdaRow->addWidget(m_Lambda, 1);
    lambdaRow->addWidget(m_Find);
    auto* targetForm = new QFormLayout(targetBox);
    targetForm->addRow(QStringLiteral("Standard Targets"), m_Targets);
    targetForm->addRow(QStringLiteral("Other Target/Lambda"), lambdaRow);

    auto* typeBox = new QGroupBox(QStringLiteral("Radiation"), this);
    m_Type = new QComboBox(typeBox);
    m_Type->setObjectName(QStringLiteral("typeCombo"));
    m_Type->addItem(QStringLiteral("X-Ray"));
    m_Type->addItem(QStringLiteral("Neutron"));
    m_Ka2 = new QCheckBox(QStringLiteral("K-Alpha 2"), typeBox);
    m_Ka2->setObjectName(QStringLiteral("ka2Check"));
    auto* typeForm = new QFormLayout(typeBox);
    typeForm->addRow(QStringLiteral("Radiation Type"), m_Type);
    typeForm->addRow(m_Ka2);

    auto makeButton = [this](const char* text, const char* name) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    m_Ok = makeButton("OK", "okButton");
    QPushButton* cancel = makeButton("Cancel", "cancelButton");
    QPushButton* defaults = makeButton("Set &Defaults", "defaultsButton");
    QPushButton* help = makeButton("&Help", "helpButton");
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_Ok);
    buttons->addWidget(cancel);
    buttons->addWidget(defaults);
    buttons->addWidget(help);
    buttons->addStretch(1);

    auto* fields = new QVBoxLayout;
    fields->addWidget(targetBox);
    fields->addWidget(typeBox);
    fields->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);

    m_Ok->setDefault(true);
    m_Lambda->installEventFilter(this);
    // accept is virtual, so the click reaches the override here and its validation.
    connect(m_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(defaults, &QPushButton::clicked, this, &RadiationDialog::setDefaults);
    connect(help, &QPushButton::clicked, this, &RadiationDialog::showHelp);
    connect(m_Find, &QPushButton::clicked, this, &RadiationDialog::findTarget);
    // activated reports only the user's choices, whereas toggled below also fires when the code
    // sets the check box; that is where m_Filling matters most.
    connect(m_Targets, &QComboBox::activated, this, &RadiationDialog::onTargetChosen);
    connect(m_Type, &QComboBox::activated, this, &RadiationDialog::onTypeChosen);
    connect(m_Ka2, &QCheckBox::toggled, this, &RadiationDialog::onKa2Toggled);

    // A copy without the line keeps the user's wish for it only where it could have it.
    m_Ka2Wanted = m_Working.IsXRay() && m_Working.IsValidTarget() ? m_Working.IsKa2() != 0 : true;
    // Neutrons come from a reactor, not a target: they select "Other" from the start.
    if (m_Working.IsNeutron()) m_Working.SetLambda(m_Working.GetLambda());
    fillFromWorking();
}

// Call this after the copy has changed, never before: it overwrites the wavelength field,
// including text not yet taken.
void RadiationDialog::fillFromWorking() {
    m_Filling = true;
    showTarget();
    m_Lambda->setText(LambdaText(m_Working.GetLambda()));
    m_Type->setCurrentIndex(m_Working.IsXRay() ? kXRayIndex : kNeutronIndex);
    // For neutrons this can clear the box. Without m_Filling the toggled signal would then store
    // false in m_Ka2Wanted, and the user's choice would not come back with the next target.
    m_Ka2->setChecked(m_Working.IsKa2() != 0);
    updateEnabling();
    m_Filling = false;
}

void RadiationDialog::showTarget() {
    if (!m_Working.IsValidTarget()) {
        m_Targets->setCurrentIndex(kOtherIndex);
        return;
    }
    const QString symbol = QString::fromStdString(m_Working.GetTarget());
    int index = m_Targets->findText(symbol, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0) {
        // The list starts with eight entries, so the first added target gets index 8. It stays for
        // the life of the dialog, and findText meets it next time instead of adding it twice.
        m_Targets->addItem(symbol);
        index = m_Targets->count() - 1;
    }
    m_Targets->setCurrentIndex(index);
}

// Reads the copy and not the controls, so the result does not depend on the order in which they
// were filled.
void RadiationDialog::updateEnabling() {
    const bool xray = m_Working.IsXRay() != 0;
    const bool valid = m_Working.IsValidTarget() != 0;
    m_Targets->setEnabled(xray);
    m_Lambda->setEnabled(!valid);
    m_Find->setEnabled(!valid && xray);
    m_Ka2->setEnabled(xray && valid);
}

void RadiationDialog::onTargetChosen(int index) {
    if (m_Filling) return;
    // Choosing "Other" keeps the present wavelength as the starting value of the free one.
    if (index == kOtherIndex)
        m_Working.SetLambda(m_Working.GetLambda());
    else
        m_Working.SetTarget(m_Targets->itemText(index).toStdString().c_str());
    // Taken from the remembered wish and not from the copy, which may have lost the line while it
    // had no target.
    m_Working.SetKa2(m_Ka2Wanted ? 1 : 0);
    fillFromWorking();
}

void RadiationDialog::onTypeChosen(int index) {
    if (m_Filling) return;
    m_Working.SetXRay(index == kXRayIndex ? 1 : 0);
    if (m_Working.IsNeutron()) m_Working.SetLambda(m_Working.GetLambda());
    m_Working.SetKa2(m_Ka2Wanted ? 1 : 0);
    fillFromWorking();
}

void RadiationDialog::onKa2Toggled(bool checked) {
    if (m_Filling) return;
    m_Ka2Wanted = checked;
    m_Working.SetKa2(checked ? 1 : 0);
}

bool RadiationDialog::ParseNumber(const QString& text, double& value) {
    bool ok = false;
    // The C locale comes first because LambdaText writes a decimal point whatever the user's
    // locale is.
    value = QLocale::c().toDouble(text, &ok);
    if (!ok) value = QLocale().toDouble(text, &ok);
    return ok;
}

bool RadiationDialog::findTarget() {
    const QString text = m_Lambda->text().trimmed();
    double lambda = 0.0;
    if (ParseNumber(text, lambda)) {
        // Written as a negation so that NaN, which fails every comparison, is refused too;
        // isfinite then stops infinity.
        if (!(lambda > 0.0) || !std::isfinite(lambda)) {
            warn(QStringLiteral("Please enter a positive wavelength"));
            return false;
        }
        // Neutrons have no target to match; for X-rays a wavelength near a K-alpha1 line names
        // its target.
        if (!(m_Working.IsXRay() && m_Working.SetTarget(lambda))) m_Working.SetLambda(lambda);
    } else if (m_Working.IsXRay() && IsTargetWithLines(text)) {
        m_Working.SetTarget(text.toStdString().c_str());
    } else {
        // The field stays as typed, so that it can be corrected.
        m_Working.SetLambda(m_Working.GetLambda());
        // Only the list and the enabling are refreshed, since fillFromWorking would replace the
        // typed text with the old wavelength.
        m_Filling = true;
        showTarget();
        updateEnabling();
        m_Filling = false;
        warn(m_Working.IsXRay() ? QStringLiteral("Unrecognised target element")
                                : QStringLiteral("Please enter a positive wavelength"));
        return false;
    }
    m_Working.SetKa2(m_Ka2Wanted ? 1 : 0);
    fillFromWorking();
    return true;
}

bool RadiationDialog::validate() {
    // With a target selected the field is disabled and merely displays the copy's wavelength, so
    // there is nothing to take.
    if (m_Targets->currentIndex() != kOtherIndex) return true;
    // A field that still shows the copy's own wavelength (rounded for display) keeps it exact.
    if (m_Lambda->text() == LambdaText(m_Working.GetLambda())) return true;
    const QString text = m_Lambda->text().trimmed();
    double lambda = 0.0;
    if (ParseNumber(text, lambda)) {
        if (!(lambda > 0.0) || !std::isfinite(lambda)) {
            warn(QStringLiteral("Please enter a positive wavelength"));
            return false;
        }
        // Unlike "Find", this does not look for a matching target: 1.541 confirmed with OK stays a
        // free wavelength, even though it is close to the copper line.
        m_Working.SetLambda(lambda);
    } else if (!m_Working.IsXRay()) {
        warn(QStringLiteral("Please enter a positive wavelength"));
        return false;
    } else if (IsTargetWithLines(text)) {
        m_Working.SetTarget(text.toStdString().c_str());
        // Needed in this branch alone, because only a symbol gives the copy a target that can have
        // the line.
        m_Working.SetKa2(m_Ka2Wanted ? 1 : 0);
    } else {
        warn(QStringLiteral("Unrecognised target element"));
        return false;
    }
    // Also makes a second call harmless: 1.5405981 is stored in full and redrawn as "1.54060",
    // which then matches the display text and leaves the stored value alone.
    fillFromWorking();
    return true;
}

bool RadiationDialog::setDefaults() {
    if (!validate()) return false;
    // The default is written at once and the dialog stays open, so a later Cancel does not take it
    // back.
    if (m_Working.WriteRegistry() != 1) {
        warn(QStringLiteral("The default radiation could not be saved."));
        return false;
    }
    return true;
}

void RadiationDialog::accept() {
    // On refusal the dialog stays open with the typed text, after validate has shown its message.
    if (!validate()) return;
    QDialog::accept();
}

void RadiationDialog::warn(const QString& text) {
    platform::ui::ShowMessage(this, QStringLiteral("Kerbos"), text, platform::NotifyIcon::Warning);
}

// Losing the focus restores OK unconditionally, because a successful "Find" may have disabled its
// own button by then. The events are only observed and go on to the field.
bool RadiationDialog::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the wavelength field presses "Find" rather than OK while "Find" can be used.
    if (watched == m_Lambda) {
        if (event->type() == QEvent::FocusIn && m_Find->isEnabled()) {
            m_Ok->setDefault(false);
            m_Find->setDefault(true);
        } else if (event->type() == QEvent::FocusOut) {
            m_Find->setDefault(false);
            m_Ok->setDefault(true);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void RadiationDialog::showHelp() { ShowLibraryHelp(this, QStringLiteral("htm/radiationproperties.htm")); }

long RunRadiationDialog(CRadiation& radiation, QWidget* parent) {
    RadiationDialog dialog(radiation, parent);
    // Leaving here on Cancel keeps the caller's radiation untouched, though defaults saved
    // meanwhile remain.
    if (dialog.exec() != QDialog::Accepted) return 0;
    const CRadiation& working = dialog.radiation();
    radiation = working;
    // Assignment takes a target by name, at its K-alpha1; a wavelength that "Find" kept beside
    // the target it matched is put back.
    if (working.IsValidTarget() && radiation.GetLambda() != working.GetLambda())
        radiation.SetTarget(working.GetLambda());
    return 1;
}

}  // namespace kerbos::dialogs
