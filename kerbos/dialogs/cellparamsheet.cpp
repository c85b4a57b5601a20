#include "kerbos/dialogs/cellparamsheet.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "kerbos/core/symmetry.h"
#include "kerbos/structure/crystal.h"

namespace kerbos::dialogs {

namespace {

constexpr const char* kFieldNames[6] = {"aEdit", "bEdit", "cEdit", "alphaEdit", "betaEdit", "gammaEdit"};
constexpr const char* kFieldLabels[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
constexpr const char* kHelpTopic = "htm/cellparameters.htm";
constexpr int kMaxMaskIndex = 5;

CCellParams DirectParams(const CCell& cell) {
    CCellParams params;
    int mask[6];
    cell.GetCellMask(mask);
    double p[6];
    cell.GetCell(p, 0);
    // Free first, so that the stored values are taken as they are; then the mask.
    params.SetCellParams(p[0], p[1], p[2], p[3], p[4], p[5]);
    params.SetCellMask(mask);
    return params;
}

CCellParams ReciprocalParams(const CCell& cell) {
    CCellParams params;
    double p[6];
    cell.GetRCell(p, 0);
    params.SetCellParams(p[0], p[1], p[2], p[3], p[4], p[5]);
    return params;
}

}  // namespace

CellParamsPage::CellParamsPage(PropertySheet* sheet, const CCellParams& params, bool editable)
    : PropertyPage(sheet, QString::fromLatin1(kHelpTopic)), m_Params(params), m_Editable(editable) {
    auto* form = new QFormLayout;
    for (int i = 0; i < 6; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(kFieldNames[i]));
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 14);
        edit->setEnabled(m_Editable);
        connect(edit, &QLineEdit::textEdited, this, [this] { markChanged(); });
        form->addRow(QString::fromLatin1(kFieldLabels[i]), edit);
        m_Fields[static_cast<std::size_t>(i)] = edit;
    }
    m_Volume = new QLineEdit(this);
    m_Volume->setObjectName(QStringLiteral("volumeEdit"));
    m_Volume->setReadOnly(true);
    form->addRow(QStringLiteral("volume"), m_Volume);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
}

void CellParamsPage::enter() {
    static constexpr const char* kEquals[6] = {"= a", "= b", "= c", "= alpha", "= beta", "= gamma"};
    double p[6];
    m_Params.GetCellParams(p[0], p[1], p[2], p[3], p[4], p[5]);
    int mask[6];
    m_Params.GetCellMask(mask);
    for (int i = 0; i < 6; ++i) {
        QLineEdit* edit = m_Fields[static_cast<std::size_t>(i)];
        const int m = mask[i];
        if (m == -1) {
            const double value = i >= 3 ? RadianToDegree(p[i]) : p[i];
            edit->setText(QString::asprintf("%.5g", value));
            edit->setEnabled(m_Editable);
        } else if (m >= 0 && m <= kMaxMaskIndex) {
            edit->setText(QString::fromLatin1(kEquals[m]));
            edit->setEnabled(false);
        } else {
            edit->setText(QString::asprintf("%-8i", m));
            edit->setEnabled(false);
        }
    }
    m_Volume->setText(QString::asprintf("%.5g", m_Params.CellVolume()));
}

bool CellParamsPage::leave() {
    double p[6];
    m_Params.GetCellParams(p[0], p[1], p[2], p[3], p[4], p[5]);
    int mask[6];
    m_Params.GetCellMask(mask);
    for (int i = 0; i < 6; ++i) {
        QLineEdit* edit = m_Fields[static_cast<std::size_t>(i)];
        if (mask[i] != -1 || !edit->isEnabled()) continue;
        bool ok = false;
        const double value = edit->text().trimmed().toDouble(&ok);
        if (!ok) continue;  // an unreadable field keeps the stored value
        p[i] = i >= 3 ? DegreeToRadian(value) : value;
    }
    // An invalid cell is not stored: the previous values come back when the page is shown.
    m_Params.SetCellParams(p[0], p[1], p[2], p[3], p[4], p[5]);
    if (m_Other != nullptr) m_Params.RecipCell(*m_Other);
    return true;
}

CellParamSheet::CellParamSheet(const CCell& cell, CCrystal* crystal, QWidget* parent)
    : PropertySheet(QStringLiteral("Cell Parameters"), parent), m_Working(cell), m_Crystal(crystal) {
    setObjectName(QStringLiteral("CellParameters"));
    m_Real = new CellParamsPage(this, DirectParams(m_Working), true);
    m_Real->setObjectName(QStringLiteral("realSpacePage"));
    m_Reciprocal = new CellParamsPage(this, ReciprocalParams(m_Working), false);
    m_Reciprocal->setObjectName(QStringLiteral("reciprocalSpacePage"));
    m_Real->setOther(&m_Reciprocal->params());
    m_Reciprocal->setOther(&m_Real->params());
    addPage(m_Real, QStringLiteral("Real Space"));
    addPage(m_Reciprocal, QStringLiteral("Reciprocal Space"));
}

// The Real Space page's values go into the working cell whichever page is in front: the
// reciprocal page only follows them, and a real-space edit read back when its page was left
// would otherwise be lost by OK or Apply on the reciprocal page.
void CellParamSheet::takeRealSpace() {
    double p[6];
    m_Real->params().GetCellParams(p[0], p[1], p[2], p[3], p[4], p[5]);
    m_Working.SetCell(p, 0);
}

void CellParamSheet::applied() {
    takeRealSpace();
    if (m_Crystal == nullptr) return;
    // Through the crystal's setter: the cell bit is set and the crystal maintained, so the host
    // sees the change at once.
    double p[6];
    m_Working.GetCell(p, 0);
    m_Crystal->SetCell(p, 0);
}

long RunCellParamSheet(CCell& working, CCrystal* crystal, QWidget* parent) {
    CellParamSheet sheet(working, crystal, parent);
    if (sheet.exec() != QDialog::Accepted) return kDialogCancel;
    working = sheet.cell();
    return kDialogOk;
}

}  // namespace kerbos::dialogs
