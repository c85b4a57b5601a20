/*
 * Asks for measured refractive indices and a fit grouping in a modal dialog, and puts the result
 * of a fit into words. AskFitRequest fills its form from the last request, and two lambdas keep it
 * consistent: one switches between two and three index fields, the other enables OK only while the
 * fields in use hold valid numbers. The code after exec() depends on that second check, since it
 * reads the fields again without testing them. DescribeFit shares no state with the dialog and
 * only formats what it is given.
 */
#include "girovan/shell/fitdlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace girovan {

namespace {

// A field's number, written with a point or in the user's locale.
std::optional<double> NumberOf(const QLineEdit& field) {
    bool ok = false;
    // The form with a point is tried first, so "1.234" means the same in every locale; "1,52"
    // fails here and is then read as 1.52 where the comma is the decimal sign.
    double value = field.text().trimmed().toDouble(&ok);
    if (!ok) value = QLocale().toDouble(field.text().trimmed(), &ok);
    if (!ok || !std::isfinite(value) || !(value > 0.0)) return std::nullopt;
    return value;
}

// A value that is not positive stands for "not measured" and leaves the field blank. Other numbers
// are written with a point, which NumberOf reads back in any locale.
QString Number(double value) { return value > 0.0 ? QString::number(value, 'g', 10) : QString(); }

}  // namespace

