// girovan-cli run in process: kerbos is registered into a temporary registry and reached only
// through the component runtime, as the program reaches it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "girovan/cli/calculator.h"
#include "girovan/description/projectfile.h"
#include "girovan/description/state.h"
#include "girovan/project_fixture.h"
#include "test_paths.h"

namespace {

using namespace girovan;
namespace fs = std::filesystem;

// What one run of the calculator left behind. The status starts at -1, which is none of the codes
// 0, 1 and 2 the tests expect, so an Outcome that was never filled in cannot pass for a finished
// run.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The numbers on the line of `key` in the calculator's JSON, which writes one key a line.
std::vector<double> JsonNumbers(const std::string& json, const std::string& key) {
    // The search text includes both quotes and the colon, so "NX" does not stop at "NXY", nor
    // "minima" at "minima_starts".
    const std::size_t at = json.find("\"" + key + "\":");
    // A missing key gives an empty vector. Tests that then call at(0) get an exception, which
    // GoogleTest reports as a failure, instead of a read past the end.
    if (at == std::string::npos) return {};
    const std::size_t end = json.find('\n', at);
    // The 3 stands for the two quotes and the colon: for NX the value starts 2 + 3 = 5 characters
    // after the opening quote.
    std::string line = json.substr(at + key.size() + 3, end - at - key.size() - 3);
    // With brackets and commas turned into blanks, one loop reads a number, a vector and a matrix
    // alike. A matrix comes out flat, row after row: [[1, 0], [0, 1]] gives 1 0 0 1.
    for (char& c : line)
        if (c == '[' || c == ']' || c == ',') c = ' ';
    std::istringstream in(line);
    std::vector<double> values;
    // Reading ends at the first word that is not a number, so a key whose value is a string or
    // true gives no values. Such keys are checked by searching the raw text instead.
    for (double v; in >> v;) values.push_back(v);
    return values;
}

// Takes the quotes in pairs and returns what stands between them, in order of appearance. Nothing
// here tells a key from a string value, so the result is the list of keys only for JSON whose
// values are all numbers.
std::vector<std::string> JsonKeys(const std::string& json) {
    std::vector<std::string> keys;
    for (std::size_t at = json.find('"'); at != std::string::npos; at = json.find('"', at + 1)) {
        const std::size_t close = json.find('"', at + 1);
        keys.push_back(json.substr(at + 1, close - at - 1));
        // Continue from the closing quote; otherwise it would be taken for the opening quote of
        // the next string.
        at = close;
    }
    return keys;
}

// True when `help` lists OPTION on a line of its own with DESCRIPTION after it, on that line or
// on the next one (where CLI11 puts the description of a long option).
bool ListsOption(const std::string& help, const std::string& option, const std::string& description) {
    // The line break and the two blanks of indentation tie the match to the start of a help line,
    // so an option named inside the description of another one does not count.
    const std::string start = "\n  " + option;
    for (std::size_t at = help.find(start); at != std::string::npos; at = help.find(start, at + 1)) {
        const std::size_t end = at + start.size();
        if (end == help.size() || (help[end] != ' ' && help[end] != '\n')) continue;  // a longer name
        const std::size_t from = help.find_first_not_of(" \n", end);
        // The description must be followed directly by a line break. A help text that goes on
        // after the expected words, or that is wrapped in the middle of them, is therefore no
        // match.
        return from != std::string::npos && help.compare(from, description.size() + 1, description + "\n") == 0;
    }
    return false;
}

// Fixture for the runs in process. The base class provides the registry and the directory m_dir;
// this class adds a default project in it and Calc, which runs the program on string streams.
// GoogleTest builds a new fixture for each test, so a test may add files to m_dir or write other
// projects without touching what the next one starts from.
class Calculator : public projecttest::KerbosRegistry {
protected:
    void SetUp() override {
        KerbosRegistry::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the project would be written although the directory or the registry was not set up.
        if (HasFatalFailure()) return;
        m_project = m_dir + "/default.gyr";
        projecttest::WriteDefaultProject(m_project);
    }
    // Runs the calculator on words as they follow the program name; the name itself is not among
    // them. Both streams are captured separately, so a test can tell results from messages. The
    // optional last parameter of RunCalculator, terminal, keeps its default here.
    static Outcome Calc(const std::vector<std::string>& args) {
        std::ostringstream out, err;
        Outcome run;
        run.status = cli::RunCalculator(args, out, err);
        run.out = out.str();
        run.err = err.str();
        return run;
    }

    // Path of the default project, valid once SetUp has run. Tests that need a changed project
    // write a second file and leave this one alone.
    std::string m_project;
};

// Pins the order of the sections of the text report as well as their wording.
TEST_F(Calculator, DefaultProjectPrintsTheSummaryAndThenTheResults) {
    const Outcome run = Calc({m_project});
    ASSERT_EQ(run.status, 0) << run.err;
    // The texts are compared character for character, so the blanks at the ends of lines and the
    // widths between columns belong to the expected output and must not be tidied up.
    const std::vector<std::string> inOrder = {
        " Dummy atom in structure  \n\nOptical Rotation to be calculated\n",
        "\nCell parameters\n4.00000        4.00000      4.00000      90.00000      90.00000      90.00000\n",
        "R = 1.77250     RS = 4.00000\n",
        "Lambda = 5000   Mean Refractive Index = 1.50000\n",
        "Cryst Direction is  [0 0 1]\n",
        "High frequency dielectric tensor \n",
        "OPTICAL ROTATORY POWER IN DEGREES/MM\n",
    };
    std::size_t from = 0;
    for (const std::string& text : inOrder) {
        const std::size_t at = run.out.find(text, from);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << text << "\n" << run.out;
        // The next search starts behind this match. A section printed too early is then reported
        // as missing, and one piece of output cannot serve two entries.
        from = at + text.size();
    }
    // The report ends with a line holding nothing but 0.0000: a line break, six characters and a
    // line break make the 8 characters compared.
    EXPECT_EQ(run.out.substr(run.out.size() - 8), "\n0.0000\n");
}

// Renormalising is switched off so that the polarisability of 1 enters the sums as given and the
// expected values can be worked out by hand.
TEST_F(Calculator, JsonOfTheDefaultProjectWithoutRenormalisation) {
    const Outcome run = Calc({"--json", "--renormalise", "off", m_project});
    ASSERT_EQ(run.status, 0) << run.err;
    // Compares the names and their order at once. As JsonKeys would also pick up string values,
    // equality further shows that this output holds none.
    EXPECT_EQ(JsonKeys(run.out), (std::vector<std::string>{"epsilon", "eigenvalues", "eigenvectors", "NX", "NY", "NZ",
                                                           "NXY", "NYZ", "NXZ", "G", "rho", "volume", "atoms"}));
    // One unit polarisability in a 64 A^3 cubic cell: 1 + 4 pi alpha_eff / V with the Lorentz
    // field alpha_eff = alpha / (1 - 4 pi alpha / 3 V).
    constexpr double kEpsilon = 1.21010059;
    // By numbers: 4 pi / 64 = 0.19635, a third of it is 0.06545, and 0.19635 / (1 - 0.06545) =
    // 0.2101006, which added to 1 gives kEpsilon.
    const std::vector<double> epsilon = JsonNumbers(run.out, "epsilon");
    ASSERT_EQ(epsilon.size(), 9u);
    // The nine numbers are a 3 by 3 matrix in one row, so the diagonal is at 0, 4 and 8, the
    // positions divisible by 4.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(epsilon[i], i % 4 == 0 ? kEpsilon : 0.0, 1e-8) << i;
    const std::vector<double> eigenvalues = JsonNumbers(run.out, "eigenvalues");
    ASSERT_EQ(eigenvalues.size(), 3u);
    for (double e : eigenvalues) EXPECT_NEAR(e, kEpsilon, 1e-8);
    EXPECT_EQ(JsonNumbers(run.out, "eigenvectors").size(), 9u);
    // A principal index is the square root of its eigenvalue, here about 1.1000457 in all three
    // directions.
    for (const char* key : {"NX", "NY", "NZ"}) EXPECT_NEAR(JsonNumbers(run.out, key).at(0), std::sqrt(kEpsilon), 1e-8);
    for (const char* key : {"NXY", "NYZ", "NXZ", "rho"}) EXPECT_NEAR(JsonNumbers(run.out, key).at(0), 0.0, 1e-12);
    EXPECT_EQ(JsonNumbers(run.out, "G").size(), 9u);
    EXPECT_NEAR(JsonNumbers(run.out, "volume").at(0), 64.0, 1e-9);
    EXPECT_EQ(JsonNumbers(run.out, "atoms"), std::vector<double>{1.0});
}

// Gives each option to the same default project and checks its effect by two texts, one that must
// appear and one that must not. The second matters where the first could be printed with or
// without the option, as the cell volume could in the --bonds row.
TEST_F(Calculator, OptionsReachTheReports) {
    struct Case {
        std::vector<std::string> options;
        std::string present;
        std::string absent;
    };
    // For R, wavelength and direction the absent text is the line that the default project prints,
    // as the first test of this fixture shows. The words are the program's own, down to the
    // spelling "calulated"; changing them here alone breaks the match.
    const Case cases[] = {
        {{"--title", "Cubic test"}, "Cubic test\n\n", " Dummy atom"},
        {{"--rotation", "off"}, "Only refractive indices to be calculated\n", " G TENSOR"},
        {{"--ellipsoids", "off"}, "Polarisability ellipsoids not calulated\n", " Polarisability Ellipsoids"},
        {{"--axes", "on"}, "Eigenvalues and Eigenvectors of Ellipsoids\n", "Ellipsoid axes and eigenvectors not"},
        {{"--renormalise", "off"}, "Do not renormalise polarisabilities\n", "Renormalised Polarisabilities"},
        {{"--bonds", "off"}, "Unit cell Volume = ", "Bond distance check"},
        {{"--direction", "1", "0", "0"}, "Cryst Direction is  [1 0 0]\n", "Cryst Direction is  [0 0 1]"},
        {{"--lambda", "6000", "--index", "1.6"}, "Lambda = 6000   Mean Refractive Index = 1.60000\n", "Lambda = 5000"},
        {{"--R", "2"}, "R = 2.00000     RS = 4.00000\n", "R = 1.77250"},
        {{"--cell", "5", "5", "5", "90", "90", "90"}, "5.00000        5.00000      5.00000", "4.00000        4.00000"},
        {{"--alpha", "Si=2,3,4", "--renormalise", "off"},
         "2.0000    3.0000    4.0000    0.0000    0.0000    0.0000",
         "1.0000    1.0000    1.0000"},
    };
    for (const Case& c : cases) {
        // The table stays constant, so the options are copied before INPUT is added as the last
        // word. The first word, the option's name, labels a failure through the trace.
        std::vector<std::string> args = c.options;
        SCOPED_TRACE(args.front());
        args.push_back(m_project);
        const Outcome run = Calc(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.present), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(c.absent), std::string::npos) << run.out;
    }
}

