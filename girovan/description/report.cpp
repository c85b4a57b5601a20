/*
 * Turns the program state into the lines of a text report, with number formatting that does its
 * own decimal rounding. A double is expanded into a long run of decimal digits, rounded on those
 * digits and then laid out as fixed or scientific text, so the layout code never does arithmetic
 * on the double. The fixed layout hands over to the general one when the integer part needs more
 * digits than the precision grants. BuildSummary only reads the state and sends its real numbers
 * through a Writer, which holds the separators and collects the lines.
 */
#include "girovan/description/report.h"

#include "platform/com/bstr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace girovan {
namespace {

constexpr int kMaxPrecision = 17;  // a double carries no more significant decimal digits
constexpr int kMaxDecimals = 18;

// A non-negative decimal: digits[0].digits[1]... x 10^exponent, digits[0] non-zero unless the
// value is zero ("0", exponent 0).
struct Decimal {
    std::string digits;
    int exponent = 0;

    bool IsZero() const { return digits.find_first_not_of('0') == std::string::npos; }
    // The digit of 10^power, 0 outside the stored digits.
    char DigitOf(int power) const {
        // With digits "1234" and exponent 2 (123.4), power 0 gives index 2, the '3', and power 3
        // gives index -1, hence '0'.
        const int index = exponent - power;
        return index >= 0 && index < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(index)] : '0';
    }
};

// The decimal expansion of |value|. 120 significant digits hold the whole expansion of every
// double from about 1e-20 up, so a tie at the rounding digit is seen as the tie it is.
Decimal DecimalOf(double value) {
    char buffer[160];
    // The sign is dropped here; the formatters put it back from the original value.
    std::snprintf(buffer, sizeof buffer, "%.119e", std::fabs(value));
    Decimal d;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') d.digits += *p;
    // p stands on the 'e' now. Callers must turn away NaN and infinities first, because their text
    // has no exponent to stop at.
    d.exponent = std::atoi(p + 1);
    if (d.IsZero()) d = {"0", 0};
    return d;
}

