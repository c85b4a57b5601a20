#include "girovan/shell/calcprogress.h"

#include "girovan/optics/runcost.h"
#include "girovan/shell/calcsettings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QProgressDialog>

#include <cmath>

namespace girovan {

namespace {

constexpr int kSteps = 1000;

}  // namespace

CalculationProgress::CalculationProgress(QWidget* parent, const QString& title, double thresholdSeconds)
    : m_parent(parent), m_title(title), m_threshold(thresholdSeconds) {
    m_control.Cancel = &m_cancel;
    m_control.MemoryLimit = ReadMemoryLimitSetting();
    m_control.Threads = ReadThreadsSetting();
    m_control.OnEstimate = [this](const RunCost& cost) { Estimated(cost); };
    m_control.OnProgress = [this](const CalcProgress& progress) { Progressed(progress); };
}

CalculationProgress::~CalculationProgress() {
    delete m_dialog.data();
    if (m_arrowCursor) QApplication::restoreOverrideCursor();
}

void CalculationProgress::Estimated(const RunCost& cost) {
    if (!(cost.TotalSeconds() >= m_threshold)) return;
    // "The unit cell holds N atoms:" on a line of its own keeps the dialog narrow.
    m_estimate = QString::fromStdString(DescribeRunCost(cost));
    if (const qsizetype colon = m_estimate.indexOf(QStringLiteral(": ")); colon > 0)
        m_estimate = m_estimate.left(colon + 1) + QLatin1Char('\n') + m_estimate.mid(colon + 2);
    auto* dialog = new QProgressDialog(m_estimate, QStringLiteral("Cancel"), 0, kSteps, m_parent);
    dialog->setObjectName(QStringLiteral("CalculationProgress"));
    dialog->setWindowTitle(m_title);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [this] { m_cancel = true; });
    m_dialog = dialog;
    // The hourglass of the command stays over the main window; the dialog's Cancel button
    // takes the ordinary pointer.
    QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    m_arrowCursor = true;
    dialog->setValue(0);
    dialog->show();
    QCoreApplication::processEvents();
}

void CalculationProgress::Progressed(const CalcProgress& progress) {
    if (!m_dialog) return;
    const QString label = m_estimate + QLatin1Char('\n') + QString::fromUtf8(StageName(progress.Stage));
    if (m_dialog->labelText() != label) m_dialog->setLabelText(label);
    m_dialog->setValue(static_cast<int>(std::lround(progress.Fraction * kSteps)));
    // setValue lets events through only when the value moved; Cancel must be heard in any case.
    QCoreApplication::processEvents();
}

}  // namespace girovan
