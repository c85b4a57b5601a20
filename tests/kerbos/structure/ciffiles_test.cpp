// Every shared real CIF file against what an independent oracle (gemmi and spglib, see
// tools/testdata/gen_cif_expectations.py) says its import must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "kerbos/core/textconv.h"
#include "kerbos/structure/cifimport.h"
#include "platform/notify/notify.h"
#include "test_paths.h"

namespace {

using namespace kerbos::cif;

// One data row of the expectations CSV. An empty `hall` means the group is given by the operation
// list in `operations` instead. `cell` holds the three lengths and then the three angles in
// degrees.
struct Expectation {
    std::string file;
    std::string block;
    int number = 0;
    std::string hall;
    std::string operations;
    double cell[6] = {};
    int sites = 0;
    int unitCellAtoms = 0;
    std::vector<std::pair<std::string, int>> orbits;  // label, images, in file order
};

// Test names and failure messages name the file, not the bytes of the record.
void PrintTo(const Expectation& e, std::ostream* os) { *os << e.file; }

// Where a file is known to import differently from what it states, and why.
struct KnownDeviation {
    const char* file;
    const char* why;
    std::set<std::string> refusedLabels;  // sites the crystal refuses
    int cellIndex;                        // -1, or a parameter the group overrides ...
    double cellValue;                     // ... with this value (degrees)
};

// A row here replaces one expected cell parameter, not the whole cell: index 4 is beta, so 90.0 is
// wanted there and the other five are still compared with the CSV. A listed file is also excused
// from the comparison with the oracle's atom total.
const KnownDeviation kKnownDeviations[] = {
    {"pt-complex-I2c11-a-unique-cod2000318.cif",
     "'I 2/c 1 1' has its twofold axis along a, which makes beta 90; the file gives beta 117.15",
     {},
     4,
     90.0},
};

// Splits one line at the commas that stand outside quotes. The vector starts with one empty field,
// so an empty line gives one field and a trailing comma gives an empty last one. For example
// a,"x,""y""", splits into a, then x,"y", then an empty field.
std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Within quotes a doubled quote is one literal quote. It has to be tested before the
            // closing quote, and its second half skipped, or the field would end in the middle.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Reads the CSV anew on each call. A file that cannot be opened gives an empty list without an
// error; EveryFileHasAnExpectation then fails for each CIF file present.
std::vector<Expectation> LoadExpectations() {
    std::vector<Expectation> rows;
    std::ifstream in(std::string(KERBOS_TEST_DATA_DIR) + "/cif_expectations.csv");
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        // Comments and blank lines are skipped before the header test, so that comments above the
        // column names do not use up the header.
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        const std::vector<std::string> f = CsvFields(line);
        // Indices up to 14 are read below, so a row with another number of fields is passed over.
        // Field 2 is not used.
        if (f.size() != 15) continue;
        Expectation e;
        e.file = f[0];
        e.block = f[1];
        e.number = std::atoi(f[3].c_str());
        e.hall = f[4];
        e.operations = f[5];
        for (int i = 0; i < 6; ++i) e.cell[i] = std::strtod(f[6 + i].c_str(), nullptr);
        e.sites = std::atoi(f[12].c_str());
        e.unitCellAtoms = std::atoi(f[13].c_str());
        // Orbits are separated by blanks, each as label=images: "O1=8" is site O1 with 8 atoms in
        // the cell. The split is at the last '=', so a label may contain one itself.
        std::istringstream orbits(f[14]);
        for (std::string entry; orbits >> entry;) {
            const std::size_t eq = entry.rfind('=');
            e.orbits.emplace_back(entry.substr(0, eq), std::atoi(entry.c_str() + eq + 1));
        }
        rows.push_back(std::move(e));
    }
    return rows;
}

// A group as the set of its operations: rotation and translation in 24ths reduced modulo 1.
using Operation = std::tuple<std::vector<int>, std::vector<int>>;

// Rounding to whole 24ths makes translations comparable exactly, since halves, thirds, quarters,
// sixths and eighths are all whole numbers of them. The remainder keeps the sign in C++, hence the
// correction: -1/3 is -8 and becomes 16, the same as 2/3. A value just below 1 rounds to 24 and
// becomes 0.
int Twentyfourths(double t) {
    const int n = static_cast<int>(std::lround(t * 24.0)) % 24;
    return n < 0 ? n + 24 : n;
}

// Multiplies out the group: each general position is combined with each centring translation. The
// set removes duplicates and the order, so two descriptions of one group in the same setting
// compare equal.
std::set<Operation> OperationsOf(const CSymmetry& symmetry) {
    std::set<Operation> ops;
    for (int i = 0; i < symmetry.GetNGeneralPositions(); ++i) {
        double r[3][3], t[3];
        symmetry.GetGeneralPositionOperator(i, t, r);
        for (int k = 0; k < symmetry.GetNCentringTranslations(); ++k) {
            double c[3];
            symmetry.GetCentringTranslationOperator(k, c);
            std::vector<int> rotation, translation;
            for (int row = 0; row < 3; ++row) {
                for (int col = 0; col < 3; ++col) rotation.push_back(static_cast<int>(std::lround(r[row][col])));
                // The sum is reduced, not its parts: a translation of 1/2 with a centring of 1/2
                // gives 24/24, which is 0.
                translation.push_back(Twentyfourths(t[row] + c[row]));
            }
            ops.emplace(rotation, translation);
        }
    }
    return ops;
}

