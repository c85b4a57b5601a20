// Every row of the settings table against spglib's database of space-group operations (an
// independent implementation; hall_number = row index + 1 in both tables): the group built from
// the row's Hall symbol, the symbol rebuilt from it, its equivalent positions and its cell mask.
#include <gtest/gtest.h>
#include <spglib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kerbos/core/sgtable.h"
#include "kerbos/core/symmetry.h"

namespace {

// Rotation row-major, then translation in twelfths reduced into 0..11.
using Operation = std::array<int, 12>;

int Twelfths(double t, bool& exact) {
    const double x = t * 12.0;
    const long n = std::lround(x);
    if (std::fabs(x - static_cast<double>(n)) > 1e-6) exact = false;
    return static_cast<int>(((n % 12) + 12) % 12);
}

std::set<Operation> OursOperations(const CSymmetry& symmetry, bool& exact) {
    std::set<Operation> operations;
    for (long i = 0; i < symmetry.GetNGeneralPositions(); ++i) {
        double t[3], r[3][3];
        symmetry.GetGeneralPositionOperator(static_cast<int>(i), t, r);
        for (long c = 0; c < symmetry.GetNCentringTranslations(); ++c) {
            double centring[3];
            symmetry.GetCentringTranslationOperator(static_cast<int>(c), centring);
            Operation op{};
            for (int row = 0; row < 3; ++row) {
                for (int col = 0; col < 3; ++col) op[row * 3 + col] = static_cast<int>(std::lround(r[row][col]));
                op[9 + row] = Twelfths(t[row] + centring[row], exact);
            }
            operations.insert(op);
        }
    }
    return operations;
}

std::set<Operation> SpglibOperations(int hallNumber, int& count, bool& exact) {
    static int rotations[192][3][3];
    static double translations[192][3];
    count = spg_get_symmetry_from_database(rotations, translations, hallNumber);
    std::set<Operation> operations;
    for (int i = 0; i < count; ++i) {
        Operation op{};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) op[row * 3 + col] = rotations[i][row][col];
            op[9 + row] = Twelfths(translations[i][row], exact);
        }
        operations.insert(op);
    }
    return operations;
}

// The mask of the row's lattice system (monoclinic by its unique axis, the trigonal groups by
// their axes).
std::array<int, 6> ExpectedMask(const T_TabSgName& row) {
    const int n = row.SgNumber;
    const std::string code = row.Extension;
    if (n <= 2) return {-1, -1, -1, -1, -1, -1};
    if (n <= 15) {
        const char axis = code[0] == '-' ? code[1] : code[0];
        if (axis == 'c') return {-1, -1, -1, 90, 90, -1};
        if (axis == 'a') return {-1, -1, -1, -1, 90, 90};
        return {-1, -1, -1, 90, -1, 90};
    }
    if (n <= 74) return {-1, -1, -1, 90, 90, 90};
    if (n <= 142) return {-1, 0, -1, 90, 90, 90};
    if (n <= 194) {
        if (code == "R") return {-1, 0, 0, -1, 3, 3};
        return {-1, 0, -1, 90, 90, 120};
    }
    return {-1, 0, 0, 90, 90, 90};
}

std::string MaskText(const int* mask) {
    std::ostringstream text;
    text << '(';
    for (int i = 0; i < 6; ++i) text << (i ? "," : "") << mask[i];
    text << ')';
    return text.str();
}

// The first row holding a Hall symbol: some rows of group 68 repeat one.
const T_TabSgName* FirstRowWithHallSymbol(const char* hall) {
    for (int i = 0; i < nTabSgName; ++i) {
        if (std::strcmp(SettingsRow(i)->HallSymbol, hall) == 0) return SettingsRow(i);
    }
    return nullptr;
}

std::string RowProblems(int index) {
    const T_TabSgName& row = *SettingsRow(index);
    std::ostringstream problems;
    const int hallNumber = index + 1;

    const SpglibSpacegroupType type = spg_get_spacegroup_type(hallNumber);
    const char* ourHall = row.HallSymbol[0] == ' ' ? row.HallSymbol + 1 : row.HallSymbol;
    if (type.number != row.SgNumber || std::strcmp(type.hall_symbol, ourHall) != 0)
        problems << " table row differs from spglib (" << type.number << " '" << type.hall_symbol << "');";

    CSymmetry symmetry;
    if (!symmetry.SetHallSymbol(row.HallSymbol)) return problems.str() + " SetHallSymbol failed;";
    const T_TabSgName* wanted = FirstRowWithHallSymbol(row.HallSymbol);
    if (symmetry.GetSgInfo().TabSgName != wanted)
        problems << " completion found row " << SettingsRowIndex(symmetry.GetSgInfo().TabSgName) << ";";

    const std::string rebuilt = symmetry.GetHallSymbol();
    CSymmetry again;
    if (!again.SetHallSymbol(rebuilt.c_str())) {
        problems << " rebuilt '" << rebuilt << "' does not parse;";
    } else if (again.GetSgInfo().TabSgName != wanted) {
        problems << " rebuilt '" << rebuilt << "' finds row " << SettingsRowIndex(again.GetSgInfo().TabSgName) << ";";
    }

    bool exact = true;
    int count = 0;
    const std::set<Operation> ours = OursOperations(symmetry, exact);
    const std::set<Operation> reference = SpglibOperations(hallNumber, count, exact);
    if (!exact) problems << " a translation is not a whole number of twelfths;";
    if (symmetry.GetSgInfo().OrderL != count)
        problems << " OrderL " << symmetry.GetSgInfo().OrderL << " but spglib " << count << ";";
    if (static_cast<long>(ours.size()) != symmetry.GetSgInfo().OrderL)
        problems << " " << ours.size() << " distinct positions for OrderL " << symmetry.GetSgInfo().OrderL << ";";
    if (ours != reference) problems << " equivalent positions differ from spglib;";

    int mask[6];
    symmetry.GetCellMask(mask);
    const std::array<int, 6> expected = ExpectedMask(row);
    if (!std::equal(expected.begin(), expected.end(), mask))
        problems << " mask " << MaskText(mask) << " expected " << MaskText(expected.data()) << ";";
    return problems.str();
}

TEST(SettingsOracle, EveryRowMatchesSpglib) {
    std::vector<std::string> failures;
    for (int i = 0; i < nTabSgName; ++i) {
        const std::string problems = RowProblems(i);
        if (problems.empty()) continue;
        const T_TabSgName& row = *SettingsRow(i);
        std::ostringstream line;
        line << "row " << i << " (" << row.SgNumber << (row.Extension[0] ? ":" : "") << row.Extension << " '"
             << row.HallSymbol << "'):" << problems;
        failures.push_back(line.str());
    }
    std::ostringstream report;
    for (const std::string& failure : failures) report << failure << '\n';
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << nTabSgName << " rows fail:\n" << report.str();
}

}  // namespace
