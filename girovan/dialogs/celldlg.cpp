/*
 * Edits the six unit cell parameters as text, with the crystal component as their source and
 * destination. Opening fetches the cell into the description and from there into the fields, and
 * derives the two Ewald parameters from it. OK goes the other way, from fields to description to
 * component, and then rebuilds the Summary. Fields, labels and parameters share one numbering from
 * 1 to 6, which `CellField` and `Edit` translate.
 */
#include "girovan/dialogs/celldlg.h"

#include "girovan/description/sync.h"
#include "girovan/dialogs/controller.h"
#include "girovan/dialogs/fieldconv.h"
#include "girovan/dialogs/handlers.h"
#include "platform/ui/fonts.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace girovan {
namespace {

// Used both as the labels on screen and as the field names handed to `FieldToDouble`.
const QString kLabels[6] = {QStringLiteral("a (angs)"), QStringLiteral("b (angs)"), QStringLiteral("c (angs)"),
                            QStringLiteral("Alpha"),    QStringLiteral("Beta"),     QStringLiteral("Gamma")};

// Cell parameter n (1..6: a, b, c, alpha, beta, gamma) of a description.
template <typename Cryst>
auto& CellField(Cryst& cryst, int n) {
    // A template so that one switch serves reading and writing: a const description yields a const
    // reference, a mutable one can be assigned through. Numbers outside 1..5 fall through to
    // gamma, so callers must keep to 1..6.
    switch (n) {
        case 1: return cryst.CellA;
        case 2: return cryst.CellB;
        case 3: return cryst.CellC;
        case 4: return cryst.CellAlpha;
        case 5: return cryst.CellBeta;
        default: return cryst.CellGamma;
    }
}

}  // namespace

TOKHelpRightDlg::TOKHelpRightDlg(DialogHost& host, TControlsDlg& controls, QWidget* parent)
    : TOKRightDlg(parent), m_host(host), m_controls(controls) {
    setObjectName(QStringLiteral("OKHelpRightDlg"));
    setWindowTitle(QStringLiteral("Cell Parameters"));
    for (int n = 1; n <= 6; ++n) {
        auto* label = new QLabel(kLabels[n - 1], Bevel());
        label->setObjectName(QStringLiteral("Label%1").arg(n));
        auto* edit = new QLineEdit(Bevel());
        edit->setObjectName(QStringLiteral("Edit%1").arg(n));
        label->setBuddy(edit);
        m_edits[n - 1] = edit;
        Fields()->addWidget(label, n - 1, 0);
        Fields()->addWidget(edit, n - 1, 1);
    }
    // Goes through `Edit(n)`, so it must follow the loop that fills `m_edits`.
    WriteDefaultCell();
    m_helpBtn = AddButton(QStringLiteral("HelpBtn"), QStringLiteral("&Help"));
    connect(m_helpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
}

QLineEdit* TOKHelpRightDlg::Edit(int n) const {
    if (n < 1 || n > 6) throw std::out_of_range("TOKHelpRightDlg has no Edit" + std::to_string(n));
    return m_edits[n - 1];
}

void TOKHelpRightDlg::Open() {
    RunHandler(m_host, [this] {
        setFont(platform::ui::MapFont(QStringLiteral("FixedSys"), 9));
        // Shown before the component is asked for. If `Crystal()` throws, the dialog is already on
        // screen with its earlier texts.
        show();
        raise();
        activateWindow();
        ProgramState& state = m_host.State();
        TCryst& cryst = state.Cryst;
        FetchCell(m_host.Crystal(), cryst);
        WriteCellGeneral(cryst);
        state.EwaldR = std::sqrt(std::numbers::pi);
        // Needs the cell just fetched. A cell of 4, 4, 4 with right angles has volume 64, which
        // gives 4.
        state.EwaldRS = CubeRootOfVolume(CellVolumeOf(cryst));
        // The Controls dialog reads R and RS back from its own fields on OK, so without this it
        // could store the old values over the new ones.
        m_controls.WriteEwald(state.EwaldR, state.EwaldRS);
    });
}

void TOKHelpRightDlg::OKBtnClick() {
    RunHandler(m_host, [this] {
        TCryst& cryst = m_host.State().Cryst;
        for (int n = 1; n <= 6; ++n) CellField(cryst, n) = FieldToDouble(*Edit(n), kLabels[n - 1]);
        // The component gets the whole cell in one call, after all six fields have converted; a
        // bad field never leaves it with a partly new cell.
        CheckComponentCall(m_host.Crystal().SetCellParameters(cryst.CellA, cryst.CellB, cryst.CellC, cryst.CellAlpha,
                                                              cryst.CellBeta, cryst.CellGamma),
                           "SetCellParameters");
        m_host.ShowSummary();
        close();
    });
}

// Leaves the typed texts in the fields; the next `Open` overwrites them. The Ewald values set on
// opening stay.
void TOKHelpRightDlg::CancelBtnClick() { close(); }

void TOKHelpRightDlg::HelpBtnClick() {
    RunHandler(m_host, [this] { m_host.ShowHelpContext(kHelpContext); });
}

void TOKHelpRightDlg::WriteCellGeneral(const TCryst& cryst) {
    for (int n = 1; n <= 6; ++n) Edit(n)->setText(GeneralText(CellField(cryst, n)));
}

// The same fields with a fixed number of decimals: an edge of 4 with `decimals` 2 reads "4.00".
void TOKHelpRightDlg::WriteCellFixed(const TCryst& cryst, int decimals) {
    for (int n = 1; n <= 6; ++n) Edit(n)->setText(FixedText(CellField(cryst, n), 15, decimals));
}

// Changes the texts alone; the description and the component keep their cell.
void TOKHelpRightDlg::WriteDefaultCell() {
    const char* texts[6] = {"4", "4", "4", "90", "90", "90"};
    for (int n = 1; n <= 6; ++n) Edit(n)->setText(QString::fromLatin1(texts[n - 1]));
}

}  // namespace girovan
