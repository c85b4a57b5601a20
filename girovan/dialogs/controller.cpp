/*
 * Lets the user set the calculation switches, wavelength, mean refractive index and title held in
 * the program state. `Open` copies the state into the widgets and runs the dialog modally; OK
 * copies the widgets back, shows the stored values and rebuilds the Summary. The Ewald parameters
 * R and RS travel the same way although the user cannot edit them. Other code can also write some
 * fields directly, and such texts reach the state only when OK is pressed.
 */
#include "girovan/dialogs/controller.h"

#include "girovan/dialogs/fieldconv.h"
#include "girovan/dialogs/handlers.h"
#include "platform/ui/fonts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace girovan {
namespace {

// Entry n - 1 names `Edit(n)`. The first four serve as labels and as the names handed to
// `FieldToDouble`.
const QString kFieldNames[5] = {QStringLiteral("R"), QStringLiteral("RS"), QStringLiteral("Lambda"),
                                QStringLiteral("Mean Refractive Index"), QStringLiteral("Title")};

// Applied on OK through `CutToField`, not while typing: the edit itself sets no limit.
constexpr std::size_t kTitleLength = 80;

}  // namespace

TControlsDlg::TControlsDlg(DialogHost& host, QWidget* parent) : QDialog(parent), m_host(host) {
    setObjectName(QStringLiteral("ControlsDlg"));
    setWindowTitle(QStringLiteral("Controls"));
    auto* layout = new QVBoxLayout(this);
    // Ties the dialog's size to its contents, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // All five edits are made before any layout work, because the code below places and sets them
    // through `Edit(n)`. The tab order also starts from this order of creation.
    for (int n = 1; n <= 5; ++n) {
        m_edits[n - 1] = new QLineEdit(this);
        m_edits[n - 1]->setObjectName(QStringLiteral("Edit%1").arg(n));
    }
    Edit(5)->setMinimumWidth(420);
    // Disabled for the user, but still part of the data path: OK converts these two texts back
    // into the state.
    Edit(1)->setEnabled(false);
    Edit(2)->setEnabled(false);
    layout->addWidget(Edit(5));

    auto makeBox = [this](const char* name, const char* text) {
        auto* box = new QCheckBox(QString::fromLatin1(text), this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    m_rotation = makeBox("Rotation", "Optical Rotation included");
    m_ellipsoids = makeBox("Ellipsoids", "Ellipsoids Output");
    m_ellipseAxes = makeBox("EllipseAxes", "Calculate Ellipsoid Axes");
    m_renormalise = makeBox("Renormalise", "Renormalise");
    m_calcBonds = makeBox("CheckBox1", "Calculate bonds");
    // A new project calculates bonds; the box is never loaded from the state.
    m_calcBonds->setChecked(true);
    for (QCheckBox* box : {m_rotation, m_ellipsoids, m_ellipseAxes, m_renormalise, m_calcBonds}) layout->addWidget(box);

    auto* numbers = new QGridLayout;
    for (int n = 1; n <= 4; ++n) {
        auto* label = new QLabel(kFieldNames[n - 1], this);
        label->setObjectName(QStringLiteral("Label%1").arg(n));
        label->setBuddy(Edit(n));
        numbers->addWidget(label, n - 1, 0);
        numbers->addWidget(Edit(n), n - 1, 1);
    }
    layout->addLayout(numbers);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_okBtn = AddDialogButton(this, buttons, "OKBtn", "OK");
    // Pressing Enter in a field acts as OK.
    m_okBtn->setDefault(true);
    m_cancelBtn = AddDialogButton(this, buttons, "CancelBtn", "Cancel");
    m_helpBtn = AddDialogButton(this, buttons, "HelpBtn", "Help");
    layout->addLayout(buttons);

    const QFont fixed = platform::ui::MapFont(QStringLiteral("Fixedsys"), 9);
    // Walks the children that exist at this point, so it must stay behind the creation of the
    // boxes and labels. Edits and buttons are left out and take the dialog's font, set in `Open`.
    for (QWidget* w : findChildren<QWidget*>())
        if (qobject_cast<QCheckBox*>(w) != nullptr || qobject_cast<QLabel*>(w) != nullptr) w->setFont(fixed);

    connect(m_okBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(m_helpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
}

QLineEdit* TControlsDlg::Edit(int n) const {
    // Numbers count from 1; 0 or 6 throws and does not read outside the array.
    if (n < 1 || n > 5) throw std::out_of_range("TControlsDlg has no Edit" + std::to_string(n));
    return m_edits[n - 1];
}

void TControlsDlg::Open() {
    RunHandler(m_host, [this] {
        setFont(platform::ui::MapFont(QStringLiteral("FixedSys"), 9));
        const ProgramState& state = m_host.State();
        // Four of the five boxes are loaded. "Calculate bonds" keeps whatever tick it had when the
        // dialog was last closed.
        m_rotation->setChecked(state.OptRotation);
        m_ellipsoids->setChecked(state.EllipsoidsOut);
        m_ellipseAxes->setChecked(state.EllipsoidAxes);
        m_renormalise->setChecked(state.Renormalise);
        WriteEwald(state.EwaldR, state.EwaldRS);
        Edit(3)->setText(GeneralText(state.Cryst.Lambda));
        Edit(4)->setText(GeneralText(state.Cryst.MeanIndex));
        Edit(5)->setText(ToQString(state.Cryst.Title));
        m_okBtn->setFocus();
        // Blocks until `accept` or `reject`, so the button handlers run while this one is still
        // active.
        exec();
    });
}

void TControlsDlg::OKBtnClick() {
    RunHandler(m_host, [this] {
        ProgramState& state = m_host.State();
        // The switches cannot fail, so they are stored before the conversions. If Lambda then does
        // not convert, the switches, R and RS are already new, while Lambda, the mean index and
        // the title keep their old values.
        state.OptRotation = m_rotation->isChecked();
        state.EllipsoidsOut = m_ellipsoids->isChecked();
        state.EllipsoidAxes = m_ellipseAxes->isChecked();
        state.Renormalise = m_renormalise->isChecked();
        state.CalcBonds = m_calcBonds->isChecked();
        state.EwaldR = FieldToDouble(*Edit(1), kFieldNames[0]);
        state.EwaldRS = FieldToDouble(*Edit(2), kFieldNames[1]);
        state.Cryst.Lambda = FieldToDouble(*Edit(3), kFieldNames[2]);
        state.Cryst.MeanIndex = FieldToDouble(*Edit(4), kFieldNames[3]);
        state.Cryst.Title = CutToField(Edit(5)->text(), kTitleLength);
        // Shows what was really stored, which can differ from what was typed: a title of 100
        // characters comes back cut to 80, and numbers come back in general format.
        WriteEwald(state.EwaldR, state.EwaldRS);
        Edit(3)->setText(GeneralText(state.Cryst.Lambda));
        Edit(4)->setText(GeneralText(state.Cryst.MeanIndex));
        Edit(5)->setText(ToQString(state.Cryst.Title));
        m_host.ShowSummary();
        // Last, so an exception in any step before it leaves the dialog open for correction.
        accept();
    });
}

// Stores nothing. The typed texts and ticks stay in the widgets until the next `Open` reloads
// them, apart from "Calculate bonds", which is not reloaded.
void TControlsDlg::CancelBtnClick() { reject(); }

void TControlsDlg::HelpBtnClick() {
    RunHandler(m_host, [this] { m_host.ShowHelpContext(kHelpContext); });
}

// Sets widgets, not the state. `Open` reloads these same widgets from the state, so the caller
// must see to it that the state holds matching defaults. R, RS and the title are left alone.
void TControlsDlg::ResetDefaults() {
    m_rotation->setChecked(true);
    m_ellipsoids->setChecked(false);
    m_ellipseAxes->setChecked(false);
    m_renormalise->setChecked(false);
    Edit(3)->setText(QStringLiteral("5080"));
    Edit(4)->setText(FixedText(1.5, 15, 4));  // "1.5000"
}

// Takes the values as arguments and does not read the state, so the Cell Parameters dialog can
// hand over what it has just computed.
void TControlsDlg::WriteEwald(double ewaldR, double ewaldRS) {
    Edit(1)->setText(GeneralText(ewaldR));
    Edit(2)->setText(GeneralText(ewaldRS));
}

// The text goes in as given, without conversion; a text that is not a number is noticed only on
// OK. The same holds for the mean index below.
void TControlsDlg::WriteLambda(const QString& text) { Edit(3)->setText(text); }

void TControlsDlg::WriteMeanIndex(const QString& text) { Edit(4)->setText(text); }

}  // namespace girovan
