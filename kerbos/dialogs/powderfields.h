// The groups of fields the powder dialogs share: the pattern-wide fields (range, step, zero
// error, K-alpha2, background with its "Background..." dialog) of the single- and multi-phase
// dialogs, and the phase-wide fields (title, scale, peak shape, "Param", U V W) of the
// single-phase dialog and a phase's own dialog.
//
// Object names: "startEdit", "endEdit", "stepEdit", "zeroEdit", "ka2Check", "backgroundCheck",
// "backgroundButton"; "titleEdit", "scaleEdit", "stickRadio", "gaussianRadio", "lorentzianRadio",
// "pvoigtRadio", "pearsonRadio" (shape functions 0 to 4), "paramEdit", "uEdit", "vEdit", "wEdit".
#ifndef KERBOS_DIALOGS_POWDERFIELDS_H
#define KERBOS_DIALOGS_POWDERFIELDS_H

#include <QGroupBox>
#include <QLineEdit>
#include <QString>

#include <array>

#include "kerbos/dialogs/powdervalues.h"

class QButtonGroup;
class QCheckBox;
class QPushButton;

namespace kerbos::dialogs {

// A field of one number. It shows the shortest text that reads back as the value, and gives
// the value itself back while that text is unchanged.
class NumberEdit : public QLineEdit {
public:
    NumberEdit(const char* objectName, QWidget* parent);
    void setValue(double value);
    // False when the text is no finite number (in the C locale or the user's).
    bool value(double& out) const;

private:
    double m_Value = 0.0;
    QString m_Shown;
};

// Reads a field into `out`; on failure sets `error` to "Please enter a number for <label>".
bool ReadNumber(const NumberEdit* edit, const char* label, double& out, QString& error);

class PatternFields : public QGroupBox {
public:
    explicit PatternFields(QWidget* parent);
    void load(const PatternValues& values);
    // The fields as values; false with a message when a field is no number.
    bool read(PatternValues& values, QString& error) const;
    // The coefficients the background dialog last took over.
    const std::array<double, 6>& background() const { return m_Background; }

private:
    void editBackground();

    NumberEdit* m_Start = nullptr;
    NumberEdit* m_End = nullptr;
    NumberEdit* m_Step = nullptr;
    NumberEdit* m_Zero = nullptr;
    QCheckBox* m_Ka2 = nullptr;
    QCheckBox* m_UseBackground = nullptr;
    std::array<double, 6> m_Background{};
};

class PhaseFields : public QGroupBox {
public:
    explicit PhaseFields(QWidget* parent);
    void load(const PhaseValues& values);
    bool read(PhaseValues& values, QString& error) const;
    int shape() const;

private:
    void updateParamEnabled();

    QLineEdit* m_Title = nullptr;
    NumberEdit* m_Scale = nullptr;
    QButtonGroup* m_Shapes = nullptr;
    NumberEdit* m_Param = nullptr;
    NumberEdit* m_U = nullptr;
    NumberEdit* m_V = nullptr;
    NumberEdit* m_W = nullptr;
    // The parameter a disabled "Param" keeps (it belongs to another shape).
    double m_LoadedParam = 0.5;
};

// The caption of the powder dialogs' messages.
inline constexpr char kPowderMessageCaption[] = "Kerbos";
void PowderWarning(QWidget* parent, const QString& text);

}  // namespace kerbos::dialogs

#endif
