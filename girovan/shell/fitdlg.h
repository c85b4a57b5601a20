// Calculate > Fit Polarisabilities: the dialog for the measured principal indices (no and ne
// of a uniaxial crystal, or NX, NY and NZ) and the grouping of the fit, and the words the main
// window shows about a finished fit.
#ifndef GIROVAN_SHELL_FITDLG_H
#define GIROVAN_SHELL_FITDLG_H

#include "girovan/optics/fit.h"

#include <QString>

#include <optional>

class QWidget;

namespace girovan {

// Shows the modal dialog, filled from `last`; the request entered, or nothing when the user
// cancelled. Every field must hold a positive number before OK is taken.
std::optional<FitRequest> AskFitRequest(QWidget* parent, const FitRequest& last);

// The fitted values with their uncertainties, the indices and rotatory power at the fit and
// whether the solution is unique, for a message box.
QString DescribeFit(const FitResult& fit, const ProgramState& state);

}  // namespace girovan

#endif
