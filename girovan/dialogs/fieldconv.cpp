/*
 * Converts between the text of edit fields and numbers. Reading tries one conversion under several
 * locales in turn, and an empty result becomes an exception that names the field. Writing hands
 * the value to the report formatters with the desktop's separators.
 */
#include "girovan/dialogs/fieldconv.h"

#include <QLineEdit>
#include <QLocale>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

namespace girovan {
namespace {

// The locales to try, in order: the desktop's without grouping, the full stop without
// grouping, then the desktop's with its grouping.
template <typename Convert>
auto ConvertLocaleAware(const QString& text, Convert convert)
    -> std::optional<decltype(convert(QLocale(), text, nullptr))> {
    // Grouping is refused at first so that a separator cannot be taken for a decimal point's
    // opposite: under German "1.500" fails here, then reads as 1.5 with the full stop. "1.234,5"
    // fails both plain passes and becomes 1234.5 in the grouped one.
    QLocale plainSystem = QLocale::system();
    plainSystem.setNumberOptions(plainSystem.numberOptions() | QLocale::RejectGroupSeparator);
    QLocale plainC = QLocale::c();
    plainC.setNumberOptions(plainC.numberOptions() | QLocale::RejectGroupSeparator);
    const QLocale grouped = QLocale::system();
    for (const QLocale* locale : {&std::as_const(plainSystem), &std::as_const(plainC), &grouped}) {
        bool ok = false;
        const auto value = convert(*locale, text, &ok);
        if (ok) return value;
    }
    return std::nullopt;
}

std::runtime_error ConversionError(const QString& text, const char* kind, const QString& fieldName) {
    // All three texts go into one arg call, so a "%2" typed by the user is not itself replaced.
    return std::runtime_error(QStringLiteral("'%1' is not a valid %2 value for \"%3\"")
                                  .arg(text, QLatin1String(kind), fieldName)
                                  .toStdString());
}

}  // namespace

NumberLocale GuiNumberLocale() {
    const QLocale locale = QLocale::system();
    std::string decimal = locale.decimalPoint().toStdString();
    if (decimal.empty()) decimal.assign(1, '.');
    return NumberLocale{std::move(decimal), locale.groupSeparator().toStdString()};
}

double TextToDouble(const QString& text, const QString& fieldName) {
    const auto value = ConvertLocaleAware(text, [](const QLocale& locale, const QString& t, bool* ok) {
        return locale.toDouble(t, ok);
    });
    // QLocale can accept "inf" and "nan" as doubles, hence the extra test after a successful
    // conversion.
    if (!value || !std::isfinite(*value)) throw ConversionError(text, "floating point", fieldName);
    return *value;
}

int TextToInt(const QString& text, const QString& fieldName) {
    const auto value = ConvertLocaleAware(text, [](const QLocale& locale, const QString& t, bool* ok) {
        // A full stop is no part of an integer, so under German "1.500" fails both plain passes
        // and is read as 1500 by the grouped one, where TextToDouble gives 1.5.
        return locale.toInt(t.trimmed(), ok);
    });
    if (!value) throw ConversionError(text, "integer", fieldName);
    return *value;
}

double FieldToDouble(const QLineEdit& field, const QString& fieldName) { return TextToDouble(field.text(), fieldName); }

int FieldToInt(const QLineEdit& field, const QString& fieldName) { return TextToInt(field.text(), fieldName); }

QString FixedText(double value, int precision, int decimals) {
    return QString::fromStdString(FormatFixed(value, precision, decimals, GuiNumberLocale()));
}

QString NumberText(double value, int precision, int decimals) {
    return QString::fromStdString(FormatNumber(value, precision, decimals, GuiNumberLocale()));
}

QString GeneralText(double value, int precision) {
    return QString::fromStdString(FormatGeneral(value, precision, GuiNumberLocale()));
}

}  // namespace girovan
