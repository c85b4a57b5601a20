/*
 * Checks the reflections command on the cubic halite cell of edge 5.64 Angstrom, where spacings,
 * angles, multiplicities and absences can be worked out by hand. The JSON output is tested first,
 * for its keys, its nulls and its values, and then serves as the reference for the CSV rows.
 * Further tests cover the exclusions, the choice of radiation, the printed table, the error
 * messages, the notice for long lists and the help. The input file and the capturing of output
 * come from the shared diffraction fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kerbos/cli/commands.h"
#include "kerbos/cli/diffraction_fixture.h"
#include "kerbos/cli/help_listing.h"

namespace {

using kerbos::cli::Arguments;
using Json = nlohmann::ordered_json;

class ReflectionsCommand : public DiffractionCommand {
protected:
    CommandRun Reflections(const Arguments& args) { return Run(kerbos::cli::RunReflections, args); }

    // The JSON of a run that must succeed.
    Json ReflectionsJson(Arguments args) {
        args.push_back("--json");
        const CommandRun run = Reflections(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return Json::parse(run.out);
    }
};

// Key order counts in the comparisons made with this list, because ordered_json iterates in the
// order of the document.
std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Returns a pointer into the list passed in, so it is valid only while that document lives and
// stays unchanged. An absent triple gives nullptr; callers that dereference at once rely on the
// triple lying inside the limits they asked for.
const Json* Find(const Json& reflections, int h, int k, int l) {
    for (const Json& r : reflections)
        if (r["h"] == h && r["k"] == k && r["l"] == l) return &r;
    return nullptr;
}

// Bragg's law for the Cu wavelength, with d in Angstrom: 2.82 gives about 31.70 degrees. It needs
// d of at least 1.54056 / 2 = 0.77028, below which asin has no real result.
double CuTwoThetaDegrees(double d) { return 2.0 * std::asin(1.54056 / (2.0 * d)) * 180.0 / std::numbers::pi; }

TEST_F(ReflectionsCommand, JsonHasExactlyTheKeysAndNullWhereThereIsNoNumber) {
    // 0 0 0 (d has no value), 2 0 0 (reachable), 8 0 0 (d = 0.705 A: beyond Cu's reach).
    const Json document = ReflectionsJson({m_halite, "--hkl", "0", "8", "0", "0", "0", "0"});
    EXPECT_EQ(Keys(document), (std::vector<std::string>{"radiation", "reflections"}));
    EXPECT_EQ(Keys(document["radiation"]), (std::vector<std::string>{"xray", "wavelength", "target"}));
    EXPECT_EQ(document["radiation"]["xray"], true);
    EXPECT_EQ(document["radiation"]["wavelength"], 1.54056);
    EXPECT_EQ(document["radiation"]["target"], "Cu");
    // h runs from 0 to 8 with k and l fixed at 0, which makes nine triples. The dereferences of
    // Find below depend on this.
    ASSERT_EQ(document["reflections"].size(), 9u);
    const std::vector<std::string> keys{"h", "k", "l", "Fr", "Fi", "F2", "d", "two_theta", "multiplicity", "allowed"};
    for (const Json& r : document["reflections"]) EXPECT_EQ(Keys(r), keys) << r.dump();

    const Json& origin = *Find(document["reflections"], 0, 0, 0);
    EXPECT_TRUE(origin["d"].is_null());
    // The undiffracted beam has angle zero, so this is a number although d is null.
    EXPECT_EQ(origin["two_theta"], 0.0);
    const Json& r200 = *Find(document["reflections"], 2, 0, 0);
    // 5.64 / 2 = 2.82.
    EXPECT_NEAR(r200["d"].get<double>(), 2.82, 1e-12);
    EXPECT_NEAR(r200["two_theta"].get<double>(), CuTwoThetaDegrees(2.82), 1e-10);
    EXPECT_EQ(r200["allowed"], true);
    // F2 has to equal the squared modulus of the complex structure factor, within a relative
    // tolerance.
    EXPECT_NEAR(r200["F2"].get<double>(),
                r200["Fr"].get<double>() * r200["Fr"].get<double>() +
                    r200["Fi"].get<double>() * r200["Fi"].get<double>(),
                1e-9 * r200["F2"].get<double>());
    // 1 0 0 mixes odd and even indices, which the face-centred lattice forbids. Without
    // --exclude-absent it is still listed, marked as not allowed.
    EXPECT_EQ(Find(document["reflections"], 1, 0, 0)->at("allowed"), false);
    const Json& r800 = *Find(document["reflections"], 8, 0, 0);
    EXPECT_NEAR(r800["d"].get<double>(), 0.705, 1e-12);
    // The sine would be 1.54056 / (2 * 0.705) = 1.09, so no angle exists.
    EXPECT_TRUE(r800["two_theta"].is_null());
}

TEST_F(ReflectionsCommand, CsvHoldsTheSameNumbersAsJson) {
    // 0 0 0 is excluded because it has no d, and the rows below convert that column with stod,
    // which throws on text that is no number.
    const Arguments args{m_halite, "--two-theta", "20", "80", "--exclude-000"};
    const Json document = ReflectionsJson(args);
    Arguments csvArgs = args;
    csvArgs.push_back("--csv");
    const CommandRun csv = Reflections(csvArgs);
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::istringstream lines(csv.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "h,k,l,Fr,Fi,F2,d,two_theta,multiplicity,allowed");
    std::size_t row = 0;
    for (; std::getline(lines, line); ++row) {
        // Stops before the index runs past the JSON list if the CSV has too many rows.
        ASSERT_LT(row, document["reflections"].size());
        const Json& r = document["reflections"][row];
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        // Fatal, since the checks below index up to field 9.
        ASSERT_EQ(fields.size(), 10u) << line;
        EXPECT_EQ(std::stoi(fields[0]), r["h"].get<int>());
        EXPECT_EQ(std::stoi(fields[1]), r["k"].get<int>());
        EXPECT_EQ(std::stoi(fields[2]), r["l"].get<int>());
        // 17 significant digits: the very same doubles.
        EXPECT_EQ(std::stod(fields[5]), r["F2"].get<double>()) << line;
        EXPECT_EQ(std::stod(fields[6]), r["d"].get<double>()) << line;
        EXPECT_EQ(std::stod(fields[7]), r["two_theta"].get<double>()) << line;
        EXPECT_EQ(std::stoi(fields[8]), r["multiplicity"].get<int>());
        EXPECT_EQ(fields[9], r["allowed"].get<bool>() ? "1" : "0");
    }
    // Catches a CSV that ends early, which the loop alone would accept.
    EXPECT_EQ(row, document["reflections"].size());
    // Two empty lists would agree as well, so at least one row is required.
    EXPECT_GT(row, 0u);
}

TEST_F(ReflectionsCommand, ExclusionsLeaveOneAllowedReflectionPerClass) {
    const Json document = ReflectionsJson(
        {m_halite, "--two-theta", "20", "60", "--exclude-absent", "--exclude-equiv", "--exclude-000"});
    const Json& list = document["reflections"];
    // Within 20-60 degrees: 1 1 1, 2 0 0, 2 2 0, 3 1 1, 2 2 2 (each once), nothing absent.
    ASSERT_EQ(list.size(), 5u) << list.dump();
    // The counts come from permutations and signs: 2 2 0 has three places for the zero times four
    // signs, 12; 3 1 1 has three places for the 3 times eight signs, 24.
    const int multiplicities[] = {8, 6, 12, 24, 8};
    // The sums h^2 + k^2 + l^2. In a cubic cell d is the edge over the root of this sum, so 3 1 1
    // has 5.64 / sqrt(11), about 1.70 Angstrom.
    const double squares[] = {3, 4, 8, 11, 12};
    // Comparing by position also checks that the list runs by rising angle.
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(list[i].dump());
        EXPECT_EQ(list[i]["allowed"], true);
        EXPECT_EQ(list[i]["multiplicity"], multiplicities[i]);
        const int h = list[i]["h"], k = list[i]["k"], l = list[i]["l"];
        // The sum is the same for all equivalents, so the test does not depend on which member
        // represents its class.
        EXPECT_EQ(h * h + k * k + l * l, squares[i]);
        EXPECT_NEAR(list[i]["two_theta"].get<double>(), CuTwoThetaDegrees(5.64 / std::sqrt(squares[i])), 1e-10);
    }
    // Without the exclusions the forbidden 1 1 0 (31.7 degrees) and the equivalents come back.
    const Json all = ReflectionsJson({m_halite, "--two-theta", "20", "60"});
    ASSERT_NE(Find(all["reflections"], 1, 1, 0), nullptr);
    EXPECT_EQ(Find(all["reflections"], 1, 1, 0)->at("allowed"), false);
    // The negative of 1 1 1 is one of the equivalents that --exclude-equiv would have folded away.
    EXPECT_NE(Find(all["reflections"], -1, -1, -1), nullptr);
}

TEST_F(ReflectionsCommand, RadiationOptionsChooseTheRadiation) {
    struct Case {
        Arguments options;
        bool xray;
        double wavelength;
        // A Json value so that a case can expect either a name or null: nullptr becomes JSON null.
        Json target;
    };
    // A target is found whatever the case of its letters, here mo, and reported as Mo. A bare
    // wavelength is still X-rays but names no target.
    const Case cases[] = {
        {{}, true, 1.54056, "Cu"},
        {{"--target", "mo"}, true, 0.7093, "Mo"},
        {{"--wavelength", "1.2"}, true, 1.2, nullptr},
        {{"--neutron", "1.5"}, false, 1.5, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        // Equal lower and upper limits leave the single triple 1 1 1.
        Arguments args{m_halite, "--hkl", "1", "1", "1", "1", "1", "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Json document = ReflectionsJson(args);
        EXPECT_EQ(document["radiation"]["xray"], c.xray);
        EXPECT_EQ(document["radiation"]["wavelength"], c.wavelength);
        EXPECT_EQ(document["radiation"]["target"], c.target);
        ASSERT_EQ(document["reflections"].size(), 1u);
        const double d = 5.64 / std::sqrt(3.0);
        // The spacing is fixed, so the angle shows that the chosen wavelength was used: Mo gives
        // about 12.5 degrees where Cu gives 27.4.
        EXPECT_NEAR(document["reflections"][0]["two_theta"].get<double>(),
                    2.0 * std::asin(c.wavelength / (2.0 * d)) * 180.0 / std::numbers::pi, 1e-10);
    }
}

TEST_F(ReflectionsCommand, TablePrintsTheRadiationAndOneLinePerReflection) {
    const CommandRun run = Reflections({m_halite, "--hkl", "0", "1", "0", "1", "0", "1", "--exclude-absent"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::istringstream lines(run.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "radiation: Cu K-alpha1 X-rays, 1.54056 A, with K-alpha2");
    std::getline(lines, line);
    EXPECT_EQ(line, "reflections: 2");  // 0 0 0 and 1 1 1; the mixed-parity triples are absent
    std::getline(lines, line);
    // These prefix checks cover the columns up to 2theta; the rest of the line may vary.
    EXPECT_EQ(line.rfind("   h    k    l            d    2theta", 0), 0u) << line;
    std::getline(lines, line);
    // The table prints a dash where JSON has null.
    EXPECT_EQ(line.rfind("   0    0    0            -    0.0000", 0), 0u) << line;
    std::getline(lines, line);
    // 5.64 / sqrt(3) = 3.256256.
    EXPECT_EQ(line.rfind("   1    1    1     3.256256   27.3665", 0), 0u) << line;
    // Reading on must fail, so no further line follows the two reflections.
    EXPECT_FALSE(std::getline(lines, line));
}

TEST_F(ReflectionsCommand, BadCommandLinesAndInputsSayWhatIsWrong) {
    const std::string absent = (m_dir / "absent.cif").string();
    struct Case {
        Arguments args;
        int status;
        std::string message;  // a part of err
    };
    // A word after --block is taken as its value even if it looks like an option, so '--d' becomes
    // a block name and the run fails with 1. Options with several numbers stop at the next option
    // instead: --two-theta 10 --json is short of a value and gives 2.
    const Case cases[] = {
        {{}, 2, "kerbos reflections: missing FILE\nusage: kerbos reflections FILE"},
        {{m_halite, "--two-theta", "10", "x"}, 2, "kerbos reflections: --two-theta: 'x' is not a number\n"},
        {{m_halite, "--two-theta", "10", "nan"}, 2, "--two-theta: 'nan' is not a number"},
        {{m_halite, "--hkl", "0", "1.5", "0", "1", "0", "1"}, 2, "--hkl: '1.5' is not a whole number"},
        {{m_halite, "--hkl", "0", "1", "0", "1", "0"}, 2, "--hkl needs 6 values"},
        {{m_halite, "--d", "1"}, 2, "--d needs 2 values"},
        {{m_halite, "--two-theta", "10", "--json"}, 2, "kerbos reflections: --two-theta needs 2 values\n"},
        {{m_halite, "--block", "--d", "--d", "1", "2"}, 1, "has no data block '--d'"},
        {{m_halite, "--target"}, 2, "--target needs a value"},
        {{m_halite, "--target", "Cu", "--neutron", "1"}, 2, "give only one of --target, --wavelength and --neutron"},
        {{m_halite, "--d", "1", "2", "--hkl", "0", "0", "0", "0", "0", "0"},
         2,
         "give only one of --two-theta, --d and --hkl"},
        {{m_halite, "--json", "--csv"}, 2, "give either --json or --csv, not both"},
        {{m_halite, "other.cif"}, 2, "unexpected argument 'other.cif'"},
        {{m_halite, "--target", "Xx"}, 1, "kerbos reflections: unknown target 'Xx'\n"},
        {{m_halite, "--wavelength", "0"}, 1, "--wavelength must be a positive wavelength in Angstrom"},
        {{m_halite, "--neutron", "-1"}, 1, "--neutron must be a positive wavelength in Angstrom"},
        {{absent}, 1, "kerbos reflections: cannot read '" + absent + "'\n"},
        {{m_halite, "--block", "other"}, 1, "has no data block 'other' with atom sites"},
        // Limits beyond the library's bound of the index box are refused before any work.
        {{m_halite, "--hkl", "-5000", "5000", "0", "0", "0", "0"}, 1, "kerbos reflections: "},
        {{m_halite, "--d", "0.0001", "10"}, 1, "kerbos reflections: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandRun run = Reflections(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// A list built from millions of index triples is announced on stderr before the work starts;
// a short one says nothing there.
TEST_F(ReflectionsCommand, ALongListIsAnnouncedOnStderr) {
    // 5.64 / 0.08 = 70.5, rounded up to 71, so each index runs from -71 to 71: 143 values, and
    // 143^3 = 2924207. The number counts the triples examined, not the lines printed, which
    // --exclude-equiv reduces.
    const CommandRun longList = Reflections({m_halite, "--d", "0.08", "0.1", "--exclude-equiv", "--csv"});
    ASSERT_EQ(longList.status, 0) << longList.err;
    // The notice goes to stderr so that the CSV on stdout stays parseable.
    EXPECT_EQ(longList.err, "kerbos reflections: examining 2924207 index triples ...\n");
    EXPECT_GT(std::count(longList.out.begin(), longList.out.end(), '\n'), 100);
    // The same arithmetic gives indices from -6 to 6, or 13^3 = 2197 triples, too few for a
    // notice.
    const CommandRun shortList = Reflections({m_halite, "--d", "1", "10", "--csv"});
    ASSERT_EQ(shortList.status, 0) << shortList.err;
    EXPECT_EQ(shortList.err, "");
}

TEST_F(ReflectionsCommand, HelpListsTheOptionsAndExitsZero) {
    const CommandRun help = Reflections({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: kerbos reflections FILE [--block NAME]", 0), 0u) << help.out;
    EXPECT_TRUE(ListsOption(help.out, "--hkl HMIN HMAX KMIN KMAX LMIN LMAX", "every index triple within these limits"))
        << help.out;
    EXPECT_TRUE(ListsOption(help.out, "--exclude-equiv", "one reflection per class of symmetry equivalents"))
        << help.out;
    EXPECT_TRUE(ListsOption(help.out, "--neutron L", "neutrons of wavelength L (Angstrom)")) << help.out;
    // Help takes precedence wherever it stands, even on a line that would otherwise run.
    EXPECT_EQ(Reflections({m_halite, "--hkl", "1", "1", "1", "1", "1", "1", "-h"}).out, help.out);
    // The unknown target, which fails with 1 in the table of bad inputs, is not looked up once
    // help is asked for.
    EXPECT_EQ(Reflections({"--target", "Xx", "--help", m_halite}).out, help.out);
}

}  // namespace
