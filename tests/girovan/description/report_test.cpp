/*
 * Checks how numbers turn into text and how a project's state turns into the lines of a summary.
 * Each table row names a formatter, its arguments and the expected text, and one dispatcher runs
 * the rows under a given pair of separators. The summary tests start from a freshly set up
 * project, change fields where needed, build the report and compare its text with literal lines,
 * so a changed space or decimal shows up as a failure.
 */
#include "girovan/description/report.h"

#include <gtest/gtest.h>

#include "girovan/project_fixture.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace girovan {
namespace {

enum class Kind { Fixed, Number, General };

struct FormatCase {
    const char* what;
    Kind kind;
    double value;
    int precision;
    int decimals;  // unused by General
    const char* expected;
};

// Runs the formatter a row asks for, so that one loop can cover all three. FormatGeneral takes no
// decimals, which is why General rows carry a 0 there.
std::string Apply(const FormatCase& c, const NumberLocale& locale) {
    switch (c.kind) {
        case Kind::Fixed: return FormatFixed(c.value, c.precision, c.decimals, locale);
        case Kind::Number: return FormatNumber(c.value, c.precision, c.decimals, locale);
        case Kind::General: return FormatGeneral(c.value, c.precision, locale);
    }
    // Reached only if kind holds no listed enumerator. The empty result matches no expected text,
    // so such a row fails.
    return {};
}

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(NumberFormats, MatchTheirDefinitionsUnderTheCLocale) {
    // Precision counts significant digits and is applied before the decimals are padded: 1234.56
    // at precision 4 becomes 1235, then 1235.0000. If the rounded integer part needs more digits
    // than the precision, the result turns scientific, as 99999.6 at 5 rounds to 100000 and prints
    // 1E5. Ties are judged on the stored binary value: 0.03125 is exact and rounds away from zero,
    // while 0.145 is stored slightly below the half and gives 0.14.
    const FormatCase cases[] = {
        {"rounds to the precision, pads the decimals", Kind::Fixed, std::sqrt(std::numbers::pi), 5, 5, "1.77250"},
        {"integer padded", Kind::Fixed, 90.0, 5, 5, "90.00000"},
        {"precision limits a four-digit integer part", Kind::Fixed, 1234.56, 4, 4, "1235.0000"},
        {"integer part beyond the precision is scientific", Kind::Fixed, 12345.6, 4, 4, "1.235E4"},
        {"rounding that adds an integer digit past the precision", Kind::Fixed, 99999.6, 5, 1, "1E5"},
        {"decimals cut before the precision", Kind::Fixed, 1.23456, 15, 2, "1.23"},
        {"no decimals, no separator", Kind::Fixed, 2.5, 15, 0, "3"},
        {"halves away from zero on an exact tie", Kind::Fixed, 0.03125, 4, 4, "0.0313"},
        {"negative tie away from zero", Kind::Fixed, -0.03125, 4, 4, "-0.0313"},
        {"below a half is not a tie", Kind::Fixed, 0.145, 2, 2, "0.14"},
        {"carry into a new integer digit", Kind::Fixed, 9.99996, 5, 4, "10.0000"},
        {"small value rounds up to the last decimal", Kind::Fixed, 0.00006, 4, 4, "0.0001"},
        {"negative keeps its sign", Kind::Fixed, -1.23456, 4, 4, "-1.2350"},
        {"negative rounding to zero has no sign", Kind::Fixed, -0.00004, 4, 4, "0.0000"},
        {"negative zero has no sign", Kind::Fixed, -0.0, 5, 5, "0.00000"},
        {"not a number", Kind::Fixed, std::nan(""), 4, 4, "NAN"},
        {"negative infinity", Kind::Fixed, -kInf, 4, 4, "-INF"},
        {"number groups thousands", Kind::Number, 1234567.891, 10, 2, "1,234,567.89"},
        {"number groups a negative", Kind::Number, -1234.5, 6, 1, "-1,234.5"},
        {"number leaves three digits alone", Kind::Number, 999.0, 6, 6, "999.000000"},
        {"number negative zero", Kind::Number, -1e-9, 6, 6, "0.000000"},
        {"general integer", Kind::General, 5000.0, 15, 0, "5000"},
        {"general drops trailing zeros", Kind::General, 1.5, 4, 0, "1.5"},
        {"general fifteen digits", Kind::General, std::sqrt(std::numbers::pi), 15, 0, "1.77245385090552"},
        {"general tiny is scientific", Kind::General, 0.000001, 4, 0, "1E-6"},
        {"general at the small limit stays fixed", Kind::General, 0.00001, 4, 0, "0.00001"},
        {"general large is scientific", Kind::General, 123456.0, 4, 0, "1.235E5"},
        {"general negative zero", Kind::General, -0.0, 4, 0, "0"},
        {"general rounds halves away", Kind::General, 2.125, 3, 0, "2.13"},
    };
    // The empty braces build a default NumberLocale, which these rows expect to have a point for
    // decimals and a comma for thousands.
    for (const FormatCase& c : cases) EXPECT_EQ(Apply(c, {}), c.expected) << c.what;
}

TEST(NumberFormats, UseTheLocaleSeparators) {
    const NumberLocale comma{",", "."};
    // The decimal separator also applies to the mantissa of scientific output, so 1.235E4 becomes
    // 1,235E4.
    const FormatCase cases[] = {
        {"fixed", Kind::Fixed, -1.77245, 5, 5, "-1,77250"},
        {"number", Kind::Number, 1234567.5, 8, 1, "1.234.567,5"},
        {"scientific", Kind::Fixed, 12345.6, 4, 4, "1,235E4"},
        {"general", Kind::General, 0.25, 15, 0, "0,25"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(Apply(c, comma), c.expected) << c.what;

    // A multi-byte separator (U+202F, narrow no-break space) and an ungrouped locale.
    EXPECT_EQ(FormatNumber(1234.5, 6, 1, {",", "\u202f"}), "1\u202f234,5");
    // An empty thousands string in a NumberLocale turns grouping off. NumberLocaleOf treats an
    // empty string from the C library differently and replaces it with a comma.
    EXPECT_EQ(FormatNumber(1234.5, 6, 1, {".", ""}), "1234.5");
}

TEST(NumberFormats, LocaleFromTheCLibraryDescription) {
    std::lconv conv{};
    // The members of lconv are pointers to non-const char, so writable arrays stand in for
    // literals here.
    char empty[] = "";
    char comma[] = ",";
    char blank[] = " ";
    conv.decimal_point = empty;
    conv.thousands_sep = empty;
    const NumberLocale c = NumberLocaleOf(conv);
    // Empty strings fall back to the point and the comma, field by field. Non-empty ones are taken
    // over unchanged, even a blank.
    EXPECT_EQ(c.decimal, ".");
    EXPECT_EQ(c.thousands, ",");

    conv.decimal_point = comma;
    conv.thousands_sep = blank;
    const NumberLocale german = NumberLocaleOf(conv);
    EXPECT_EQ(german.decimal, ",");
    EXPECT_EQ(german.thousands, " ");
}

// The state after New, with the density the crystal component gives it.
ProgramState NewProject() {
    ProgramState s = projecttest::NewProjectState();
    s.Cryst.Density = 0.7287;  // g/cm3, one Si atom in 64 cubic Angstrom
    return s;
}

std::vector<std::string> TextOf(const Report& report) {
    std::vector<std::string> lines;
    for (const ReportLine& line : report) lines.push_back(line.text);
    return lines;
}

// The last three tensor columns run 23, 13, 12, not 12, 13, 23. Both the full listing and the test
// without atoms compare against this text.
const std::string kAtomHeader =
    "Atom      x     y     z          alpha11    alpha22   alpha33   alpha23   alpha13   alpha12";

TEST(Summary, AfterNewListsTheDefaultProjectLineByLine) {
    const Report report = BuildSummary(NewProject());
    // The 23 entries follow the report's order, blank lines included. The cell edge 4 gives the RS
    // of 4.00000, and the last line is the single atom of the unit cell.
    const std::vector<std::string> expected = {
        " Dummy atom in structure  ",
        "",
        "Optical Rotation to be calculated",
        "Polarisability ellipsoids to be calculated",
        "Ellipsoid axes and eigenvectors not calculated",
        "Renormalise polarisabilities",
        "",
        "Space Group",
        "P 1",
        "",
        "Cell parameters",
        "4.00000        4.00000      4.00000      90.00000      90.00000      90.00000",
        "",
        "Crystal density is 0.72870",
        "",
        "R = 1.77250     RS = 4.00000",
        "",
        "Lambda = 5000   Mean Refractive Index = 1.50000",
        "",
        "Cryst Direction is  [0 0 1]",
        "",
        kAtomHeader,
        "Si   0.0000 0.0000 0.0000       1.0000    1.0000    1.0000    0.0000    0.0000    0.0000",
    };
    EXPECT_EQ(TextOf(report), expected);
    for (const ReportLine& line : report) EXPECT_FALSE(line.emphasised) << line.text;
}

TEST(Summary, FollowsSwitchesAtomsAndLocale) {
    ProgramState s = NewProject();
    s.OptRotation = false;
    s.EllipsoidsOut = false;
    s.EllipsoidAxes = true;
    s.Renormalise = false;
    TCryst& c = s.Cryst;
    c.SpaceGroup = u"P 21/c";
    c.DirU = -1;
    c.DirW = 12;
    // The count must be raised and SizeArrays called before atom 2 is written, since an index past
    // the sized range throws RangeError. Atom 1 keeps its values through the resize.
    c.NUnitCell = 2;
    s.SizeArrays();
    c.CellLabels[2] = "O1";  // shorter labels are not padded: lines do not line up
    c.CellPos[1][2] = -0.25;
    c.CellPos[2][2] = 0.5;
    c.CellPos[3][2] = 0.03125;
    // Only elements on or above the diagonal are set, and the mirrored ones stay zero. The
    // expected row therefore also proves that the summary reads [2][3], [1][3] and [1][2].
    c.CellPolar[1][1][2] = 1.5;
    c.CellPolar[2][2][2] = 2.0;
    c.CellPolar[3][3][2] = 2.5;
    c.CellPolar[2][3][2] = -0.1;
    c.CellPolar[1][3][2] = 0.2;
    // Rounds to zero at four decimals and must then print as 0,0000 without a minus sign.
    c.CellPolar[1][2][2] = -0.00001;
    c.CellLabels[1] = "Si12";

    const std::vector<std::string> lines = TextOf(BuildSummary(s, {",", "."}));
    // One more than the default listing, for the second atom. It is an ASSERT because the fixed
    // indices below would run past the end of a shorter vector.
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[2], "Only refractive indices to be calculated");
    EXPECT_EQ(lines[3], "Polarisability ellipsoids not calulated");
    EXPECT_EQ(lines[4], "Ellipsoid axes and eigenvectors calculated");
    EXPECT_EQ(lines[5], "Do not renormalise polarisabilities");
    EXPECT_EQ(lines[8], "P 21/c");
    EXPECT_EQ(lines[15], "R = 1,77250     RS = 4,00000");
    EXPECT_EQ(lines[19], "Cryst Direction is  [-1 0 12]");
    EXPECT_EQ(lines[22], "Si12   0,0000 0,0000 0,0000       1,0000    1,0000    1,0000    0,0000    0,0000    0,0000");
    EXPECT_EQ(lines[23], "O1   -0,2500 0,5000 0,0313       1,5000    2,0000    2,5000    -0,1000    0,2000    0,0000");
}

TEST(Summary, WithoutUnitCellAtomsEndsAtTheHeader) {
    ProgramState s = NewProject();
    // Only the count changes and the arrays are not resized, so the listing has to follow
    // NUnitCell. The header line still appears when no atom follows it.
    s.Cryst.NUnitCell = 0;
    const Report report = BuildSummary(s);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.back().text, kAtomHeader);
}

}  // namespace
}  // namespace girovan
