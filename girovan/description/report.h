// The locale-aware number formats of the program's reports and the text of the Summary report.
//
// Conventions:
//  - A report is a sequence of lines without line terminators; `emphasised` marks a line the
//    output window shows in bold 16 pt. No line of the Summary is emphasised.
//  - Number formats, with p the precision (significant digits, 1..17) and d the decimals
//    (0..18); out-of-range arguments are clamped:
//      FormatFixed(v, p, d)   the value rounded to p significant digits and written with exactly
//                             d decimals (trailing zeros kept; rounded at the d-th decimal
//                             when that comes first), at least one digit before the
//                             separator, a leading minus for negatives, no digit grouping;
//      FormatNumber(v, p, d)  the same with the integer part grouped in thousands;
//      FormatGeneral(v, p, l) the shortest form with at most p significant digits, integers
//                             without decimals.
//    Rounding works on the exact decimal value of the double and takes halves away from zero
//    (0.03125 -> "0.0313" in FormatFixed(v, 4, 4)).
//    FormatFixed and FormatNumber write a value whose integer part needs more than p digits in
//    the scientific form of FormatGeneral(v, p), e.g. "1.235E4"; FormatGeneral is scientific as
//    well for magnitudes below 0.00001. A value that rounds to zero has no minus sign
//    ("0.0000"). NaN and infinities are written "NAN", "INF", "-INF".
//  - The Summary's F(5,5) and F(4,4) are FormatFixed(v, 5, 5) and FormatFixed(v, 4, 4); its G
//    is FormatGeneral(v, 15).
#ifndef GIROVAN_DESCRIPTION_REPORT_H
#define GIROVAN_DESCRIPTION_REPORT_H

#include "girovan/description/state.h"

#include <clocale>
#include <string>
#include <vector>

namespace girovan {

struct ReportLine {
    std::string text;
    bool emphasised = false;

    bool operator==(const ReportLine&) const = default;
};

using Report = std::vector<ReportLine>;

// The separators of a locale, as text so that multi-byte separators of UTF-8 locales fit
// (the narrow no-break space of many European locales is three bytes). An empty `thousands`
// writes numbers ungrouped. The default is the C locale's decimal point with a comma grouping.
struct NumberLocale {
    std::string decimal = ".";
    std::string thousands = ",";
};

// The separators of a C library locale description (std::localeconv()). An empty decimal point
// stays "."; an empty thousands separator, as in the C locale itself, stays ",".
NumberLocale NumberLocaleOf(const std::lconv& conv);

std::string FormatFixed(double value, int precision, int decimals, const NumberLocale& locale = {});
std::string FormatNumber(double value, int precision, int decimals, const NumberLocale& locale = {});
std::string FormatGeneral(double value, int precision, const NumberLocale& locale);

// The Summary report of `state`, line by line: the title, the four calculation switches, the
// space group, the cell, the density, the Ewald parameters, the wavelength and mean index, the
// crystal direction and one line per unit-cell atom. The cell is taken from state.Cryst as it
// stands: fetching it from the crystal component first is the caller's business, as is setting
// Cryst.CurCellAtom to the last atom listed (the report's loop index) when it mirrors the loop.
Report BuildSummary(const ProgramState& state, const NumberLocale& locale = {});

}  // namespace girovan

#endif