// "x-y+1/2,-x,z+2/3;..." as written by the oracle: terms [+-][n*]x|y|z and [+-]p/q.
std::set<Operation> ParseOperations(const std::string& text) {
    std::set<Operation> ops;
    std::istringstream list(text);
    for (std::string op; std::getline(list, op, ';');) {
        std::vector<int> rotation(9, 0), translation(3, 0);
        int row = 0;
        std::size_t i = 0;
        // The index is allowed to reach the end of the text, where the last row is closed just as
        // a comma closes the others. Each pass takes one term: "x-y+1/2" sets the rotation row to
        // 1, -1, 0 and its translation to 12.
        while (i <= op.size() && row < 3) {
            if (i == op.size() || op[i] == ',') {
                ++row;
                ++i;
                continue;
            }
            int sign = 1;
            if (op[i] == '+' || op[i] == '-') sign = op[i++] == '-' ? -1 : 1;
            // A number may be the factor of an axis or the numerator of a fraction; only the
            // character after it decides. `digits` tells a written 0 from no number at all.
            int n = 0;
            bool digits = false;
            while (i < op.size() && std::isdigit(static_cast<unsigned char>(op[i]))) {
                n = n * 10 + (op[i++] - '0');
                digits = true;
            }
            if (i < op.size() && op[i] == '/') {
                ++i;
                int q = 0;
                while (i < op.size() && std::isdigit(static_cast<unsigned char>(op[i]))) q = q * 10 + (op[i++] - '0');
                // The sign belongs to the whole fraction: "-1/4" is -6 and is stored as 18.
                translation[row] = Twentyfourths(sign * static_cast<double>(n) / q);
                continue;
            }
            if (i < op.size() && op[i] == '*') ++i;
            // Relies on the oracle's lower-case x, y and z, which give the columns 0, 1 and 2. A
            // bare letter has the factor 1.
            const int axis = op[i++] - 'x';
            rotation[row * 3 + axis] = sign * (digits ? n : 1);
        }
        ops.emplace(rotation, translation);
    }
    return ops;
}

// Null means that the file has to import exactly as the CSV states.
const KnownDeviation* DeviationOf(const std::string& file) {
    for (const KnownDeviation& d : kKnownDeviations) {
        if (file == d.file) return &d;
    }
    return nullptr;
}

// Runs once for each CSV row; the row itself is the parameter.
class SharedCifFile : public ::testing::TestWithParam<Expectation> {};

