#include "girovan/dialogs/enteratdlg.h"

#include "girovan/description/atomtype.h"
#include "girovan/description/sync.h"
#include "girovan/dialogs/atomdlg.h"
#include "girovan/dialogs/fieldconv.h"
#include "girovan/dialogs/handlers.h"
#include "platform/com/bstr.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <stdexcept>

namespace girovan {
namespace {

const QString kLabels[TEditAtomsDlg::kFieldCount] = {QStringLiteral("Atom Label"), QStringLiteral("x"),
                                                     QStringLiteral("y"),          QStringLiteral("z"),
                                                     QStringLiteral("Alpha11"),    QStringLiteral("Alpha22"),
                                                     QStringLiteral("Alpha33"),    QStringLiteral("Alpha23"),
                                                     QStringLiteral("Alpha13"),    QStringLiteral("Alpha12"),
                                                     QStringLiteral("Type")};

// The stored tensor components in the order of Edit5..Edit10.
constexpr int kComponents[6][2] = {{1, 1}, {2, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}};

constexpr std::size_t kLabelLength = 4;

void RestoreCountsFromComponent(IVexaCrystal& crystal, ProgramState& state) {
    LONG nAsym = 0;
    LONG nUnitCell = 0;
    CheckComponentCall(crystal.GetNAsymmUnit(&nAsym), "GetNAsymmUnit");
    CheckComponentCall(crystal.GetNUnitCell(&nUnitCell), "GetNUnitCell");
    state.Cryst.NAsym = nAsym;
    state.Cryst.NUnitCell = nUnitCell;
    state.SizeArrays();
}

// The element type the component takes for the typed label: the component decides whether the
// text names an element type, and a label of the grid's kind ("O2", "Fe1") is offered as the type
// it stands for, as CIF import reads it. The accepted type's atom is left in the component at
// (x, y, z), its index in `probe`; empty, and `probe` -1, when the component takes none.
std::string ProbeAtomType(IVexaCrystal& crystal, const QString& typed, double x, double y, double z, LONG& probe) {
    probe = -1;
    for (const std::string& type : AtomTypeCandidates(CutToField(typed, kLabelLength))) {
        CheckComponentCall(crystal.AddAsymmUnitAtom2(platform::com::Bstr(type).Get(), x, y, z, 1.0, &probe),
                           "AddAsymmUnitAtom2");
        if (probe >= 0) return type;
    }
    return {};
}

}  // namespace

TEditAtomsDlg::TEditAtomsDlg(DialogHost& host, QWidget* parent) : TOKRightDlg(parent), m_host(host) {
    setObjectName(QStringLiteral("EditAtomsDlg"));
    setWindowTitle(QStringLiteral("Enter Atoms"));
    for (int n = 1; n <= kFieldCount; ++n) {
        auto* edit = new QLineEdit(Bevel());
        edit->setObjectName(QStringLiteral("Edit%1").arg(n));
        m_edits[n - 1] = edit;
        if (n == kFieldCount) {
            edit->hide();
            continue;
        }
        auto* label = new QLabel(kLabels[n - 1], Bevel());
        label->setObjectName(QStringLiteral("Label%1").arg(n));
        label->setBuddy(edit);
        // The label on its own row, then x y z, then the diagonal and the off-diagonal
        // components, three to a row.
        const int row = n == 1 ? 0 : 1 + (n - 2) / 3;
        const int column = n == 1 ? 0 : (n - 2) % 3;
        Fields()->addWidget(label, 2 * row, column);
        Fields()->addWidget(edit, 2 * row + 1, column);
    }
    CancelBtn()->setText(QStringLiteral("Replace"));
    m_helpBtn = AddButton(QStringLiteral("HelpBtn"), QStringLiteral("&Help"));
    m_copyDownBtn = AddButton(QStringLiteral("CopyDownBtn"), QStringLiteral("Copy Down"));
    m_cancel = AddButton(QStringLiteral("Cancel"), QStringLiteral("Cancel"));
    connect(m_helpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    connect(m_copyDownBtn, &QPushButton::clicked, this, [this] { CopyDownBtnClick(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
}

QLineEdit* TEditAtomsDlg::Edit(int n) const {
    if (n < 1 || n > kFieldCount) throw std::out_of_range("TEditAtomsDlg has no Edit" + std::to_string(n));
    return m_edits[n - 1];
}

void TEditAtomsDlg::StoreNumbers(TCryst& cryst, int n) {
    for (int k = 1; k <= 3; ++k) cryst.AsymPos[k][n] = FieldToDouble(*Edit(1 + k), kLabels[k]);
    for (int c = 0; c < 6; ++c)
        cryst.AsymPolar[kComponents[c][0]][kComponents[c][1]][n] = FieldToDouble(*Edit(5 + c), kLabels[4 + c]);
}

void TEditAtomsDlg::OKBtnClick() {
    RunHandler(m_host, [this] {
        ProgramState& state = m_host.State();
        TCryst& cryst = state.Cryst;
        IVexaCrystal& crystal = m_host.Crystal();

        LONG nAsym = 0;
        LONG nUnitCell = 0;
        CheckComponentCall(crystal.GetNAsymmUnit(&nAsym), "GetNAsymmUnit");
        CheckComponentCall(crystal.GetNUnitCell(&nUnitCell), "GetNUnitCell");
        cryst.NAsym = nAsym + 1;
        cryst.NUnitCell = nUnitCell + 1;
        state.SizeArrays();
        const int n = cryst.NAsym;
        // The description keeps the type: the component numbers its own labels.
        LONG probe = -1;
        const std::string accepted = ProbeAtomType(crystal, Edit(1)->text(), cryst.AsymPos[1][n], cryst.AsymPos[2][n],
                                                   cryst.AsymPos[3][n], probe);
        if (accepted.empty()) {
            ShowNotice(this, QString::fromLatin1(kUnrecognisedAtomLabel));
            RestoreCountsFromComponent(crystal, state);
            return;
        }

        try {
            cryst.AsymLabels[n] = accepted;
            // A new atom fills its site: at occupancy 0 it would drop out of the density and
            // an exported CIF would say that the site is empty.
            cryst.AsymPos[4][n] = 1.0;
            StoreNumbers(cryst, n);
        } catch (...) {
            // The probe atom must not stay behind, or the next try would add two atoms.
            VARIANT_BOOL ignored = VARIANT_FALSE;
            crystal.DeleteAsymmUnitAtom(probe, &ignored);
            RestoreCountsFromComponent(crystal, state);
            throw;
        }

        cryst.CurAsymAtom = n;
        if (m_atomList != nullptr) {
            m_atomList->setEnabled(true);
            m_atomList->FillRows(TAtomListDlg::Labels::FromComponent);
        }
        PushToCrystal(crystal, state);
        PullFromCrystal(crystal, state);
        accept();
    });
}

void TEditAtomsDlg::CancelBtnClick() {
    RunHandler(m_host, [this] {
        TCryst& cryst = m_host.State().Cryst;
        IVexaCrystal& crystal = m_host.Crystal();
        const int n = cryst.CurAsymAtom;
        // The same test as Add's, so that the push after the editor cannot lose the atom to a
        // label the component does not know. The probe atom goes at once: the push rebuilds the
        // component from the description.
        LONG probe = -1;
        const std::string accepted = ProbeAtomType(crystal, Edit(1)->text(), 0.0, 0.0, 0.0, probe);
        if (accepted.empty()) {
            ShowNotice(this, QString::fromLatin1(kUnrecognisedAtomLabel));
            return;
        }
        VARIANT_BOOL deleted = VARIANT_FALSE;
        CheckComponentCall(crystal.DeleteAsymmUnitAtom(probe, &deleted), "DeleteAsymmUnitAtom");
        cryst.AsymLabels[n] = accepted;
        StoreNumbers(cryst, n);
        if (m_atomList != nullptr) m_atomList->FillRows(TAtomListDlg::Labels::FromDescription);
        accept();
        if (m_atomList != nullptr) m_atomList->setEnabled(true);
    });
}

void TEditAtomsDlg::CopyDownBtnClick() {
    RunHandler(m_host, [this] {
        TCryst& cryst = m_host.State().Cryst;
        const double p = FieldToDouble(*Edit(5), kLabels[4]);
        const int current = cryst.CurCellAtom;
        for (int i = 1; i <= 3; ++i) cryst.CellPolar[i][i][current] = p;
        const QString text = NumberText(p, 15, 4);
        for (int n = 5; n <= 7; ++n) Edit(n)->setText(text);
        const std::string label = cryst.CellLabels[current].str();
        for (int k = 1; k <= cryst.NUnitCell; ++k)
            if (cryst.CellLabels[k] == label)
                for (int i = 1; i <= 3; ++i) cryst.CellPolar[i][i][k] = p;
    });
}

void TEditAtomsDlg::CancelClick() { reject(); }

void TEditAtomsDlg::HelpBtnClick() {
    RunHandler(m_host, [this] { m_host.ShowHelpContext(kHelpContext); });
}

void TEditAtomsDlg::PrepareAdd() {
    OKBtn()->show();
    ReplaceBtn()->hide();
    const char* texts[10] = {"Si", "0", "0", "0", "1", "1", "1", "0", "0", "0"};
    for (int n = 1; n <= 10; ++n) Edit(n)->setText(QString::fromLatin1(texts[n - 1]));
    setWindowTitle(QStringLiteral("Add Atoms"));
}

void TEditAtomsDlg::PrepareEdit(const TCryst& cryst, int atom) {
    OKBtn()->hide();
    ReplaceBtn()->show();
    if (atom >= 0 && atom <= cryst.NAsym) {
        Edit(1)->setText(ToQString(cryst.AsymLabels[atom]));
        Edit(11)->setText(ToQString(cryst.AsymTypes[atom]));
        for (int k = 1; k <= 3; ++k) Edit(1 + k)->setText(FixedText(cryst.AsymPos[k][atom], 15, 5));
        for (int c = 0; c < 6; ++c)
            Edit(5 + c)->setText(FixedText(cryst.AsymPolar[kComponents[c][0]][kComponents[c][1]][atom], 15, 5));
    }
    setWindowTitle(QStringLiteral("Edit Atoms"));
}

}  // namespace girovan
