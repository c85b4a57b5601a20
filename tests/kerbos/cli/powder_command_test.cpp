/*
 * Checks the powder command on a halite CIF whose cubic cell edge is 5.64 Angstrom. Most tests ask
 * for JSON and compare its peaks and profile with values worked out here from Bragg's law, the
 * intensity formula or the sampling grid; one also runs the reflections command and takes its
 * structure factors as the reference. The others look at the text pattern, the plot files, the
 * error messages and the help. The folder, the input file and the capturing of output come from
 * the shared diffraction fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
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

class PowderCommand : public DiffractionCommand {
protected:
    CommandRun Powder(const Arguments& args) { return Run(kerbos::cli::RunPowder, args); }

    // Takes its arguments by value, since it appends --json to its own copy. The status check is
    // an EXPECT because gtest's fatal assertions need a function returning void; after a failed
    // run the parse therefore still happens, and throws if the output is not JSON.
    Json PowderJson(Arguments args) {
        args.push_back("--json");
        const CommandRun run = Powder(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return Json::parse(run.out);
    }
};

// The document type keeps the keys in the order they were written, so comparing this list checks
// their order as well as their names. The default json type would sort them.
std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST_F(PowderCommand, JsonHasThePeaksAndTheProfileWithExactlyTheirKeys) {
    const Json document = PowderJson({m_halite, "--range", "20", "40", "0.05"});
    EXPECT_EQ(Keys(document), (std::vector<std::string>{"peaks", "profile"}));
    // 1 1 1, 2 0 0 (2 2 0 lies at 45.5 degrees).
    ASSERT_EQ(document["peaks"].size(), 2u) << document["peaks"].dump();
    for (const Json& peak : document["peaks"])
        EXPECT_EQ(Keys(peak), (std::vector<std::string>{"h", "k", "l", "two_theta", "intensity", "multiplicity"}));
    // The eight sign choices of 1 1 1 are equivalent in a cubic crystal, and so are the six places
    // of 2 0 0, plus or minus on three axes.
    EXPECT_EQ(document["peaks"][0]["multiplicity"], 8);
    EXPECT_EQ(document["peaks"][1]["multiplicity"], 6);
    EXPECT_LT(document["peaks"][0]["two_theta"].get<double>(), document["peaks"][1]["two_theta"].get<double>());
    // 400 points from 20 on, the upper limit not sampled.
    const Json& profile = document["profile"];
    // (40 - 20) / 0.05 = 400. Fatal, because index 399 is read below.
    ASSERT_EQ(profile.size(), 400u);
    EXPECT_EQ(profile[0].size(), 2u);
    EXPECT_NEAR(profile[0][0].get<double>(), 20.0, 1e-12);
    // Point i lies at 20 + 0.05 i, so the last is 20 + 399 * 0.05 = 39.95. The tolerance is wider
    // than for the first point, as 0.05 has no exact binary form.
    EXPECT_NEAR(profile[399][0].get<double>(), 39.95, 1e-9);
}

// The peaks are the reflection list's, with the Lorentz-polarisation intensity
// L P (lambda^3 / V^2) m |F|^2: checked against kerbos reflections' structure factors.
TEST_F(PowderCommand, PeakIntensitiesComeFromTheReflectionList) {
    const Json peaks = PowderJson({m_halite, "--range", "20", "60", "0.02"})["peaks"];
    // The exclusions bring the list to what the peaks stand for: one allowed reflection per class
    // of equivalents, without 0 0 0. The angle limits have to agree with the range above.
    const CommandRun list = Run(kerbos::cli::RunReflections, {m_halite, "--two-theta", "20", "60", "--exclude-absent",
                                                              "--exclude-equiv", "--exclude-000", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    const Json reflections = Json::parse(list.out)["reflections"];
    // With equal sizes, finding a peak for each reflection below also shows that no extra peak is
    // present.
    ASSERT_EQ(peaks.size(), reflections.size());
    const double lambda = 1.54056, volume = 5.64 * 5.64 * 5.64;
    for (const Json& r : reflections) {
        SCOPED_TRACE(r.dump());
        // Matched by indices, so the two commands need not list their reflections in the same
        // order.
        const auto peak = std::find_if(peaks.begin(), peaks.end(), [&](const Json& p) {
            return p["h"] == r["h"] && p["k"] == r["k"] && p["l"] == r["l"];
        });
        // Stops the test before the iterator is dereferenced.
        ASSERT_NE(peak, peaks.end());
        const double twoTheta = r["two_theta"].get<double>() * std::numbers::pi / 180.0;
        // The angle is 2 theta, so half of it is the Bragg angle. For 1 1 1 at 27.37 degrees this
        // gives about 9.20, and the polarisation factor below about 0.894.
        const double lorentz = 1.0 / (std::sin(twoTheta / 2.0) * std::sin(twoTheta));
        const double polarisation = (1.0 + std::cos(twoTheta) * std::cos(twoTheta)) / 2.0;
        const double expected = lorentz * polarisation * lambda * lambda * lambda / (volume * volume) *
                                r["multiplicity"].get<double>() * r["F2"].get<double>();
        // The tolerance is relative, since intensities of weak and strong peaks differ in size.
        EXPECT_NEAR((*peak)["intensity"].get<double>(), expected, 1e-9 * expected);
        // Exact equality is meant: both commands have to arrive at the same double, and it has to
        // survive the trip through JSON.
        EXPECT_EQ((*peak)["two_theta"].get<double>(), r["two_theta"].get<double>());
    }
}

TEST_F(PowderCommand, SticksCarryTheScaleAndTheHalfIntensityKAlpha2) {
    const Json withKa2 = PowderJson({m_halite, "--range", "20", "40", "0.02", "--shape", "stick", "--scale", "2"});
    const Json& peaks = withKa2["peaks"];
    const Json& sticks = withKa2["profile"];
    // Two sticks per peak, interleaved: K-alpha1 at index 2i and K-alpha2 at 2i + 1.
    ASSERT_EQ(sticks.size(), 2 * peaks.size());
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        SCOPED_TRACE(i);
        const double position = peaks[i]["two_theta"].get<double>(), intensity = peaks[i]["intensity"].get<double>();
        EXPECT_DOUBLE_EQ(sticks[2 * i][0].get<double>(), position);
        // The scale of 2 acts on the profile, while the peak list keeps the unscaled intensity.
        EXPECT_DOUBLE_EQ(sticks[2 * i][1].get<double>(), 2.0 * intensity);
        // Dividing by 360 instead of 180 halves 2 theta and converts it to radians in one step.
        const double theta = position * std::numbers::pi / 360.0;
        // Both lines reflect from the same planes, so the sine of theta grows with the wavelength
        // ratio 1.54439 / 1.54056. The 1 1 1 stick at 27.367 degrees gets its partner at about
        // 27.436.
        const double ka2 = 2.0 * std::asin(std::sin(theta) * 1.54439 / 1.54056) * 180.0 / std::numbers::pi;
        EXPECT_NEAR(sticks[2 * i + 1][0].get<double>(), ka2, 1e-9);
        // Half the K-alpha1 intensity times the scale of 2 is the listed intensity again.
        EXPECT_DOUBLE_EQ(sticks[2 * i + 1][1].get<double>(), intensity);
    }
    const Json alone = PowderJson({m_halite, "--range", "20", "40", "0.02", "--shape", "stick", "--no-ka2"});
    EXPECT_EQ(alone["profile"].size(), alone["peaks"].size());
    // Neutrons have no K-alpha2 either, nor the X-ray polarisation factor.
    const Json neutrons = PowderJson({m_halite, "--range", "20", "40", "0.02", "--shape", "stick", "--neutron", "1.5"});
    EXPECT_EQ(neutrons["profile"].size(), neutrons["peaks"].size());
}

// A normalised peak has area equal to its intensity; without normalisation its height is it.
TEST_F(PowderCommand, ShapeWidthNormalisationAndBackgroundReachTheProfile) {
    // The step is fine so that a plain sum can stand for the integral. K-alpha2 is off because its
    // peaks would add area that the peak list does not count.
    const Arguments pattern{m_halite, "--range", "20", "40", "0.001", "--shape",
                            "gauss",  "--uvw",   "0",  "0",  "0.01",  "--no-ka2"};
    const Json normalised = PowderJson(pattern);
    double area = 0.0, height = 0.0;
    // Rectangle rule: the height of a sample times the step of 0.001 degrees.
    for (const Json& point : normalised["profile"]) area += point[1].get<double>() * 0.001;
    double intensities = 0.0;
    for (const Json& peak : normalised["peaks"]) intensities += peak["intensity"].get<double>();
    // Leaves room for the sampling and for tails cut off at the ends of the range.
    EXPECT_NEAR(area, intensities, 1e-4 * intensities);

    Arguments heightArgs = pattern;
    heightArgs.push_back("--not-normalised");
    const Json plain = PowderJson(heightArgs);
    for (const Json& point : plain["profile"]) height = std::max(height, point[1].get<double>());
    // The peaks lie near 27.4 and 31.7 degrees, too far apart to add up, so the highest sample
    // belongs to the stronger one.
    const double strongest = std::max(plain["peaks"][0]["intensity"].get<double>(),
                                      plain["peaks"][1]["intensity"].get<double>());
    // The top of a peak can fall between two samples, so the highest one may lie slightly below
    // it.
    EXPECT_NEAR(height, strongest, 1e-3 * strongest);

    // The background c0 + c1 x: at 21 degrees, far from every peak, nothing else.
    Arguments backgroundArgs = pattern;
    // The option takes six coefficients; those after the first two are zero here, which leaves a
    // straight line.
    for (const char* c : {"--background", "5", "0.5", "0", "0", "0", "0"}) backgroundArgs.push_back(c);
    const Json withBackground = PowderJson(backgroundArgs);
    // Index 1000 is (21 - 20) / 0.001.
    EXPECT_NEAR(withBackground["profile"][1000][0].get<double>(), 21.0, 1e-9);
    // 5 + 0.5 * 21 = 15.5.
    EXPECT_NEAR(withBackground["profile"][1000][1].get<double>(), 5.0 + 0.5 * 21.0, 1e-9);
}

TEST_F(PowderCommand, TheTextPatternGoesToStdoutOrToTheXyFile) {
    const Arguments args{m_halite, "--range", "20", "30", "0.5"};
    const CommandRun printed = Powder(args);
    ASSERT_EQ(printed.status, 0) << printed.err;
    std::istringstream lines(printed.out);
    std::string line;
    int count = 0;
    for (; std::getline(lines, line); ++count) {
        std::istringstream fields(line);
        double x = 0, y = 0;
        std::string rest;
        EXPECT_TRUE(fields >> x >> y) << line;
        // A third field must fail to read, which pins the line to two columns.
        EXPECT_FALSE(fields >> rest) << line;
        EXPECT_NEAR(x, 20.0 + 0.5 * count, 1e-9);
    }
    // From 20.0 to 29.5 in steps of 0.5; the upper limit is left out here too.
    EXPECT_EQ(count, 20);

    const std::string xy = (m_dir / "halite.xy").string();
    Arguments toFile = args;
    toFile.insert(toFile.end(), {"--xy", xy});
    const CommandRun written = Powder(toFile);
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "");
    // The file holds byte for byte what would have been printed, so both ways share one format.
    EXPECT_EQ(Read(xy), printed.out);
}

TEST_F(PowderCommand, PlotsAreWrittenAsSvgAndPng) {
    const std::string svg = (m_dir / "halite.svg").string(), png = (m_dir / "halite.png").string();
    const CommandRun run = Powder({m_halite, "--range", "20", "80", "0.02", "--svg", svg, "--png", png});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string svgText = Read(svg);
    EXPECT_NE(svgText.find("<svg"), std::string::npos);
    // The axis titles and the strongest peak's indices are text of the drawing.
    EXPECT_NE(svgText.find("Intensity"), std::string::npos);
    EXPECT_NE(svgText.find("degrees)"), std::string::npos);
    EXPECT_NE(svgText.find("2 0 0"), std::string::npos);
    const std::string pngBytes = Read(png);
    ASSERT_GT(pngBytes.size(), 1000u);
    // The fixed PNG signature. The hex escape ends at P, which is no hex digit, so the literal
    // holds exactly eight bytes.
    EXPECT_EQ(pngBytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Sticks plot too.
    const CommandRun sticks = Powder({m_halite, "--shape", "stick", "--svg", svg});
    EXPECT_EQ(sticks.status, 0) << sticks.err;
}

TEST_F(PowderCommand, BadCommandLinesAndInputsSayWhatIsWrong) {
    const std::string absent = (m_dir / "absent.cif").string();
    const std::string noFolder = (m_dir / "no" / "such" / "out.xy").string();
    struct Case {
        Arguments args;
        int status;
        // A string rather than a pointer, because one message is put together with a path at run
        // time.
        std::string message;
    };
    // Status 2 marks a command line that cannot be understood, 1 a well-formed one whose value or
    // file is refused. 1e999 counts as no number since it overflows a double, and the last case
    // asks for 90 / 1e-9 = 9e10 points.
    const Case cases[] = {
        {{}, 2, "kerbos powder: missing FILE\nusage: kerbos powder FILE"},
        {{m_halite, "--range", "10", "20"}, 2, "kerbos powder: --range needs 3 values\n"},
        {{m_halite, "--range", "10", "20", "0,1"}, 2, "--range: '0,1' is not a number"},
        {{m_halite, "--scale", "1e999"}, 2, "--scale: '1e999' is not a number"},
        {{m_halite, "--shape", "voigt"}, 2, "--shape: 'voigt' is none of stick, gauss, lorentz, pvoigt, pearson7"},
        {{m_halite, "--json", "--xy", "out.xy"}, 2, "give either --json or --xy, not both"},
        {{m_halite, "--background", "1", "2"}, 2, "--background needs 6 values"},
        {{m_halite, "--range", "10", "20", "0"}, 1, "kerbos powder: Step size must be positive\n"},
        {{m_halite, "--range", "10", "20", "-0.1"}, 1, "Step size must be positive"},
        {{m_halite, "--range", "10", "10", "0.02"}, 1, "Range and step size are inconsistent"},
        {{m_halite, "--range", "20", "10", "0.02"}, 1, "Range and step size are inconsistent"},
        {{m_halite, "--scale", "0"}, 1, "Scale factor must be positive"},
        {{m_halite, "--shape", "pvoigt", "--param", "1.5"}, 1, "Pseudo Voigt shape parameter must lie between 0 and 1"},
        {{m_halite, "--shape", "pearson7", "--param", "0.5"}, 1, "Pearson VII shape parameter must not be less than 1"},
        {{m_halite, "--target", "Xx"}, 1, "kerbos powder: unknown target 'Xx'\n"},
        {{absent}, 1, "kerbos powder: cannot read '" + absent + "'\n"},
        {{m_halite, "--xy", noFolder}, 1, "kerbos powder: Cannot"},
        {{m_halite, "--svg", noFolder}, 1, "kerbos powder: Cannot"},
        {{m_halite, "--xy", m_halite}, 1, "names the input FILE"},
        {{m_halite, "--png", m_halite}, 1, "names the input FILE"},
        // More points than the library draws.
        {{m_halite, "--range", "0", "90", "1e-9"}, 1, "kerbos powder: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandRun run = Powder(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A refused run leaves stdout empty, so a caller piping it gets no partial pattern.
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(noFolder));
    // The cases that name the input as the output must be refused before it is opened for writing,
    // which would truncate it.
    EXPECT_EQ(Read(m_halite), kHalite);
}

TEST_F(PowderCommand, HelpListsTheOptionsAndExitsZero) {
    const CommandRun help = Powder({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: kerbos powder FILE [--block NAME]", 0), 0u) << help.out;
    // The option is given with its placeholders, as the help prints it, and the description has to
    // match up to the end of its line.
    EXPECT_TRUE(ListsOption(help.out, "--range MIN MAX STEP", "2-theta from MIN to MAX (degrees) in steps of STEP"))
        << help.out;
    EXPECT_TRUE(ListsOption(help.out, "--png OUT", "write a plot of the pattern to OUT as PNG")) << help.out;
    EXPECT_TRUE(ListsOption(help.out, "--no-ka2", "K-alpha1 only")) << help.out;
}

}  // namespace
