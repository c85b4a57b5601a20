/*
 * Collects three numbers for a scan and applies them to one atom's polarisability tensor. The
 * constructor adds label and edit pairs to the base dialog's grid, and Preset may replace their
 * texts. Nothing is parsed until OK, which writes the shared settings, changes the program state,
 * exchanges it with the crystal and closes. Settings and host are held by reference and must
 * outlive the dialog.
 */
#include "girovan/dialogs/scandlg.h"

#include "girovan/description/sync.h"
#include "girovan/dialogs/dialogs.h"
#include "girovan/dialogs/fieldconv.h"
#include "girovan/dialogs/handlers.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace girovan {
namespace {

// Serve both as captions and as the field names passed to the conversions, so changing one changes
// both.
const QString kLabels[3] = {QStringLiteral("Number of steps"), QStringLiteral("Starting Value of Alpha"),
                            QStringLiteral("Increment")};

}  // namespace

TScanDlg::TScanDlg(DialogHost& host, ScanSettings& settings, QWidget* parent)
    : TOKRightDlg(parent), m_host(host), m_settings(settings) {
    setObjectName(QStringLiteral("ScanDlg"));
    setWindowTitle(QStringLiteral("Scanning Paramaters"));
    const char* designTexts[3] = {"0", "0.1", "0.1"};
    for (int n = 1; n <= 3; ++n) {
        auto* label = new QLabel(kLabels[n - 1], Bevel());
        label->setObjectName(QStringLiteral("Label%1").arg(n));
        auto* edit = new QLineEdit(QString::fromLatin1(designTexts[n - 1]), Bevel());
        edit->setObjectName(QStringLiteral("Edit%1").arg(n));
        label->setBuddy(edit);
        m_edits[n - 1] = edit;
        Fields()->addWidget(label, n - 1, 0);
        Fields()->addWidget(edit, n - 1, 1);
    }
    m_helpBtn = AddButton(QStringLiteral("HelpBtn"), QStringLiteral("&Help"));
    connect(m_helpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
}

QLineEdit* TScanDlg::Edit(int n) const {
    // Fields are numbered from 1 like their object names, while the array starts at 0: Edit(3) is
    // m_edits[2].
    if (n < 1 || n > 3) throw std::out_of_range("TScanDlg has no Edit" + std::to_string(n));
    return m_edits[n - 1];
}

void TScanDlg::Preset(const QString& steps, const QString& start, const QString& increment) {
    Edit(1)->setText(steps);
    Edit(2)->setText(start);
    Edit(3)->setText(increment);
}

void TScanDlg::OKBtnClick() {
    RunHandler(m_host, [this] {
        // std::round takes halves away from zero, so 2.5 becomes 3 steps.
        const double steps = std::round(FieldToDouble(*Edit(1), kLabels[0]));
        // Checked before the cast, because converting a double outside the range of int is
        // undefined behaviour.
        if (steps < std::numeric_limits<int>::min() || steps > std::numeric_limits<int>::max())
            throw std::runtime_error(QStringLiteral("'%1' is not a valid integer value for \"%2\"")
                                         .arg(Edit(1)->text(), kLabels[0])
                                         .toStdString());
        m_settings.ScanSteps = static_cast<int>(steps);
        // Each value is stored as soon as it is read, so an exception here leaves the new
        // ScanSteps in place.
        m_settings.ScanStartAlpha = FieldToDouble(*Edit(2), kLabels[1]);
        m_settings.ScanIncrement = FieldToDouble(*Edit(3), kLabels[2]);

        m_settings.AtomMarked = true;
        m_host.EnableScanCommand();

        ProgramState& state = m_host.State();
        // The marked atom is only read here; the caller must have set it before OK.
        const int atom = m_settings.MarkedAtom;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) state.Cryst.AsymPolar[i][j][atom] = i == j ? m_settings.ScanStartAlpha : 0.0;

        IVexaCrystal& crystal = m_host.Crystal();
        PushToCrystal(crystal, state);
        PullFromCrystal(crystal, state);
        m_host.ShowSummary();
        // Comes last, so an exception in an earlier step skips it.
        accept();
    });
}

void TScanDlg::CancelBtnClick() { reject(); }

void TScanDlg::HelpBtnClick() {
    RunHandler(m_host, [this] { m_host.ShowHelpContext(kHelpContext); });
}

}  // namespace girovan
