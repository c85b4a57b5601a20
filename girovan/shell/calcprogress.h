// The progress dialog of a long Go or Scan: a RunControl for the engine that refuses what does
// not fit the memory limit of the settings (calcsettings.h), shows a modal QProgressDialog with
// the run's estimate, its stage and a Cancel button when the run is expected to take longer
// than a threshold, and keeps the window responsive while the calculation runs on the
// user-interface thread.
//
// Conventions:
//  - The dialog appears when the engine announces the cost (RunControl::OnEstimate), before
//    any matrix is allocated, and closes with this object. Its range is 0 .. 1000 (tenths of a
//    per cent); its label is the estimate ("The unit cell holds 2000 atoms: the calculation
//    needs ...") and, on a second line, the stage ("Lattice sums", "Inversion",
//    "Optical tensors").
//  - Progress reports (from the engine, on this thread) update the dialog and let the event
//    loop run, so that Cancel can be clicked; Cancel sets the run's cancel flag, and the engine
//    then stops and throws CalculationCancelled.
#ifndef GIROVAN_SHELL_CALCPROGRESS_H
#define GIROVAN_SHELL_CALCPROGRESS_H

#include "girovan/optics/runcontrol.h"

#include <QPointer>
#include <QString>

#include <atomic>

class QProgressDialog;
class QWidget;

namespace girovan {

struct RunCost;

class CalculationProgress {
public:
    // `title` is the dialog's caption ("Go", "Scan"); runs estimated at `thresholdSeconds` or
    // more show the dialog.
    CalculationProgress(QWidget* parent, const QString& title, double thresholdSeconds);
    ~CalculationProgress();
    CalculationProgress(const CalculationProgress&) = delete;
    CalculationProgress& operator=(const CalculationProgress&) = delete;

    const RunControl& Control() const { return m_control; }
    bool Cancelled() const { return m_cancel.load(); }

private:
    void Estimated(const RunCost& cost);
    void Progressed(const CalcProgress& progress);

    QWidget* m_parent;
    QString m_title;
    double m_threshold;
    QString m_estimate;
    QPointer<QProgressDialog> m_dialog;
    bool m_arrowCursor = false;
    std::atomic<bool> m_cancel{false};
    RunControl m_control;
};

}  // namespace girovan

#endif