std::optional<FitRequest> AskFitRequest(QWidget* parent, const FitRequest& last) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("FitDialog"));
    dialog.setWindowTitle(QStringLiteral("Fit Polarisabilities"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Measured principal refractive indices"), &dialog));

    auto* uniaxial = new QRadioButton(QStringLiteral("Uniaxial: no and ne"), &dialog);
    uniaxial->setObjectName(QStringLiteral("Uniaxial"));
    auto* three = new QRadioButton(QStringLiteral("Three indices: NX, NY and NZ"), &dialog);
    three->setObjectName(QStringLiteral("ThreeIndices"));
    layout->addWidget(uniaxial);
    layout->addWidget(three);

    auto* form = new QFormLayout;
    std::array<QLineEdit*, 3> fields{};
    std::array<QLabel*, 3> labels{};
    for (std::size_t k = 0; k < 3; ++k) {
        fields[k] = new QLineEdit(&dialog);
        fields[k]->setObjectName(QStringLiteral("Index%1").arg(k + 1));
        labels[k] = new QLabel(&dialog);
        form->addRow(labels[k], fields[k]);
    }
    auto* by = new QComboBox(&dialog);
    by->setObjectName(QStringLiteral("FitBy"));
    by->addItems({QStringLiteral("One polarisability per element"), QStringLiteral("One polarisability per label")});
    form->addRow(QStringLiteral("Fit"), by);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // Both lambdas capture this function's locals by reference; that holds because the dialog
    // lives on the stack and exec() returns before they go out of scope.
    const auto relabel = [&] {
        const bool twoIndices = uniaxial->isChecked();
        labels[0]->setText(twoIndices ? QStringLiteral("no") : QStringLiteral("NX"));
        labels[1]->setText(twoIndices ? QStringLiteral("ne") : QStringLiteral("NY"));
        labels[2]->setText(QStringLiteral("NZ"));
        labels[2]->setVisible(!twoIndices);
        fields[2]->setVisible(!twoIndices);
    };
    // Listening to one button is enough: radio buttons with the same parent exclude each other, so
    // choosing the three indices also toggles this one off.
    QObject::connect(uniaxial, &QRadioButton::toggled, &dialog, relabel);
    const MeasuredIndices& m = last.Measured;
    // Without a stored first principal index the dialog starts in the uniaxial mode, even if
    // Uniaxial is not set.
    const bool startUniaxial = m.Uniaxial || m.Principal[0] <= 0.0;
    (startUniaxial ? uniaxial : three)->setChecked(true);
    if (startUniaxial) {
        fields[0]->setText(Number(m.Ordinary));
        fields[1]->setText(Number(m.Extraordinary));
    } else {
        for (std::size_t k = 0; k < 3; ++k) fields[k]->setText(Number(m.Principal[k]));
    }
    by->setCurrentIndex(last.Grouping == FitGrouping::Label ? 1 : 0);
    // Needed when the dialog starts with three indices: the uniaxial button was never checked
    // then, so its toggled signal has not fired and the labels would still be blank.
    relabel();

    // OK takes the fields only when the indices needed are positive numbers.
    auto* ok = buttons->button(QDialogButtonBox::Ok);
    const auto check = [&] {
        // The hidden third field is not tested in the uniaxial mode. Its text stays, so it is
        // there again when the user switches back.
        const std::size_t needed = uniaxial->isChecked() ? 2 : 3;
        bool good = true;
        for (std::size_t k = 0; k < needed; ++k) good = good && NumberOf(*fields[k]).has_value();
        ok->setEnabled(good);
    };
    for (QLineEdit* field : fields) QObject::connect(field, &QLineEdit::textChanged, &dialog, check);
    QObject::connect(uniaxial, &QRadioButton::toggled, &dialog, check);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    // The fields were filled before check was connected, so the first state of OK has to be set by
    // hand.
    check();

    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // Starting from the last request carries over the members that the dialog does not show.
    FitRequest request = last;
    request.Grouping = by->currentIndex() == 1 ? FitGrouping::Label : FitGrouping::Element;
    // Clearing the indices first keeps those of the other mode from surviving: after a switch to
    // uniaxial, the old NX, NY and NZ are gone.
    request.Measured = {};
    if (uniaxial->isChecked()) {
        request.Measured.Uniaxial = true;
        request.Measured.Ordinary = *NumberOf(*fields[0]);
        request.Measured.Extraordinary = *NumberOf(*fields[1]);
    } else {
        for (std::size_t k = 0; k < 3; ++k) request.Measured.Principal[k] = *NumberOf(*fields[k]);
    }
    return request;
}

// Builds the message from the fitted groups, the tensors at the fit and one of three verdicts on
// uniqueness. An uncertainty that is not finite is shown as "undetermined", and with optical
// rotation switched off the rotatory power is given as 0.0000, whatever the tensors hold.
QString DescribeFit(const FitResult& fit, const ProgramState& state) {
    QString text = QStringLiteral("Fitted polarisabilities (cubic Angstrom):\n");
    for (const FitGroup& g : fit.Groups)
        text += QStringLiteral("  %1  %2  +/- %3\n")
                    .arg(QString::fromStdString(g.Name), QString::number(g.Alpha, 'g', 8),
                         std::isfinite(g.Uncertainty) ? QString::number(g.Uncertainty, 'g', 2)
                                                      : QStringLiteral("undetermined"));
    const OpticalTensors& t = fit.Go.tensors;
    text += QStringLiteral("\nRefractive indices at the fit: %1  %2  %3\n")
                .arg(QString::number(t.NX, 'f', 6), QString::number(t.NY, 'f', 6), QString::number(t.NZ, 'f', 6));
    text += QStringLiteral("Rotatory power along [%1 %2 %3]: %4 degrees/mm\n\n")
                .arg(state.Cryst.DirU)
                .arg(state.Cryst.DirV)
                .arg(state.Cryst.DirW)
                .arg(QString::number(state.OptRotation ? t.RotatoryPower : 0.0, 'f', 4));
    // The order of the tests matters. With 3 groups and rank 2 the indices fix only 2 of the 3
    // values, and that is reported rather than a list of minima. The last branch is reached only
    // when the rank covers every group and the fit is still not unique.
    if (fit.Unique)
        text += QStringLiteral("The solution is unique in the searched range.");
    else if (fit.Rank < static_cast<int>(fit.Groups.size()))
        text += QStringLiteral("The solution is not unique: the measured indices fix only %1 of the %2 values.")
                    .arg(fit.Rank)
                    .arg(fit.Groups.size());
    else {
        text += QStringLiteral(
                    "The solution is not unique: the measured indices are reproduced at several distinct minima "
                    "(%1 found); the first is used:")
                    .arg(fit.Minima.size());
        for (std::size_t k = 0; k < fit.Minima.size(); ++k) {
            text += QStringLiteral("\n  %1").arg(k + 1);
            // Alphas is matched to Groups by position; the second bound stops at the shorter of
            // the two lists.
            for (std::size_t g = 0; g < fit.Groups.size() && g < fit.Minima[k].Alphas.size(); ++g)
                text += QStringLiteral("  %1 = %2")
                            .arg(QString::fromStdString(fit.Groups[g].Name),
                                 QString::number(fit.Minima[k].Alphas[g], 'g', 8));
        }
    }
    return text;
}

}  // namespace girovan
