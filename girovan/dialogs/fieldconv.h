// Numbers in the dialogs' edit fields.
//
// Fields are read with the desktop's locale (QLocale::system()): its decimal separator, and its
// digit grouping where the groups are well formed ("1,234.5" in English, "1.234,5" in German).
// A full stop is always accepted as the decimal point as well, so "0.1" is read as a tenth
// under any locale; a text that is a well-formed number both ways ("1.500" under German) is
// read with the full stop as the decimal point. Leading and trailing blanks are ignored.
// Infinities and NaN are not numbers here.
//
// A field that does not convert throws std::runtime_error naming the text and the field's
// label, e.g. 'abc' is not a valid floating point value for "b (angs)".
//
// Numbers written into fields use the formats of report.h with GuiNumberLocale().
#ifndef GIROVAN_DIALOGS_FIELDCONV_H
#define GIROVAN_DIALOGS_FIELDCONV_H

#include "girovan/description/report.h"

#include <QString>

class QLineEdit;

namespace girovan {

// The decimal and group separators of QLocale::system().
NumberLocale GuiNumberLocale();

double TextToDouble(const QString& text, const QString& fieldName);
int TextToInt(const QString& text, const QString& fieldName);

double FieldToDouble(const QLineEdit& field, const QString& fieldName);
int FieldToInt(const QLineEdit& field, const QString& fieldName);

// Report formats (report.h) in the desktop's locale, as field text.
QString FixedText(double value, int precision, int decimals);
QString NumberText(double value, int precision, int decimals);
QString GeneralText(double value, int precision = 15);

}  // namespace girovan

#endif