// Checks that a new space group and a new tensor both reach the atoms that the symmetry generates,
// not just the one atom listed in the project.
TEST_F(Calculator, SpaceGroupAndAlphaArePushedToTheComponent) {
    // The face centring puts four copies of the atom at the origin into the cell, each with the
    // tensor given by --alpha (not renormalised, so the Summary shows it as given).
    const Outcome run = Calc(
        {"--spacegroup", "F m -3 m", "--alpha", "Si=0.5,0.5,0.5", "--renormalise", "off", m_project});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Space Group\nF m -3 m\n"), std::string::npos) << run.out;
    const std::string atomLine = "0.5000    0.5000    0.5000    0.0000    0.0000    0.0000\n";
    std::size_t atoms = 0;
    // Counts the lines by searching on from one character after each hit. The text holds its only
    // line break at the end, so two hits cannot overlap and none is counted twice.
    for (std::size_t at = run.out.find(atomLine); at != std::string::npos; at = run.out.find(atomLine, at + 1)) ++atoms;
    EXPECT_EQ(atoms, 4u) << run.out;
    // The atom count is independent of renormalising, which is why this run may leave the option
    // out.
    const Outcome json = Calc({"--json", "--spacegroup", "F m -3 m", "--alpha", "Si=0.5,0.5,0.5", m_project});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(JsonNumbers(json.out, "atoms"), std::vector<double>{4.0});
}

// Saving is checked from two sides: the values read back from the project, and a second run that
// has to behave as the first.
TEST_F(Calculator, SaveWritesTheProjectAsTheOptionsLeftIt) {
    const std::string saved = m_dir + "/saved.gyr";
    const Outcome first = Calc(
        {"--title", "Saved", "--lambda", "6000", "--alpha", "Si=2,2,2", "--save", saved, m_project});
    ASSERT_EQ(first.status, 0) << first.err;
    // Reads the file with the library's own reader, which shows that the options went into the
    // project and not only into the report of the run.
    ProgramState state;
    ReadProject(state, saved);
    EXPECT_EQ(state.Cryst.Title.str(), "Saved");
    EXPECT_EQ(state.Cryst.Lambda, 6000.0);
    EXPECT_EQ(state.Cryst.AsymPolar[2][2][1], 2.0);
    const Outcome again = Calc({saved});
    ASSERT_EQ(again.status, 0) << again.err;
    // The second run gets no options, so title, wavelength and tensor can come only from the saved
    // file. Equal output to the last character also means that saving loses nothing the report
    // shows.
    EXPECT_EQ(again.out, first.out);
}