TEST_P(SharedCifFile, ImportsWithTheStatedGroupCellAndSites) {
    const Expectation& e = GetParam();
    const std::string path = std::string(KERBOS_SHARED_CIF_DIR) + "/" + e.file;
    // The CIF files are kept apart from the expectations, so a checkout without them skips these
    // tests and does not fail them.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared CIF files absent: " << path;
    const KnownDeviation* deviation = DeviationOf(e.file);
    if (deviation) RecordProperty("known_deviation", deviation->why);

    const platform::ScopedNotifyHandler quiet([](const std::string&, const std::string&, platform::NotifyIcon) {});
    const std::optional<std::string> contents = ReadFileBytes(path);
    ASSERT_TRUE(contents.has_value());
    std::optional<std::string_view> block;
    // A block is named only where the file has several, so files with one block also exercise the
    // import's default choice. The view points into the test parameter, which outlives the call.
    if (ListCifBlocks(*contents).size() > 1) block = e.block;

    CCrystal crystal;
    ASSERT_EQ(ImportCif(path, crystal, block), 1);
    EXPECT_EQ(crystal.GetTitle(), e.block);

    // The group, as a set of operations.
    std::set<Operation> expected;
    // With a Hall symbol the engine itself builds the reference group, and the setting number can
    // be checked too. Without one the oracle's operations are the reference and no number is
    // compared.
    if (!e.hall.empty()) {
        CSymmetry reference;
        ASSERT_EQ(reference.SetHallSymbol(e.hall.c_str()), 1) << e.hall;
        expected = OperationsOf(reference);
        EXPECT_EQ(crystal.GetSymmetry().GetHMNumber(), e.number);
    } else {
        expected = ParseOperations(e.operations);
    }
    EXPECT_EQ(OperationsOf(crystal.GetSymmetry()), expected) << "imported as " << crystal.GetSymmetry().GetHallSymbol();

    double cell[6];
    crystal.GetCell(cell, 1);
    for (int i = 0; i < 6; ++i) {
        // The value from the deviation table takes the place of the file's value for that one
        // parameter.
        const double want = deviation && deviation->cellIndex == i ? deviation->cellValue : e.cell[i];
        // The tolerance is relative: 0.009 degrees for an angle of 90, 0.0005 for a length of 5.
        EXPECT_NEAR(cell[i], want, 1e-4 * want) << "cell parameter " << i;
    }

    // Both totals are added up from the orbits that the crystal should accept, so a refused label
    // lowers them and the counts below still have to agree.
    int expectedSites = 0;
    int expectedAtoms = 0;
    const CAsymmUnit& unit = crystal.GetAsymmUnit();
    for (const auto& [label, images] : e.orbits) {
        const int index = unit.FindSite(label.c_str());
        if (deviation && deviation->refusedLabels.count(label)) {
            EXPECT_LT(index, 0) << label << " was expected to be refused";
            continue;
        }
        ++expectedSites;
        expectedAtoms += images;
        ASSERT_GE(index, 0) << label;
        EXPECT_EQ(unit.GetSite(index).GetMultiplicity(), images) << label;
    }
    // Compares two columns of the same CSV row, so a damaged orbit list is noticed whatever the
    // import did.
    EXPECT_EQ(static_cast<int>(e.orbits.size()), e.sites);
    EXPECT_EQ(crystal.GetNAsymmUnit(), expectedSites);
    EXPECT_EQ(crystal.GetNUnitCell(), expectedAtoms);
    // Refused sites are left out of the sum, so the oracle's total for the whole file holds only
    // where no deviation is listed.
    if (!deviation) {
        EXPECT_EQ(expectedAtoms, e.unitCellAtoms);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique.
// The extension is dropped and other characters replaced, so
// "pt-complex-I2c11-a-unique-cod2000318.cif" ends in "pt_complex_I2c11_a_unique_cod2000318". Two
// files that differ only in punctuation would collide.
std::string CaseName(const ::testing::TestParamInfo<Expectation>& info) {
    std::string name = info.param.file.substr(0, info.param.file.rfind('.'));
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// The rows are loaded while the tests are being registered, before any test body runs.
INSTANTIATE_TEST_SUITE_P(Expectations, SharedCifFile, ::testing::ValuesIn(LoadExpectations()), CaseName);

// The opposite direction to the parameterized test, which starts from the CSV and would not notice
// a CIF file that has no row there.
TEST(SharedCifFiles, EveryFileHasAnExpectation) {
    if (!std::filesystem::exists(KERBOS_SHARED_CIF_DIR)) GTEST_SKIP() << "shared CIF files absent";
    std::set<std::string> listed;
    for (const Expectation& e : LoadExpectations()) listed.insert(e.file);
    for (const auto& entry : std::filesystem::directory_iterator(KERBOS_SHARED_CIF_DIR)) {
        if (entry.path().extension() != ".cif") continue;
        EXPECT_TRUE(listed.count(entry.path().filename().string())) << entry.path();
    }
}

// The group of each file's symmetry loop alone (its Hall and H-M items removed), against the
// group the loop gave before a loop that forms no group was reported: every operation added, then
// completion.
TEST(SharedCifFiles, SymmetryLoopsGiveTheGroupTheyAlwaysGave) {
    if (!std::filesystem::exists(KERBOS_SHARED_CIF_DIR)) GTEST_SKIP() << "shared CIF files absent";
    std::vector<std::string> warnings;
    const platform::ScopedNotifyHandler record(
        [&](const std::string&, const std::string& text, platform::NotifyIcon) { warnings.push_back(text); });
    // Counts the blocks really compared, so that the test cannot pass because no file had a
    // symmetry loop.
    int loops = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KERBOS_SHARED_CIF_DIR)) {
        if (entry.path().extension() != ".cif") continue;
        const std::optional<std::string> contents = ReadFileBytes(entry.path().string());
        ASSERT_TRUE(contents.has_value());
        for (const std::string& name : ListCifBlocks(*contents)) {
            SCOPED_TRACE(entry.path().filename().string() + " " + name);
            std::optional<CifDataBlock> block = ReadCifDataBlock(*contents, name);
            ASSERT_TRUE(block.has_value());
            if (block->symmetryRows.empty()) continue;
            ++loops;
            CSymmetry before;
            // Starts the reference from an empty generator list, so that only the operations of
            // the loop shape the group.
            before.DeleteAllGenerators();
            for (const SymmetryRow& row : block->symmetryRows) before.AddGenerator(row.operation.c_str(), 0);
            ASSERT_EQ(before.CompleteSymmetry(), 1);
            // Both the older and the newer tag names have to go: a readable Hall item would be
            // used before the loop, and the test would then not look at the loop at all.
            for (const char* tag : {"symmetry_space_group_name_Hall", "space_group_name_Hall",
                                    "symmetry_space_group_name_H-M", "space_group_name_H-M_alt"})
                block->items.erase(tag);
            EXPECT_EQ(TranslateCifDataBlock(*block).hallSymbol, Utf8ToUtf16(before.GetHallSymbol()));
        }
    }
    EXPECT_GT(loops, 0);
    // The message is evaluated only when the expectation fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

}  // namespace
