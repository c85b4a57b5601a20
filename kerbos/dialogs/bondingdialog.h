// The "Bonding Properties" dialog: one slider for the bond tolerance of a structure model, the
// factor on the sum of two bonding radii within which two atoms count as bonded.
//
// Conventions:
//  - The slider runs from 52 to 157 and shows the tolerance times 100, rounded down; a position
//    p stands for the tolerance p x 0.01.
//  - The dialog never changes the model itself: "Apply" and OK go through setTolerance, which
//    applies a tolerance the way the model's owner does (with the owner's events).
//
// Widgets carry object names for tests and for the help text: "toleranceSlider", "okButton",
// "cancelButton", "applyButton", "helpButton".
#ifndef KERBOS_DIALOGS_BONDINGDIALOG_H
#define KERBOS_DIALOGS_BONDINGDIALOG_H

#include <QDialog>

#include <functional>

#include "kerbos/model/structuremodel.h"

class QSlider;

namespace kerbos::dialogs {

class BondingDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMinimumPosition = 52;
    static constexpr int kMaximumPosition = 157;

    BondingDialog(const CStructureModel& model, std::function<void(double)> setTolerance, QWidget* parent = nullptr);

    // The tolerance the slider stands for.
    double tolerance() const;

    // "Apply": the slider's tolerance is set at once.
    void apply();
    // OK: the slider's tolerance is set when it differs from the model's current one.
    void accept() override;

private:
    void showHelp();

    const CStructureModel& m_Model;
    std::function<void(double)> m_SetTolerance;
    QSlider* m_Slider = nullptr;
};

// Runs the dialog modally. Returns 1 for OK and 0 for Cancel; an "Apply" before Cancel stays.
long RunBondingDialog(const CStructureModel& model, const std::function<void(double)>& setTolerance, QWidget* parent);

}  // namespace kerbos::dialogs

#endif