// Rounds to `keep` significant digits, halves away from zero as the reports always have; a
// `keep` of zero or less keeps no digit of the value and gives zero or one unit above it.
Decimal Rounded(Decimal d, int keep) {
    if (keep >= static_cast<int>(d.digits.size())) return d;
    // The rounding digit would lie ahead of the first stored digit, where a zero stands, so the
    // value is under half a unit: 0.004 to one decimal has keep -3 + 1 + 1 = -1.
    if (keep < 0) return {"0", 0};
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        std::size_t i = d.digits.size();
        while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
        if (i > 0) {
            ++d.digits[i - 1];
        } else {
            // Either each kept digit was a 9 or none was kept. 0.07 to one decimal has keep 0; its
            // 7 rounds up, and "1" with the exponent raised from -2 to -1 reads 0.1.
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    if (d.digits.empty() || d.IsZero()) return {"0", 0};
    return d;
}

std::string Grouped(const std::string& digits, const std::string& separator) {
    if (separator.empty()) return digits;
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come, so groups form from the right: "1234567" is split
        // before the 2 (six left) and before the 5 (three left).
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

std::string NonFinite(double value) {
    if (std::isnan(value)) return "NAN";
    return value > 0 ? "INF" : "-INF";
}

std::string FormatFixedOrNumber(double value, int precision, int decimals, bool group, const NumberLocale& locale) {
    if (!std::isfinite(value)) return NonFinite(value);
    // Limits out of range are pulled in, not refused: a precision of 0 acts as 1.
    precision = std::clamp(precision, 1, kMaxPrecision);
    decimals = std::clamp(decimals, 0, kMaxDecimals);

    const Decimal exact = DecimalOf(value);
    // Tests the rounded value so that a carry counts: at precision 4, 9999.6 becomes 10000, needs
    // five integer digits and comes out as "1E4".
    if (Rounded(exact, precision).exponent + 1 > precision) return FormatGeneral(value, precision, locale);

    // One rounding at the coarser of the two limits, the last significant digit or the last
    // decimal. Its carry (9.99995 -> 10.0000) cannot give more integer digits than the
    // precision allows: the limit is never finer than the precision's own.
    const Decimal d = Rounded(exact, std::min(precision, exact.exponent + 1 + decimals));
    std::string whole;
    // Starts at the units digit or higher, so a value below one still gets its leading zero.
    for (int power = std::max(d.exponent, 0); power >= 0; --power) whole += d.DigitOf(power);

    // The sign depends on the rounded value: -0.00001 at four decimals prints "0.0000", without a
    // minus.
    std::string out = value < 0 && !d.IsZero() ? "-" : "";
    out += group ? Grouped(whole, locale.thousands) : whole;
    if (decimals > 0) {
        out += locale.decimal;
        for (int power = -1; power >= -decimals; --power) out += d.DigitOf(power);
    }
    return out;
}

// Gathers the lines of one report. It holds the locale by reference, so the locale must outlive
// it, and Take moves the lines out, so it comes last.
class Writer {
public:
    explicit Writer(const NumberLocale& locale) : m_locale(locale) {}

    Writer& Line(std::string text = {}) {
        m_report.push_back({std::move(text), false});
        return *this;
    }
    // The one number limits both significant digits and decimals: F(123.456, 4) keeps 123.5 and is
    // filled up to "123.5000".
    std::string F(double value, int digits) const { return FormatFixed(value, digits, digits, m_locale); }
    std::string G(double value) const { return FormatGeneral(value, 15, m_locale); }
    Report Take() { return std::move(m_report); }

private:
    const NumberLocale& m_locale;
    Report m_report;
};

}  // namespace

NumberLocale NumberLocaleOf(const std::lconv& conv) {
    NumberLocale locale;
    // A null or empty field leaves the default of NumberLocale in place.
    if (conv.decimal_point && *conv.decimal_point) locale.decimal = conv.decimal_point;
    if (conv.thousands_sep && *conv.thousands_sep) locale.thousands = conv.thousands_sep;
    return locale;
}

std::string FormatFixed(double value, int precision, int decimals, const NumberLocale& locale) {
    return FormatFixedOrNumber(value, precision, decimals, false, locale);
}

std::string FormatNumber(double value, int precision, int decimals, const NumberLocale& locale) {
    return FormatFixedOrNumber(value, precision, decimals, true, locale);
}

std::string FormatGeneral(double value, int precision, const NumberLocale& locale) {
    if (!std::isfinite(value)) return NonFinite(value);
    precision = std::clamp(precision, 1, kMaxPrecision);
    Decimal d = Rounded(DecimalOf(value), precision);
    if (d.IsZero()) return "0";
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();

    std::string out = value < 0 ? "-" : "";
    const int count = static_cast<int>(d.digits.size());
    // At precision 15, 0.00001 (exponent -5) stays in fixed form, while 0.000001 becomes "1E-6".
    if (d.exponent >= precision || d.exponent < -5) {
        out += d.digits[0];
        if (count > 1) out.append(locale.decimal).append(d.digits, 1);
        out.append("E").append(std::to_string(d.exponent));
        return out;
    }
    for (int power = std::max(d.exponent, 0); power >= 0; --power) out += d.DigitOf(power);
    // The last kept digit stands at power exponent - count + 1. 1200 is held as "12" with exponent
    // 3, so that power is 2: no decimals follow, and DigitOf supplied the two zeros.
    if (d.exponent - count + 1 < 0) {
        out += locale.decimal;
        for (int power = -1; power >= d.exponent - count + 1; --power) out += d.DigitOf(power);
    }
    return out;
}

Report BuildSummary(const ProgramState& state, const NumberLocale& locale) {
    const TCryst& c = state.Cryst;
    Writer w(locale);

    w.Line(c.Title).Line();
    w.Line(state.OptRotation ? "Optical Rotation to be calculated" : "Only refractive indices to be calculated");
    // "calulated" is the report's established wording.
    w.Line(state.EllipsoidsOut ? "Polarisability ellipsoids to be calculated"
                               : "Polarisability ellipsoids not calulated");
    w.Line(state.EllipsoidAxes ? "Ellipsoid axes and eigenvectors calculated"
                               : "Ellipsoid axes and eigenvectors not calculated");
    w.Line(state.Renormalise ? "Renormalise polarisabilities" : "Do not renormalise polarisabilities");
    w.Line().Line("Space Group").Line(platform::com::Utf16ToUtf8(c.SpaceGroup)).Line();

    w.Line("Cell parameters");
    w.Line(w.F(c.CellA, 5) + std::string(8, ' ') + w.F(c.CellB, 5) + std::string(6, ' ') + w.F(c.CellC, 5) +
           std::string(6, ' ') + w.F(c.CellAlpha, 5) + std::string(6, ' ') + w.F(c.CellBeta, 5) + std::string(6, ' ') +
           w.F(c.CellGamma, 5));
    w.Line().Line("Crystal density is " + w.F(c.Density, 5)).Line();
    w.Line("R = " + w.F(state.EwaldR, 5) + "     RS = " + w.F(state.EwaldRS, 5)).Line();
    // G drops trailing zeros, so a Lambda of 0.5893 prints as "0.5893", where F with 5 would give
    // "0.58930".
    w.Line("Lambda = " + w.G(c.Lambda) + "   Mean Refractive Index = " + w.F(c.MeanIndex, 5));
    w.Line();
    w.Line("Cryst Direction is  [" + std::to_string(c.DirU) + ' ' + std::to_string(c.DirV) + ' ' +
           std::to_string(c.DirW) + ']');
    w.Line();
    w.Line(
        "Atom      x     y     z          alpha11    alpha22   alpha33   alpha23   alpha13   "
        "alpha12");

    // Tensor components in the order 11, 22, 33, 23, 13, 12.
    static constexpr std::pair<int, int> kComponents[] = {{1, 1}, {2, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}};
    // Atoms and tensor components are both indexed from 1.
    for (int k = 1; k <= c.NUnitCell; ++k) {
        // A four-character label fills the seven columns with its three blanks; a longer one loses
        // blanks first, then its own end.
        std::string line = (c.CellLabels[k].str() + "   ").substr(0, 7);
        line += w.F(c.CellPos[1][k], 4) + ' ' + w.F(c.CellPos[2][k], 4) + ' ' + w.F(c.CellPos[3][k], 4) +
                std::string(7, ' ');
        for (std::size_t n = 0; n < std::size(kComponents); ++n) {
            if (n > 0) line += std::string(4, ' ');
            line += w.F(c.CellPolar[kComponents[n].first][kComponents[n].second][k], 4);
        }
        w.Line(std::move(line));
    }
    // Depends on the current crystal as well as the stored fit, so a fit alone does not bring the
    // note.
    if (FitNoteHolds(c, state.LastFit))
        w.Line().Line("Polarisabilities fitted to the measured indices " + state.LastFit.Measured);
    return w.Take();
}

}  // namespace girovan