// Covers both kinds of failure. Status 2 is for words of the command line that cannot be
// understood; status 1 is for a run that was understood but could not be carried out.
TEST_F(Calculator, BadInputFailsWithTheMessage) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::string missing = m_dir + "/missing.gyr";
    const std::string damaged = m_dir + "/damaged.gyr";
    {
        std::ofstream file(damaged);
        file << "title\n1  1  0  1\n P 1\n4.0000   4.x000   4.0000   90.0000   90.0000   90.0000\n";
    }
    const std::string missingCif = m_dir + "/missing.cif";
    // An unknown label such as Xx has status 1, not 2: which labels exist is known only once the
    // structure has been read. A tensor with two components is wrong whatever INPUT holds, so it
    // has status 2.
    const Case cases[] = {
        {{}, 2, "no INPUT given"},
        {{"--bogus", m_project}, 2, "unknown option --bogus"},
        {{"--scan", "Si", "0", "1"}, 2, "--scan needs 4 arguments"},
        {{"--scan", "Si", "0.5", "0.1", "x", m_project}, 2, "--scan: \"x\" is not an integer"},
        {{"--csv", "out.csv", m_project}, 2, "--csv goes with --scan"},
        {{"--scan", "Si", "0.1", "0.1", "-1", m_project}, 2, "STEPS must not be negative"},
        {{"--json", "--scan", "Si", "0.5", "0.1", "2", m_project}, 2, "--json describes one calculation"},
        {{"--scan", "Xx", "0.5", "0.1", "2", m_project}, 1, "Xx"},
        {{"--lambda", "5e3x", m_project}, 2, "--lambda: \"5e3x\" is not a number"},
        {{"--direction", "1", "x", "0", m_project}, 2, "--direction: \"x\" is not an integer"},
        {{"--rotation", "yes", m_project}, 2, "--rotation: expected on or off"},
        {{"--alpha", "Si=1,2", m_project}, 2, "--alpha: expected 3 or 6 tensor components"},
        {{"--alpha", "Si=1,,2", m_project}, 2, "--alpha: \"\" is not a number"},
        {{"--cell", "4", "4", "4", m_project}, 2, "--cell needs 6 arguments"},
        {{m_project, m_project}, 2, "more than one INPUT"},
        {{missing}, 1, missing},
        {{damaged}, 1, damaged + ", line 4"},
        {{missingCif}, 1, missingCif + ": no such file"},
        {{"--alpha", "Xx=1,1,1", m_project}, 1, "no atom of the asymmetric unit is labelled \"Xx\""},
        {{"--alpha", "Si=0,0,0", m_project}, 1, "One of your atoms has zero polarisability"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome run = Calc(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// The complete usage text that follows a usage error, compared as a whole. A new or reworded
// option must be changed here together with the program. The text of --help is a different one,
// with longer descriptions, and is checked by its own test.
constexpr const char* kUsage =
    "usage: girovan-cli [options] INPUT\n"
    "  INPUT                       a project file (.gyr) or a CIF\n"
    "  --title TEXT                structure title\n"
    "  --lambda L                  wavelength, Angstrom\n"
    "  --index N                   mean refractive index\n"
    "  --direction U V W           direction of propagation\n"
    "  --rotation on|off           optical rotation included\n"
    "  --ellipsoids on|off         ellipsoids output\n"
    "  --axes on|off               calculate ellipsoid axes\n"
    "  --renormalise on|off        renormalise polarisabilities\n"
    "  --bonds on|off              calculate bonds\n"
    "  --R R                       Ewald parameter R\n"
    "  --cell a b c alpha beta gamma   cell, Angstrom and degrees\n"
    "  --spacegroup SYMBOL         space group\n"
    "  --alpha LABEL=a11,a22,a33[,a23,a13,a12]   polarisability of an atom, cubic Angstrom\n"
    "  --save FILE.gyr             write the project after the options\n"
    "  --json                      results as one JSON object\n"
    "  --scan LABEL START INC STEPS  scan the isotropic polarisability of an atom instead of Go\n"
    "  --csv FILE                  with --scan: also write the Scan Results table as CSV\n"
    "  --fit-indices NX=..,NY=..,NZ=.. | no=..,ne=..   fit the polarisabilities to measured indices\n"
    "  --fit-by element|label      with --fit-indices: one polarisability per element or per label\n"
    "  --fit-start NAME=A,...      with --fit-indices: start values, cubic Angstrom\n"
    "  --max-memory SIZE           most memory the calculation may use: bytes, or with K, M, G\n"
    "  --threads N                 threads of the lattice sums, 1 to 1024 (default: every CPU)\n"
    "  --batch DIR|LIST            every CIF or project of a folder or a list, one JSON line each\n"
    "  --out FILE                  with --batch: the results file, appended to (results.jsonl)\n"
    "  --jobs N                    with --batch: structures at once (default: as the threads allow)\n"
    "  --distributed               under mpirun: the Go over every rank (ScaLAPACK)\n"
    "  --help                      this text\n";

// The words are read in order and the first that cannot be understood is named: an option only
// as a whole word spelled as listed, its arguments taken as they come, one INPUT.
TEST_F(Calculator, UsageErrorsNameTheFirstBadWordAndShowTheUsage) {
    // The message is written without the "girovan-cli: " in front and the usage text behind it,
    // which the comparison below adds.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string p = m_project;
    // The rows fix which complaint wins. In "a b --lambda" the second INPUT is met before the
    // option without its argument, so the INPUT is named. In "--spacegroup -P 2ybc" the option
    // takes only -P, 2ybc becomes INPUT, and the project is then one too many. Checks across
    // options come after the reading: a scan with -1 steps and no INPUT is told about the INPUT.
    const Case cases[] = {
        {{}, "no INPUT given"},
        {{"--json", "--renormalise", "off"}, "no INPUT given"},
        {{"--scan", "Si", "1", "1", "-1", "--json"}, "no INPUT given"},
        {{"--bogus", p}, "unknown option --bogus"},
        {{"-x", p}, "unknown option -x"},
        {{"-5", p}, "unknown option -5"},
        {{"--", p}, "unknown option --"},
        {{"-hx"}, "unknown option -hx"},
        {{"--lambda=6000", p}, "unknown option --lambda=6000"},
        {{"--json=1", p}, "unknown option --json=1"},
        {{"--Lambda", "6000", p}, "unknown option --Lambda"},
        {{"--help", "--bogus"}, "unknown option --bogus"},
        {{"--bogus", "--help"}, "unknown option --bogus"},
        {{"--bogus", "--lambda", "x", p}, "unknown option --bogus"},
        {{"--lambda", "x", "--bogus", p}, "--lambda: \"x\" is not a number"},
        {{p, p}, "more than one INPUT: " + p + ", " + p},
        {{"a", "b", "--lambda"}, "more than one INPUT: a, b"},
        {{"a", "b", "--bogus"}, "more than one INPUT: a, b"},
        {{"--spacegroup", "-P", "2ybc", p}, "more than one INPUT: 2ybc, " + p},
        {{p, "--lambda"}, "--lambda needs 1 argument"},
        {{"--direction", "1", "0"}, "--direction needs 3 arguments"},
        {{"--cell", "4", "4", "4", p}, "--cell needs 6 arguments"},
        {{"--scan", "Si", "0", "1"}, "--scan needs 4 arguments"},
        {{"--lambda", "-x", p}, "--lambda: \"-x\" is not a number"},
        {{"--lambda", "+5", p}, "--lambda: \"+5\" is not a number"},
        {{"--lambda", "nan", p}, "--lambda: \"nan\" is not a number"},
        {{"--lambda", "1e999", p}, "--lambda: \"1e999\" is not a number"},
        {{"--index", "", p}, "--index: \"\" is not a number"},
        {{"--R", " 2", p}, "--R: \" 2\" is not a number"},
        {{"--direction", "1.5", "0", "0", p}, "--direction: \"1.5\" is not an integer"},
        {{"--direction", "99999999999", "0", "0", p}, "--direction: \"99999999999\" is not an integer"},
        {{"--scan", "Si", "x", "0.1", "2", p}, "--scan: \"x\" is not a number"},
        {{"--scan", "Si", "0.5", "0.1", "-1", p}, "--scan: STEPS must not be negative"},
        {{"--bonds", "ON", p}, "--bonds: expected on or off, not \"ON\""},
        {{"--alpha", "=1,1,1", p}, "--alpha: expected LABEL=a11,a22,a33[,a23,a13,a12], not \"=1,1,1\""},
        {{"--alpha", "Si", p}, "--alpha: expected LABEL=a11,a22,a33[,a23,a13,a12], not \"Si\""},
        {{"--alpha", "Si=1,1,1,1", p}, "--alpha: expected 3 or 6 tensor components, not 4"},
        {{"--help", "--csv", "x"}, "--csv goes with --scan"},
        {{"--json", "--scan", "Si", "0.5", "0.1", "2", p}, "--json describes one calculation, not a --scan"},
        {{"--max-memory", "lots", p}, "--max-memory: \"lots\" is not a size in bytes (a K, M or G may follow)"},
        {{"--max-memory", "0", p}, "--max-memory: \"0\" is not a size in bytes (a K, M or G may follow)"},
        {{"--max-memory", "2T", p}, "--max-memory: \"2T\" is not a size in bytes (a K, M or G may follow)"},
        {{p, "--max-memory"}, "--max-memory needs 1 argument"},
        {{"--threads", "0", p}, "--threads: \"0\" is not a thread count from 1 to 1024"},
        {{"--threads", "-2", p}, "--threads: \"-2\" is not a thread count from 1 to 1024"},
        {{"--threads", "many", p}, "--threads: \"many\" is not a thread count from 1 to 1024"},
        {{"--threads", "2.5", p}, "--threads: \"2.5\" is not a thread count from 1 to 1024"},
        {{"--threads", "", p}, "--threads: \"\" is not a thread count from 1 to 1024"},
        {{"--threads", "1025", p}, "--threads: \"1025\" is not a thread count from 1 to 1024"},
        {{"--threads", "99999999999", p}, "--threads: \"99999999999\" is not a thread count from 1 to 1024"},
        {{p, "--threads"}, "--threads needs 1 argument"},
        {{"--fit-indices", "no=1.5", p}, "--fit-indices: expected NX=..,NY=..,NZ=.. or no=..,ne=.., not \"no=1.5\""},
        {{"--fit-indices", "no=1.5,NZ=1.6", p},
         "--fit-indices: expected NX=..,NY=..,NZ=.. or no=..,ne=.., not \"no=1.5,NZ=1.6\""},
        {{"--fit-indices", "NX=1.5,NX=1.5,NZ=1.6", p},
         "--fit-indices: expected NX=..,NY=..,NZ=.. or no=..,ne=.., not \"NX=1.5,NX=1.5,NZ=1.6\""},
        {{"--fit-indices", "no=1.5,ne=x", p}, "--fit-indices: \"x\" is not a number"},
        {{"--fit-indices", "no=1.5,ne=1.6", "--fit-by", "atom", p},
         "--fit-by: expected element or label, not \"atom\""},
        {{"--fit-by", "label", p}, "--fit-by goes with --fit-indices"},
        {{"--fit-start", "Si=1", p}, "--fit-start goes with --fit-indices"},
        {{"--fit-indices", "no=1.5,ne=1.6", "--fit-start", "Si", p}, "--fit-start: expected NAME=A,..., not \"Si\""},
        {{"--fit-indices", "no=1.5,ne=1.6", "--scan", "Si", "0.5", "0.1", "2", p},
         "--fit-indices and --scan are two different runs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Outcome run = Calc(c.args);
        EXPECT_EQ(run.status, cli::kExitUsage);
        // Equality rather than a search: a usage error writes one message and the usage text, and
        // no notice or second complaint beside them.
        EXPECT_EQ(run.err, "girovan-cli: " + c.message + "\n" + kUsage);
        // Results and messages are kept apart, so a caller that reads the output as results does
        // not get the usage text in it.
        EXPECT_EQ(run.out, "");
    }
}

// Arguments that look like options or numbers with a sign are arguments all the same.
TEST_F(Calculator, OptionArgumentsAreTakenAsTheyCome) {
    // Each row must run with status 0 and show in the report that the word was used as the
    // argument.
    struct Case {
        std::vector<std::string> options;
        std::string present;
    };
    // With "--title --json" the second word is the title, so the run still prints the text report.
    // An option given twice keeps its last value: 7000 for the wavelength, and 2, 3, 4 for the
    // tensor of the same label.
    const Case cases[] = {
        {{"--title", "--json"}, "--json\n\n"},
        {{"--title", "-h"}, "-h\n\n"},
        {{"--direction", "-1", "0", "0"}, "Cryst Direction is  [-1 0 0]\n"},
        {{"--lambda", "6000", "--lambda", "7000"}, "Lambda = 7000   Mean Refractive Index"},
        {{"--alpha", "Si=3,3,3", "--alpha", "Si=2,3,4", "--renormalise", "off"},
         "2.0000    3.0000    4.0000    0.0000    0.0000    0.0000"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        SCOPED_TRACE(::testing::PrintToString(args));
        args.push_back(m_project);
        const Outcome run = Calc(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.present), std::string::npos) << run.out;
    }
    // A repeated switch means the same as one, unlike a switch that would toggle.
    const Outcome json = Calc({"--json", "--json", m_project});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, Calc({"--json", m_project}).out);
}

// Asking for help is a success, so the text goes to the output stream and the error stream stays
// empty.
TEST_F(Calculator, HelpListsEveryOptionAndExitsZero) {
    const Outcome help = Calc({"--help"});
    EXPECT_EQ(help.status, cli::kExitOk);
    EXPECT_EQ(help.err, "");
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(help.out.rfind("usage: girovan-cli [options] INPUT\n", 0), 0u) << help.out;
    struct Listed {
        const char* option;  // with its arguments
        const char* description;
    };
    // The option is written with its arguments because ListsOption compares the whole entry. The
    // descriptions have to stand in the help unwrapped, each ending its line.
    const Listed listed[] = {
        {"INPUT", "a project file (.gyr) or a CIF"},
        {"-h,--help", "print this help and exit"},
        {"--title TEXT", "structure title"},
        {"--lambda L", "wavelength, Angstrom"},
        {"--index N", "mean refractive index"},
        {"--direction U V W", "direction of propagation (integers)"},
        {"--rotation on|off", "optical rotation included"},
        {"--ellipsoids on|off", "ellipsoids output"},
        {"--axes on|off", "calculate ellipsoid axes"},
        {"--renormalise on|off", "renormalise polarisabilities"},
        {"--bonds on|off", "calculate bonds"},
        {"--R R", "Ewald parameter R"},
        {"--cell a b c alpha beta gamma", "cell, Angstrom and degrees"},
        {"--spacegroup SYMBOL", "space group"},
        {"--alpha LABEL=a11,a22,a33[,a23,a13,a12]", "polarisability of an atom, cubic Angstrom (repeatable)"},
        {"--save FILE.gyr", "write the project after the options"},
        {"--json", "results as one JSON object"},
        {"--scan LABEL START INC STEPS", "scan the isotropic polarisability of an atom instead of Go"},
        {"--csv FILE", "with --scan: also write the Scan Results table as CSV"},
        {"--max-memory SIZE",
         "the most memory the calculation may use, in bytes with an optional K, M or G (default: the memory available)"},
        {"--threads N",
         "threads of the lattice sums, 1 to 1024 (default: every CPU the process may run on); the results do not "
         "depend on it"},
    };
    // A failed expectation does not end the loop, so one run reports all entries that are missing.
    for (const Listed& l : listed)
        EXPECT_TRUE(ListsOption(help.out, l.option, l.description)) << l.option << "\n" << help.out;
    // --help is a switch like the others: the words around it are still read, nothing is run.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"},
                                                 {"--help", m_project},
                                                 {"--help", "--help"},
                                                 {"--json", "--lambda", "6000", "-h"}}) {
        // The rows with no INPUT show that --help lifts the demand for one. Their output is the
        // same help text, which also shows that no calculation ran beside it.
        SCOPED_TRACE(::testing::PrintToString(args));
        const Outcome run = Calc(args);
        EXPECT_EQ(run.status, cli::kExitOk);
        EXPECT_EQ(run.out, help.out);
        EXPECT_EQ(run.err, "");
    }
}

// The thread count changes how fast the lattice sums run, not one digit of what is written: Go
// and a scan on one thread, on two and on every CPU (the default).
TEST_F(Calculator, ResultsDoNotDependOnTheThreadCount) {
    // The JSON run and the scan print their numbers in different ways, so both are compared.
    for (const std::vector<std::string>& base :
         {std::vector<std::string>{"--json", m_project},
          std::vector<std::string>{"--scan", "Si", "0.5", "0.5", "2", m_project}}) {
        SCOPED_TRACE(base.front());
        const Outcome automatic = Calc(base);
        ASSERT_EQ(automatic.status, cli::kExitOk) << automatic.err;
        for (const char* threads : {"1", "2", "7"}) {
            SCOPED_TRACE(threads);
            std::vector<std::string> args = {"--threads", threads};
            args.insert(args.end(), base.begin(), base.end());
            const Outcome run = Calc(args);
            EXPECT_EQ(run.status, cli::kExitOk) << run.err;
            // Adding floating-point numbers in another order can change the last digits. Equal
            // text therefore requires that the parts of a sum are combined in an order that does
            // not depend on which thread finishes first.
            EXPECT_EQ(run.out, automatic.out);
        }
    }
}

// Runs the engine refuses end with their message and status 1: an R outside its range (once
// hours of lattice sums), a scan beyond its step bound (once an int overflow, or gigabytes and
// days), a run beyond the memory limit; the same R in a project file is refused alike.
TEST_F(Calculator, RunsBeyondTheEnginesBoundsFailWithTheirMessage) {
    // Writes the bad R straight into a project, past the command line. The refusal of this file
    // shows that the check does not belong to the --R option alone.
    ProgramState project;
    project.SetNewProjectDefaults();
    project.EwaldR = 100.0;
    const std::string farR = m_dir + "/far-r.gyr";
    WriteProject(project, farR);
    const std::string range = "outside the range 0.5 to 7 in which the lattice sums converge";
    // The messages show numbers in the program's own form: 1e10 as 10000000000 and 1e-5 as
    // 0.00001. A scan has one point more than steps, so 2147483647 steps would go past the largest
    // 32-bit int. In the scan from 1e308 the second point, 2e308, is already beyond the largest
    // double, about 1.8e308.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--R", "100", m_project}, "The Ewald parameter R = 100 is " + range},
        {{"--R", "1e10", m_project}, "The Ewald parameter R = 10000000000 is " + range},
        {{"--R", "1e-5", "--json", m_project}, "The Ewald parameter R = 0.00001 is " + range},
        {{farR}, "The Ewald parameter R = 100 is " + range},
        {{"--scan", "Si", "0.1", "0.1", "2147483647", m_project},
         "The scan asks for 2147483647 steps; at most 100000 are allowed."},
        {{"--scan", "Si", "0.1", "0.1", "100000000", m_project},
         "The scan asks for 100000000 steps; at most 100000 are allowed."},
        {{"--scan", "Si", "1e308", "1e308", "5", m_project},
         "The scan from 1E308 in 5 steps of 1E308 goes beyond the range of numbers."},
        {{"--max-memory", "1K", m_project},
         "The unit cell holds 1 atom: the calculation needs 66.2 KB of memory, more than the limit of 1.0 KB."},
        // The scan keeps its lattice sums for every point: 144 bytes more for one atom.
        {{"--max-memory", "1K", "--scan", "Si", "0.1", "0.1", "3", m_project},
         "The unit cell holds 1 atom: the calculation needs 66.3 KB of memory, more than the limit of 1.0 KB."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Outcome run = Calc(c.args);
        EXPECT_EQ(run.status, cli::kExitFailure);
        // Searched for, not compared as a whole, so other lines on the error stream do not disturb
        // the check.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // Within the limit the run goes as before, and a small run says nothing on a terminal either.
    const Outcome plain = Calc({m_project});
    for (bool terminal : {false, true}) {
        std::ostringstream out, err;
        // Calls the program directly because Calc cannot set the last parameter, terminal. The
        // limit of 64M is far above the 66.2 KB this project needs, so setting it must not change
        // the output.
        EXPECT_EQ(cli::RunCalculator({"--max-memory", "64M", m_project}, out, err, terminal), cli::kExitOk);
        EXPECT_EQ(out.str(), plain.out);
        EXPECT_EQ(err.str(), "");
    }
}

// Follows one scan to both of its destinations, the text output and the CSV file.
TEST_F(Calculator, ScanPrintsTheGridAndWritesCsv) {
    const std::string csv = m_dir + "/scan.csv";
    // Start 0.5, increment 0.25 and 2 steps give the points 0.5, 0.75 and 1, the end point
    // included.
    const Outcome run = Calc({"--renormalise", "off", "--scan", "Si", "0.5", "0.25", "2", "--csv", csv, m_project});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u) << run.out;  // caption, header, three points (Steps + 1)
    EXPECT_EQ(lines[0].rfind("Scanning with atom", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "Alpha\tNx\tNy\tNz\tRho");
    EXPECT_EQ(lines[2].rfind("0.5\t", 0), 0u) << lines[2];
    // The last of the three points, 0.5 + 2 * 0.25, is written as a plain 1 without decimals.
    EXPECT_EQ(lines[4].rfind("1\t", 0), 0u) << lines[4];
    // A tab and the six characters of 0.0000 make the 7 compared. The tab makes sure that this is
    // the whole last column and not the end of a longer number.
    EXPECT_EQ(lines[4].substr(lines[4].size() - 7), "\t0.0000") << "no rotation in a cubic P 1 cell";

    std::ifstream file(csv);
    std::vector<std::string> rows;
    for (std::string line; std::getline(file, line);) rows.push_back(line);
    // The header and three points: the caption of the text output is not part of the CSV.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "Alpha,Nx,Ny,Nz,Rho");
    EXPECT_EQ(rows[1].rfind("0.5,", 0), 0u) << rows[1];
}

// A notice is no failure: the run goes on and its text reaches the user through the error stream.
TEST_F(Calculator, TheProgramsNoticesAreLinesOfTheirTextOnTheErrorStream) {
    // A project whose space group the component does not know opens in P 1, with the notice.
    const std::string project = m_dir + "/unknown-group.gyr";
    ProgramState unknownGroup;
    unknownGroup.SetNewProjectDefaults();
    // WriteProject takes the symbol as it stands, which makes it possible to build a project that
    // names an unknown group.
    unknownGroup.Cryst.SpaceGroup = u"Q 7 z";
    WriteProject(unknownGroup, project);
    const Outcome run = Calc({project});
    // The same kind of symbol given with --spacegroup ends the run with status 1. In a project it
    // only falls back to P 1, so the file can still be opened.
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream in(run.err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::string notice = "The space group \"Q 7 z\" was not recognised; the structure is in P 1.";
    // Whole lines are counted, so the notice must stand on a line of its own, and exactly once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), notice), 1) << run.err;
}

// A project file as the defaults with the changes of `edit`, written to `path`.
std::string WriteEditedProject(const std::string& path, const std::function<void(ProgramState&)>& edit) {
    // The changes are made after the defaults and written without a check of their own, so a test
    // can store values that the options would refuse. The path is returned so that the file can be
    // made where its name is declared.
    ProgramState state;
    state.SetNewProjectDefaults();
    edit(state);
    WriteProject(state, path);
    return path;
}

// A cubic cell of 4 Angstrom and the head of an atom loop with five columns but no rows. Tests
// append the rows, for example "Si1 Si 0 0 0", or leave the loop empty.
constexpr const char* kCifHeader =
    "data_x\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";

// Replaces what the file held before. The stream is a temporary that ends with the statement, so
// the contents are written out and the file is closed before the path is returned.
std::string WriteText(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

// Returns the bytes unchanged. A file that cannot be opened gives an empty string, so comparing
// with known contents also notices a file that has disappeared.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Values the component would silently replace (a cell it cannot take, a symbol it does not know)
// or the calculation would silently change (the sign of the index) end the run with their name.
TEST_F(Calculator, NoCellNoSpaceGroupAndNoPositiveIndexAreRefusedByValue) {
    // Two negative lengths are chosen on purpose: -4 * -4 * 4 = 64 is a positive product, so a
    // check of the volume alone would let this cell through.
    const std::string badCell = WriteEditedProject(m_dir + "/bad-cell.gyr", [](ProgramState& s) {
        s.Cryst.CellA = -4.0;
        s.Cryst.CellB = -4.0;
    });
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string p = m_project;
    // Three angles form a cell only if each is smaller than the sum of the other two and all
    // together stay below 360 degrees. 60 + 60 = 120 is less than 150, so the edges cannot meet; 3
    // * 120 = 360 leaves them flat in one plane, with no volume. Both rows have angles that are
    // fine one by one.
    const Case cases[] = {
        {{"--cell", "0", "4", "4", "90", "90", "90", p},
         "--cell: 0 4 4 90 90 90 is not a cell: the lengths must be positive"},
        {{"--cell", "-4", "-4", "4", "90", "90", "90", p},
         "--cell: -4 -4 4 90 90 90 is not a cell: the lengths must be positive"},
        {{"--cell", "4", "4", "4", "200", "90", "90", p},
         "--cell: 4 4 4 200 90 90 is not a cell: the angles must lie between 0 and 180 degrees"},
        {{"--cell", "4", "4", "4", "0", "90", "90", p},
         "--cell: 4 4 4 0 90 90 is not a cell: the angles must lie between 0 and 180 degrees"},
        {{"--cell", "4", "4", "4", "60", "60", "150", p},
         "--cell: 4 4 4 60 60 150 is not a cell: the angles close no cell"},
        {{"--cell", "4", "4", "4", "120", "120", "120", p},
         "--cell: 4 4 4 120 120 120 is not a cell: the angles close no cell"},
        {{badCell}, badCell + ": the cell -4 -4 4 90 90 90 is not a cell: the lengths must be positive"},
        {{"--spacegroup", "Q 9", p}, "--spacegroup: the space group \"Q 9\" was not recognised"},
        {{"--index", "-1.5", p}, "--index: the mean refractive index -1.5 must be positive"},
        {{"--index", "0", p}, "--index: the mean refractive index 0 must be positive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Outcome run = Calc(c.args);
        EXPECT_EQ(run.status, cli::kExitFailure);
        // These values can be read as numbers or text, so they are no usage errors: the status is
        // 1 and the message stands alone, without the usage text.
        EXPECT_EQ(run.err, c.err + "\n");
        EXPECT_EQ(run.out, "");
    }
    // Their neighbours that are cells, groups and indices still run.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--cell", "4", "5", "6", "60", "70", "80", p},
                                                 {"--spacegroup", "P 21/c", p},
                                                 {"--index", "2", p}}) {
        // The angles 60, 70 and 80 do close a cell: 80 is less than 130 and their sum is 210. The
        // checks must not refuse oblique cells as such.
        SCOPED_TRACE(::testing::PrintToString(args));
        const Outcome run = Calc(args);
        EXPECT_EQ(run.status, cli::kExitOk) << run.err;
    }
}

// Empty space is no crystal: epsilon would be the identity, reported as a result.
TEST_F(Calculator, AStructureWithoutAtomsIsNotCalculated) {
    std::string binary(kCifHeader);
    // Runs four times through all byte values, zero included. They are added one at a time because
    // a C string would end at the first zero byte.
    for (int i = 0; i < 1024; ++i) binary += static_cast<char>(i % 256);
    struct Case {
        const char* what;
        std::string cif;
    };
    // The three files fail for different reasons, with rows of unknown elements, with no rows and
    // with unreadable ones, but have to end in the same message.
    const Case cases[] = {
        {"unknown types", std::string(kCifHeader) + "Xx1 Qq 0 0 0\nYy2 Zz 0.5 0.5 0.5\n"},
        {"an empty loop", kCifHeader},
        {"binary after the header", binary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cif = WriteText(m_dir + "/no-atoms.cif", c.cif);
        // Text and JSON runs must refuse alike, with no half-written JSON object on the output.
        for (const std::vector<std::string>& args : {std::vector<std::string>{cif}, {"--json", cif}}) {
            const Outcome run = Calc(args);
            EXPECT_EQ(run.status, cli::kExitFailure);
            EXPECT_EQ(run.err, "The structure has no atoms to calculate with: none of the atom sites of " + cif +
                                   " could be read.\n");
            EXPECT_EQ(run.out, "");
        }
    }
    // A project without atoms reaches Go, which refuses it as the desktop's Go does.
    const std::string empty = WriteEditedProject(m_dir + "/no-atoms.gyr", [](ProgramState& s) { s.Cryst.NAsym = 0; });
    const Outcome run = Calc({"--json", empty});
    EXPECT_EQ(run.status, cli::kExitFailure);
    // The message lacks the part about atom sites, which belongs to the import of a CIF; here a
    // project without atoms was read successfully.
    EXPECT_EQ(run.err, "The structure has no atoms to calculate with.\n");
}

// A run that would write over its own input refuses before anything is read or written.
TEST_F(Calculator, NothingIsWrittenOverTheInput) {
    const std::string cif = WriteText(m_dir + "/q.cif", std::string(kCifHeader) + "Si1 Si 0 0 0\n");
    // The contents before the runs, to compare with after each case.
    const std::string project = ReadText(m_project);
    const std::string link = m_dir + "/link.gyr";
    // The links give the input a second name. Comparing path texts would miss both; following
    // links would find the symbolic one, but only the identity of the file on disk reveals the
    // hard link.
    fs::create_symlink(m_project, link);
    const std::string hardLink = m_dir + "/hard.gyr";
    fs::create_hard_link(m_project, hardLink);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string spelled = m_dir + "/./default.gyr";
    // The message repeats the path as it was given to --save or --csv, not the one of INPUT, so
    // the user finds the word to change. The --csv row with "/./" in INPUT covers two spellings of
    // one path.
    const Case cases[] = {
        {{cif, "--save", cif}, "--save " + cif + " names the INPUT file, which is never written over"},
        {{"--title", "T", "--save", m_project, m_project},
         "--save " + m_project + " names the INPUT file, which is never written over"},
        {{"--save", link, m_project}, "--save " + link + " names the INPUT file, which is never written over"},
        {{"--save", hardLink, m_project}, "--save " + hardLink + " names the INPUT file, which is never written over"},
        {{"--scan", "Si", "0.5", "0.1", "1", "--csv", m_project, spelled},
         "--csv " + m_project + " names the INPUT file, which is never written over"},
        {{"--scan", "Si", "0.5", "0.1", "1", "--csv", cif, cif},
         "--csv " + cif + " names the INPUT file, which is never written over"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Outcome run = Calc(c.args);
        EXPECT_EQ(run.status, cli::kExitFailure);
        EXPECT_EQ(run.err, c.err + "\n");
        EXPECT_EQ(run.out, "");
        // The message alone would not prove that the refusal came before the writing, so both
        // inputs are read again after each case.
        EXPECT_EQ(ReadText(m_project), project);
        EXPECT_EQ(ReadText(cif), std::string(kCifHeader) + "Si1 Si 0 0 0\n");
    }
}

// INPUT is read only when it is a regular file of a size its kind can have: a device or a pipe
// would be read without end.
TEST_F(Calculator, InputThatIsNoRegularFileOrTooLargeIsNotRead) {
    const std::string zeroProject = m_dir + "/zero.gyr";
    // The names end in .gyr and .cif so that each kind of input is covered with its own reader.
    fs::create_symlink("/dev/zero", zeroProject);
    const std::string zeroCif = m_dir + "/zero.cif";
    fs::create_symlink("/dev/zero", zeroCif);
    const std::string pipe = m_dir + "/pipe.gyr";
    // Opening a pipe for reading waits until someone opens it for writing. Nobody does here, so a
    // program that opened it before looking at its type would hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = m_dir + "/folder.cif";
    fs::create_directory(folder);
    // Sparse: no disk space taken, and never read.
    const std::string bigProject = WriteText(m_dir + "/big.gyr", "");
    // One byte above the limit for projects: 16 * 1048576 = 16777216, the number in the message.
    fs::resize_file(bigProject, (std::uintmax_t{16} << 20) + 1);
    const std::string bigCif = WriteText(m_dir + "/big.cif", "");
    // One byte above the larger limit for CIFs: 256 * 1048576 = 268435456.
    fs::resize_file(bigCif, (std::uintmax_t{256} << 20) + 1);
    struct Case {
        std::string input;
        std::string err;
    };
    const Case cases[] = {
        {zeroProject, zeroProject + " is not a regular file"},
        {zeroCif, zeroCif + " is not a regular file"},
        {pipe, pipe + " is not a regular file"},
        {folder, folder + " is not a regular file"},
        {bigProject, bigProject + " is larger than 16777216 bytes"},
        {bigCif, bigCif + " is larger than 268435456 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Outcome run = Calc({"--json", c.input});
        EXPECT_EQ(run.status, cli::kExitFailure);
        EXPECT_EQ(run.err, c.err + "\n");
        EXPECT_EQ(run.out, "");
    }
}

// A CSV write that fails (a file-size limit here, as a full disk would stop it) says why and
// leaves the table of an earlier scan as it was.
TEST_F(Calculator, AFailedCsvWriteLeavesTheEarlierTable) {
    const std::string csv = WriteText(m_dir + "/scan.csv", "the earlier table\n");
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the file-size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write fails with an error instead, and the program can report it.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards without special rights.
    small.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 20 steps give 21 rows below the header, enough to go beyond 256 bytes, so the write breaks
    // off in the middle of the table.
    const Outcome run = Calc({"--renormalise", "off", "--scan", "Si", "0.5", "0.01", "20", "--csv", csv, m_project});
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler belong to the whole process. They are put back before the checks, so that
    // neither the messages of this test nor the files of later ones meet the small limit.
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(run.status, cli::kExitFailure);
    EXPECT_EQ(run.err.rfind("Cannot write " + csv + ": ", 0), 0u) << run.err;
    // The system's reason for the failed write, "File too large", has to reach the user and not
    // just the fact that it failed.
    EXPECT_NE(run.err.find("too large"), std::string::npos) << run.err;
    EXPECT_EQ(ReadText(csv), "the earlier table\n");
    // The table itself is the one file whose name holds "scan". A second one would be an
    // unfinished table left beside it.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_dir))
        files += entry.path().filename().string().find("scan") != std::string::npos;
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";
}

// The same fixture with the component left out of the registry, for the message a user gets before
// registering it.
class UnregisteredCalculator : public Calculator {
protected:
    // Set in the constructor because GoogleTest runs it before SetUp, where the base class
    // prepares the registry; setting it in the test body would be too late.
    UnregisteredCalculator() { m_registerKerbos = false; }
};

// The message has to name the class that could not be created and the command that helps, and no
// part of a report may be printed before it.
TEST_F(UnregisteredCalculator, SaysHowToRegisterTheComponent) {
    const Outcome run = Calc({m_project});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("VexaCrystal"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("run `kerbos register`"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST_F(Calculator, ImportsARealCif) {
    const fs::path path = fs::path(KERBOS_SHARED_CIF_DIR) / "quartz-P3121-cod1526860.cif";
    // The shared CIFs are not part of every checkout, so a missing one skips the test instead of
    // failing it.
    if (!fs::exists(path)) GTEST_SKIP() << "no shared CIF " << path;
    // The import gives every atom 4 A^3, too much for quartz: the dipole matrix is then not
    // invertible. The tensors are labelled by element after the import.
    const Outcome imported = Calc({"--json", path.string()});
    EXPECT_EQ(imported.status, 1);
    // The failure of the matrix inversion must surface as a message with status 1, not as a set of
    // meaningless indices.
    EXPECT_NE(imported.err.find("Error in invx ifail = "), std::string::npos) << imported.err;

    // One --alpha per element is enough, because after the import all atoms of an element share
    // its label.
    const Outcome run = Calc({"--json", "--alpha", "Si=0.2,0.2,0.2", "--alpha", "O=1.3,1.3,1.3", path.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // Three formula units of SiO2 fill the quartz cell: 3 Si and 6 O make 9 atoms, so the symmetry
    // was applied to the sites of the CIF.
    EXPECT_EQ(JsonNumbers(run.out, "atoms"), std::vector<double>{9.0});
    const std::vector<double> n = {JsonNumbers(run.out, "NX").at(0), JsonNumbers(run.out, "NY").at(0),
                                   JsonNumbers(run.out, "NZ").at(0)};
    // Uniaxial: two equal principal indices, all above 1.
    EXPECT_GT(n[0], 1.0);
    // The principal indices come in ascending order. The equal pair can therefore be the first two
    // or the last two, and the check below accepts either.
    EXPECT_LE(n[0], n[1]);
    EXPECT_LE(n[1], n[2]);
    EXPECT_TRUE(std::abs(n[0] - n[1]) < 1e-6 || std::abs(n[1] - n[2]) < 1e-6) << n[0] << " " << n[1] << " " << n[2];
    // Quartz in P 31 2 1 has no inversion centre and turns the plane of polarisation, so a
    // rotation of zero would mean that the G tensor was lost on the way.
    EXPECT_NE(JsonNumbers(run.out, "rho").at(0), 0.0);
}

// An inversion centre forbids optical rotation whatever the polarisabilities are, so rough values
// for them are good enough here.
TEST_F(Calculator, CentrosymmetricCrystalsHaveNoOpticalRotation) {
    struct Case {
        const char* file;
        const char* cation;
    };
    for (const Case& c : {Case{"anatase-I41amd-origin1-cod9009086.cif", "Ti=0.5,0.5,0.5"},
                          Case{"corundum-R-3c-rhomb-cod1010914.cif", "Al3+=0.1,0.1,0.1"}}) {
        SCOPED_TRACE(c.file);
        const fs::path path = fs::path(KERBOS_SHARED_CIF_DIR) / c.file;
        // Skipping returns from the test, so a missing first file also leaves out the second one.
        if (!fs::exists(path)) GTEST_SKIP() << "no shared CIF " << path;
        // The import labels atoms by type: O in anatase, O2- in corundum (the unused one is skipped).
        const std::string oxygen = std::string(c.file).rfind("corundum", 0) == 0 ? "O2-=0.5,0.5,0.5" : "O=1.0,1.0,1.0";
        const Outcome run = Calc({"--json", "--alpha", oxygen, "--alpha", c.cation, path.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        // Zero up to the rounding of the complex inversion (chiral crystals give tens of degrees).
        EXPECT_NEAR(JsonNumbers(run.out, "rho").at(0), 0.0, 1e-4);
        // The rotation depends on G along one direction only. Checking all components finds an
        // error that the chosen direction would hide.
        for (double g : JsonNumbers(run.out, "G")) EXPECT_NEAR(g, 0.0, 1e-9);
    }
}

// The fit of the polarisabilities: alpha-quartz to its measured indices at 5893 Angstrom.
TEST_F(Calculator, FitsQuartzToItsMeasuredIndices) {
    const fs::path path = fs::path(KERBOS_SHARED_CIF_DIR) / "quartz-P3121-cod1526860.cif";
    if (!fs::exists(path)) GTEST_SKIP() << "no shared CIF " << path;
    const std::string saved = m_dir + "/fitted.gyr";
    // The measured indices hold for one wavelength, so it is set to match. The direction 0 0 1 is
    // the optic axis of quartz, along which its rotation is seen without birefringence.
    const std::vector<std::string> settings = {"--lambda", "5893",        "--index", "1.55", "--renormalise",
                                               "off",      "--direction", "0",       "0",    "1"};
    std::vector<std::string> args = settings;
    // The ordinary index is the smaller one here, so in ascending order it becomes NX and NY, and
    // the extraordinary one becomes NZ. The checks below rely on this.
    args.insert(args.end(), {"--json", "--fit-indices", "no=1.54425,ne=1.55336", "--fit-start", "Si=0.3,O=1.1",
                             "--save", saved, path.string()});
    const Outcome run = Calc(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The output of a fit starts with its groups, not with "epsilon" as that of a plain
    // calculation does.
    EXPECT_EQ(JsonKeys(run.out).front(), "groups");
    for (const char* key : {"alpha", "uncertainty", "residuals", "computed", "NX", "NY", "NZ", "rho", "unique"})
        EXPECT_NE(run.out.find(std::string("\"") + key + "\":"), std::string::npos) << key;
    EXPECT_NE(run.out.find("\"unique\": true"), std::string::npos) << run.out;
    EXPECT_NEAR(JsonNumbers(run.out, "NX").at(0), 1.54425, 1e-6);
    EXPECT_NEAR(JsonNumbers(run.out, "NZ").at(0), 1.55336, 1e-6);
    // The sign is pinned as well: the mirror image of this structure would have the same indices
    // and the opposite rotation.
    EXPECT_LT(JsonNumbers(run.out, "rho").at(0), 0.0);
    const std::vector<double> alpha = JsonNumbers(run.out, "alpha");
    // One value for Si and one for O.
    ASSERT_EQ(alpha.size(), 2u);

    // The saved project holds the fitted values as plain tensors: Go on it gives the indices.
    std::vector<std::string> again = {"--json", saved};
    // The fit settings are not repeated. Wavelength, mean index, direction and the switched-off
    // renormalising must all come from the saved project, or the indices would move away from the
    // fitted ones.
    const Outcome go = Calc(again);
    ASSERT_EQ(go.status, 0) << go.err;
    EXPECT_NEAR(JsonNumbers(go.out, "NX").at(0), 1.54425, 1e-6);
    EXPECT_NEAR(JsonNumbers(go.out, "NZ").at(0), 1.55336, 1e-6);
    // The file keeps the tensors to its own number of digits.
    const double rho = JsonNumbers(run.out, "rho").at(0);
    // The tolerance is relative to rho because rounding the tensors in the file shifts the
    // rotation in proportion to its size.
    EXPECT_NEAR(JsonNumbers(go.out, "rho").at(0), rho, 1e-5 * std::fabs(rho));
}

// A CsCl-type tetragonal cell whose two polarisabilities can be swapped by a translation: the
// indices made at Cs 1.6, Cl 0.4 are fitted at two distinct minima, which the text and the JSON
// name as such and list, the applied one first.
TEST_F(Calculator, AFitWithTwoDistinctMinimaListsBoth) {
    const std::string cif = m_dir + "/swapped.cif";
    std::ofstream(cif) << "data_swapped\n_cell_length_a 3.6\n_cell_length_b 3.6\n_cell_length_c 4.5\n"
                          "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                          "_symmetry_space_group_name_H-M 'P 4/m m m'\nloop_\n_atom_site_label\n"
                          "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                          "A1 Cs 0 0 0\nB1 Cl 0.5 0.5 0.5\n";
    // Calculates the indices from known polarisabilities first, so that the fit has an exact
    // answer to find.
    const Outcome go = Calc(
        {"--json", "--renormalise", "off", "--alpha", "Cs=1.6,1.6,1.6", "--alpha", "Cl=0.4,0.4,0.4", cif});
    ASSERT_EQ(go.status, 0) << go.err;
    // The fourfold axis along c makes NY = NZ here: the ordinary index is that pair.
    const double ne = JsonNumbers(go.out, "NX").at(0), no = JsonNumbers(go.out, "NZ").at(0);
    ASSERT_NEAR(JsonNumbers(go.out, "NY").at(0), no, 1e-12);
    // Room for two numbers of at most 24 characters each, the 7 characters around them and the
    // closing zero.
    char indices[96];
    // 17 significant digits bring back the same double when read, so the fit aims at exactly the
    // calculated indices and not at rounded ones.
    std::snprintf(indices, sizeof indices, "no=%.17g,ne=%.17g", no, ne);
    const std::vector<std::string> fit = {"--renormalise", "off", "--fit-by", "label", "--fit-indices", indices, cif};

    const Outcome text = Calc(fit);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("The solution is not unique: the measured indices are reproduced at several distinct "
                            "minima (2 found); the values above are those of the first:\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find("unique in the searched range"), std::string::npos) << text.out;
    // Either minimum may be listed first, so both pairs of values are looked for without their
    // number, and the numbers 1 and 2 separately.
    for (const char* line : {"  Cs = 1.6  Cl = 0.4  (", "  Cs = 0.4  Cl = 1.6  (", "\n  1  Cs = ", "\n  2  Cs = "})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;

    std::vector<std::string> json = fit;
    // The same fit as the text run, so the two outputs describe the same minima.
    json.insert(json.begin(), "--json");
    const Outcome js = Calc(json);
    ASSERT_EQ(js.status, 0) << js.err;
    EXPECT_NE(js.out.find("\"unique\": false"), std::string::npos) << js.out;
    EXPECT_NE(js.out.find("\"solution\": \"several distinct minima\""), std::string::npos) << js.out;
    // The rows of the minima come flat, Cs before Cl: with the original solution first they read
    // 1.6, 0.4, 0.4, 1.6.
    const std::vector<double> minima = JsonNumbers(js.out, "minima");
    ASSERT_EQ(minima.size(), 4u) << js.out;
    EXPECT_NEAR(minima[0] + minima[2], 2.0, 1e-6);  // 1.6 and 0.4 for Cs, in either order
    // Sum 2.0 and difference 1.2 together leave only the values 1.6 and 0.4, without saying which
    // comes first.
    EXPECT_NEAR(std::fabs(minima[0] - minima[2]), 1.2, 1e-6);
    EXPECT_NEAR(minima[0], minima[3], 1e-6);  // swapped in the other minimum
    // The applied values are the first minimum's.
    const std::vector<double> alpha = JsonNumbers(js.out, "alpha");
    ASSERT_EQ(alpha.size(), 2u);
    EXPECT_DOUBLE_EQ(alpha[0], minima[0]);
    EXPECT_DOUBLE_EQ(alpha[1], minima[1]);
    const std::vector<double> reached = JsonNumbers(js.out, "minima_starts");
    ASSERT_EQ(reached.size(), 2u);
    // Each number tells how many starts reached that minimum. Their sum must be the number of
    // converged starts, so none ended anywhere else or was counted twice.
    EXPECT_EQ(reached[0] + reached[1], JsonNumbers(js.out, "converged").at(0));
}

// Two reasons why a fit cannot succeed: indices out of reach of the model, and indices of the
// wrong kind for the crystal.
TEST_F(Calculator, AFitThatCannotBeMadeEndsWithAMessage) {
    struct Case {
        const char* file;
        const char* indices;
        const char* message;
    };
    // An index of 0.9 means a dielectric constant of 0.81, below that of empty space, which
    // positive polarisabilities do not give in quartz. Olivine is orthorhombic, so its three
    // principal indices differ and a pair of ordinary and extraordinary index does not describe
    // it.
    for (const Case& c : {Case{"quartz-P3121-cod1526860.cif", "no=0.9,ne=0.95",
                               "No positive polarisabilities reproduce the measured indices"},
                          Case{"olivine-NiMg-Pbnm-cod9001201.cif", "no=1.65,ne=1.69",
                               "The crystal has three distinct principal indices"}}) {
        SCOPED_TRACE(c.file);
        const fs::path path = fs::path(KERBOS_SHARED_CIF_DIR) / c.file;
        if (!fs::exists(path)) GTEST_SKIP() << "no shared CIF " << path;
        const Outcome run = Calc({"--renormalise", "off", "--fit-indices", c.indices, path.string()});
        EXPECT_EQ(run.status, cli::kExitFailure);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A failed fit prints no partial table, so nothing on the output can be mistaken for
        // fitted values.
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
