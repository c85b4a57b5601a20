// The background dialog of the powder dialogs ("Background"): the six coefficients c0..c5 of the
// polynomial B(2theta) = c0 + c1 2theta + ... + c5 2theta^5 (2theta in degrees) added to a
// pattern. The coefficients are taken over only on OK.
//
// Object names: "coefficient0Edit" ... "coefficient5Edit", "okButton", "cancelButton",
// "helpButton".
#ifndef KERBOS_DIALOGS_BACKGROUNDDIALOG_H
#define KERBOS_DIALOGS_BACKGROUNDDIALOG_H

#include <QDialog>

#include <array>

namespace kerbos::dialogs {

class NumberEdit;

class BackgroundDialog : public QDialog {
    Q_OBJECT

public:
    explicit BackgroundDialog(const std::array<double, 6>& coefficients, QWidget* parent = nullptr);

    // What OK took over.
    const std::array<double, 6>& coefficients() const { return m_Coefficients; }

    // OK: every field must be a number; a message names the first that is not.
    void accept() override;

private:
    std::array<double, 6> m_Coefficients;
    std::array<NumberEdit*, 6> m_Edits{};
};

// Runs the dialog modally; after OK the coefficients are in `coefficients`. 1 for OK, 0 for
// Cancel.
long RunBackgroundDialog(std::array<double, 6>& coefficients, QWidget* parent);

}  // namespace kerbos::dialogs

#endif
