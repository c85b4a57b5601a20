// kerbos powder: the simulated powder pattern of a CIF file's crystal: its peaks (one per class
// of equivalent reflections, Lorentz-polarisation intensities) rendered with the library's
// powder pattern, as two-column text, JSON, or plots.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kerbos/cli/commandline.h"
#include "kerbos/cli/commandoptions.h"
#include "kerbos/cli/commands.h"
#include "kerbos/cli/crystalfile.h"
#include "kerbos/cli/plot/patternplot.h"
#include "kerbos/cli/plotmodule.h"
#include "kerbos/cli/radiationoptions.h"
#include "kerbos/cli/workestimate.h"
#include "kerbos/diffraction/powder.h"
#include "kerbos/diffraction/reflections.h"
#include "kerbos/structure/crystal.h"
#include "platform/file/atomicfile.h"

namespace kerbos::cli {
namespace {

constexpr const char* kUsageLines =
    "usage: kerbos powder FILE [--block NAME] [--target SYMBOL | --wavelength L | --neutron L]\n"
    "         [--range MIN MAX STEP] [--shape stick|gauss|lorentz|pvoigt|pearson7] [--param P]\n"
    "         [--uvw U V W] [--zero Z] [--scale S] [--background C0 C1 C2 C3 C4 C5]\n"
    "         [--no-ka2] [--not-normalised] [--anomalous] [--json | --xy OUT] [--svg OUT] [--png OUT]\n";
constexpr const char* kDescription =
    "Simulates the powder pattern of the crystal in FILE: one peak per class of equivalent\n"
    "reflections in the range, with the Lorentz-polarisation intensity, rendered with the\n"
    "peak shape and the Caglioti width sqrt(U tan^2 + V tan + W). Prints the pattern as\n"
    "'2theta intensity' lines (or writes them to OUT with --xy), or JSON with the peaks and the\n"
    "profile; --svg and --png write plots. Defaults come from the saved powder settings.";

// Peaks marked with their indices in a plot.
constexpr std::size_t kMarkedPeaks = 8;

// Text is the default and has no option of its own, so ChooseOutput can read it as nothing chosen
// yet.
enum class Output { Text, Json, Xy };

// What the command line asks for. The settings start as the saved powder settings and options
// overwrite single values; an empty file name means that output was not asked for.
struct Choices {
    std::optional<std::string> block;
    RadiationChoice radiation;
    PowderSettings settings;
    bool noKa2 = false, notNormalised = false;
    int anomalous = 0;
    Output output = Output::Text;
    std::string xyFile, svgFile, pngFile;
};

struct ShapeName {
    const char* name;
    int shape;
};
constexpr ShapeName kShapes[] = {
    {"stick", STICK}, {"gauss", GAUSSIAN}, {"lorentz", LORENTZIAN}, {"pvoigt", PVOIGT}, {"pearson7", PEARSON7}};

// Turns the word after --shape into the library's shape constant. The match is exact, so "Gauss"
// is refused where "gauss" is taken.
int ShapeOf(const std::string& word) {
    for (const ShapeName& s : kShapes)
        if (word == s.name) return s.shape;
    throw UsageError("--shape: '" + word + "' is none of stick, gauss, lorentz, pvoigt, pearson7");
}

// Repeating the same choice is allowed; a second, different one throws. --json --json passes,
// while --json --xy OUT is refused in either order.
void ChooseOutput(Choices& choices, Output output) {
    if (choices.output != Output::Text && choices.output != output)
        throw UsageError("give either --json or --xy, not both");
    choices.output = output;
}

// The checks of the powder dialog, in its order and words; empty when the values are usable.
std::string SettingsProblem(const PowderSettings& s) {
    // The tests are written as negated comparisons so that a NaN, which compares false with
    // everything, is refused along with zero and negative values.
    if (!(s.twoThetaStep > 0.0)) return "Step size must be positive";
    // The range must hold at least one whole step. From 10 to 80 in steps of 0.02 gives 3500; from
    // 10 to 10.01 gives floor(0.5) = 0 and is refused, as is a maximum below the minimum, which
    // gives a negative number.
    if (!(std::floor((s.twoThetaMax - s.twoThetaMin) / s.twoThetaStep) > 0.0))
        return "Range and step size are inconsistent";
    if (!(s.scale > 0.0)) return "Scale factor must be positive";
    if (s.shapeFunction == PVOIGT && !(s.shapeParam >= 0.0 && s.shapeParam <= 1.0))
        return "Pseudo Voigt shape parameter must lie between 0 and 1";
    // The parameter is checked only for the two shapes tested here, so a saved value that suits
    // another shape does not block a run with sticks, for example.
    if (s.shapeFunction == PEARSON7 && !(s.shapeParam >= 1.0))
        return "Pearson VII shape parameter must not be less than 1";
    return {};
}

// One peak with the reflection it comes from.
struct Peak {
    // Points into the reflection list and does not own the record: the list must stay alive and
    // unchanged for as long as the peak is used.
    const Reflection* reflection;
    double twoTheta;
    double intensity;
};

// The pattern's peaks, each from the reflection list as the library makes them (so that the
// numbers are those the profile is built from), ascending in 2-theta.
std::vector<Peak> PeaksWithIndices(const std::vector<Reflection>& list, const CRadiation& radiation, double volume) {
    std::vector<Peak> peaks;
    for (const Reflection& r : list) {
        // The library is called with one reflection at a time because its points carry only
        // position and height. A call with the whole list would give no way back from a point to
        // its indices.
        const std::vector<dataset_point> one = kerbos::powder::PeaksFromReflections({r}, radiation.GetLambda(),
                                                                                    radiation.IsXRay(), volume);
        // A reflection for which the library returns no peak is left out, so the result can be
        // shorter than the list.
        if (!one.empty()) peaks.push_back({&r, one.front().x, one.front().y});
    }
    // Marks needs this order, since it merges only neighbours. Being stable, the sort keeps peaks
    // at the same angle in the order of the reflection list, which fixes the order of their
    // indices in a shared label.
    std::stable_sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.twoTheta < b.twoTheta; });
    return peaks;
}

// Gives the indices separated by blanks, with their signs: "1 -1 0".
std::string Indices(const Reflection& r) {
    return std::to_string(r.h) + ' ' + std::to_string(r.k) + ' ' + std::to_string(r.l);
}

// The strongest positions (peaks of several classes that coincide counted together), each
// labelled with the indices of its classes.
std::vector<kerbos::plot::PeakMark> Marks(const std::vector<Peak>& peaks, double zero) {
    // A place on the 2-theta axis with the summed intensity and joined indices of the classes that
    // fall on it.
    struct Position {
        double twoTheta, intensity;
        std::string label;
    };
    std::vector<Position> positions;
    for (const Peak& p : peaks) {
        // The distance is measured from the first peak of the group, whose angle stays as the
        // group's. With peaks at 38, 38.0000006 and 38.0000012 the second joins the first, but the
        // third is 1.2e-6 away and starts a new position.
        if (!positions.empty() && std::abs(positions.back().twoTheta - p.twoTheta) < 1e-6) {
            positions.back().intensity += p.intensity;
            // Classes at one angle share a label: 3 3 3 and 5 1 1 of a cubic crystal have the same
            // d, so their mark lists both, separated by a comma.
            positions.back().label += ", " + Indices(*p.reflection);
        } else {
            positions.push_back({p.twoTheta, p.intensity, Indices(*p.reflection)});
        }
    }
    // Ranking comes after merging, so two medium peaks at one angle can outrank a stronger single
    // one: 40 + 35 = 75 goes before 60. Equal sums stay in ascending 2-theta.
    std::stable_sort(positions.begin(), positions.end(),
                     [](const Position& a, const Position& b) { return a.intensity > b.intensity; });
    std::vector<kerbos::plot::PeakMark> marks;
    // The peaks carry unshifted angles while the profile is computed with the zero error, so the
    // shift is added here to put the marks over the drawn peaks: 38.2 with a zero of 0.05 is
    // marked at 38.25. A pattern with fewer positions than the limit gets them all marked.
    for (std::size_t i = 0; i < positions.size() && i < kMarkedPeaks; ++i)
        marks.push_back({positions[i].twoTheta + zero, positions[i].label});
    return marks;
}

std::string XyText(const std::vector<dataset_point>& profile) {
    std::string text;
    // Large enough for any pair: a double printed with %.10g takes at most 17 characters, such as
    // -1.234567891e-100, so two of them with blank, newline and terminator need 37.
    char line[96];
    for (const dataset_point& p : profile) {
        std::snprintf(line, sizeof line, "%.10g %.10g\n", p.x, p.y);
        text += line;
    }
    return text;
}

// Prints one object with the peaks first and the profile second; ordered_json keeps the keys in
// the order they are set. The peak angles are those of the reflections, without the zero error
// that Marks adds.
void PrintJson(const std::vector<Peak>& peaks, const std::vector<dataset_point>& profile, std::ostream& out) {
    nlohmann::ordered_json document;
    nlohmann::ordered_json peakList = nlohmann::ordered_json::array();
    for (const Peak& p : peaks) {
        nlohmann::ordered_json entry;
        entry["h"] = p.reflection->h;
        entry["k"] = p.reflection->k;
        entry["l"] = p.reflection->l;
        entry["two_theta"] = p.twoTheta;
        entry["intensity"] = p.intensity;
        entry["multiplicity"] = p.reflection->multiplicity;
        peakList.push_back(std::move(entry));
    }
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    // Each point becomes an array of two numbers, [2-theta, intensity], which keeps a long profile
    // shorter than objects with named members would.
    for (const dataset_point& p : profile) points.push_back({p.x, p.y});
    document["peaks"] = std::move(peakList);
    document["profile"] = std::move(points);
    out << document.dump(1) << '\n';
}

// Writes OUT through a temporary file beside it; false after a message.
bool WriteOutput(const std::string& file, const std::string& contents, std::ostream& err) {
    // The returned text is the error message; an empty one means the file was written.
    const std::string error = platform::file::WriteFileAtomically(file, contents);
    if (error.empty()) return true;
    err << "kerbos powder: " << error << '\n';
    return false;
}

// Runs the whole command after parsing: checks, crystal, reflections, profile, plots, output. It
// updates `stage` before each long step, so that RunPowder can say what was going on when an
// exception ends it. Returns 0, or 1 after a message on `err`.
int Simulate(const std::string& file, const Choices& choices, std::string& stage, std::ostream& out,
             std::ostream& err) {
    const std::string command = "kerbos powder";
    const PowderSettings& s = choices.settings;
    // Settings and radiation are checked before the crystal is read, so a bad value is reported
    // without waiting for the file.
    if (const std::string problem = SettingsProblem(s); !problem.empty()) {
        err << command << ": " << problem << '\n';
        return 1;
    }
    CRadiation radiation;
    std::string error;
    if (!ApplyRadiation(choices.radiation, radiation, error)) {
        err << command << ": " << error << '\n';
        return 1;
    }
    // Must follow ApplyRadiation, which switches K-alpha2 on for --target; set earlier, --no-ka2
    // would be undone. It must also come before the radiation is handed to the reflections and the
    // powder pattern.
    if (choices.noKa2) radiation.SetKa2(0);

    CCrystal crystal;
    if (!ReadCrystalFile(command, file, choices.block, crystal, stage, err)) return 1;

    stage = "listing the reflections";
    CReflections reflections;
    // The wavelength ties d to 2-theta, so the radiation is put in place and announced before the
    // 2-theta limits are set further down.
    reflections.GetRadiation() = radiation;
    reflections.OnRadiationChanged();
    // The list is given the crystal's address. The crystal is declared first and so is destroyed
    // last, and it outlives the list on every return.
    reflections.ConnectToCrystal(&crystal);
    reflections.SetAnomalous(choices.anomalous);
    reflections.SetExcludeAbsent(1);
    // With equivalents folded together, each entry stands for its class and carries the
    // multiplicity, which is what the JSON peaks and the plot labels describe.
    reflections.SetExcludeEquiv(1);
    reflections.SetExclude000(1);
    // By Bragg's law the largest angle gives the smallest d and so decides how many index triples
    // come into question: at 1.54 A and 90 degrees, 1.54 / (2 sin 45) is about 1.09 A. The notice
    // goes out before the limits are set, ahead of the wait.
    AnnounceLongList(command, IndexTriplesToD(crystal, DMinOfTwoTheta(radiation, s.twoThetaMax)), err);
    if (!reflections.SetTwoThetaLimits(s.twoThetaMin, s.twoThetaMax, 1)) {
        err << command << ": " << reflections.LastError() << '\n';
        return 1;
    }

    stage = "computing the pattern";
    // The pattern's title: the crystal's, else the file's name.
    const std::string title = crystal.GetTitle().empty() ? std::filesystem::path(file).filename().string()
                                                         : crystal.GetTitle();
    const double volume = crystal.GetCellObject().CellVolume();
    // These peaks point into the list of `reflections`, so nothing below may change its limits or
    // options until the marks and the JSON are done.
    const std::vector<Peak> peaks = PeaksWithIndices(reflections.GetList(), radiation, volume);
    CPowder powder;
    powder.SetTitle(title.c_str());
    // The scale is set only when the range was accepted, so LastError is asked right after the
    // call that failed.
    if (!powder.SetRangeAndStep(s.twoThetaMin, s.twoThetaMax, s.twoThetaStep) || !powder.SetScaleFactor(s.scale)) {
        err << command << ": " << powder.LastError() << '\n';
        return 1;
    }
    powder.SetShapeFunction(s.shapeFunction);
    powder.SetShapeParam(s.shapeParam);
    powder.SetUVW(s.U, s.V, s.W);
    powder.SetZeroError(s.zeroShift);
    // The option says what to switch off and the setter what to switch on, hence the inversion.
    powder.SetNormalised(choices.notNormalised ? 0 : 1);
    powder.SetUseBackground(s.useBackground);
    powder.SetBackground(s.background);
    powder.UpdateRadiation(radiation);
    // The phase gets its peaks from the same list, wavelength and volume as PeaksWithIndices,
    // which keeps the profile and the listed peaks in agreement.
    powder.AddPhase(title.c_str(),
                    kerbos::powder::PeaksFromReflections(reflections.GetList(), radiation.GetLambda(),
                                                         radiation.IsXRay(), volume),
                    -1);
    const long long points = kerbos::powder::PointCount(s.twoThetaMin, s.twoThetaMax, s.twoThetaStep);
    // The work grows with the points and, at a hundredth of the weight, with points times peaks:
    // 3500 points and 200 peaks count as 3500 * (1 + 2) = 10500. The product is taken in double so
    // that it cannot overflow an integer. The flush shows the message before the computation
    // starts.
    if (static_cast<double>(points) * (1.0 + static_cast<double>(peaks.size()) / 100.0) > kLongProfileWork)
        err << command << ": computing " << points << " points of " << peaks.size() << " peaks ...\n" << std::flush;
    std::vector<dataset_point> profile;
    powder.GetMultiPhaseProfile(profile);

    if (!choices.svgFile.empty() || !choices.pngFile.empty()) {
        stage = "drawing the pattern";
        kerbos::plot::PatternPlot plot;
        plot.title = title + " (" + RadiationText(radiation) + ")";
        plot.sticks = s.shapeFunction == STICK;
        for (const dataset_point& p : profile) plot.points.push_back({p.x, p.y});
        plot.marks = Marks(peaks, s.zeroShift);
        // The two lists grow together, so that the image at an index belongs to the file name at
        // the same index: SVG first, then PNG, or just the one asked for.
        std::vector<kerbos::plot::PlotFormat> formats;
        std::vector<std::string> files;
        if (!choices.svgFile.empty()) {
            formats.push_back(kerbos::plot::PlotFormat::Svg);
            files.push_back(choices.svgFile);
        }
        if (!choices.pngFile.empty()) {
            formats.push_back(kerbos::plot::PlotFormat::Png);
            files.push_back(choices.pngFile);
        }
        const std::vector<std::string> images = RenderPlots(plot, formats, error);
        // At least one format was asked for here, so an empty result can only mean failure, and
        // `error` says why.
        if (images.empty()) {
            err << command << ": " << error << '\n';
            return 1;
        }
        // Writing starts once all images exist, so a failure to draw leaves the target files as
        // they were.
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!WriteOutput(files[i], images[i], err)) return 1;
    }

    // The pattern itself comes last: when a plot cannot be drawn or written, the command ends with
    // 1 and nothing has been printed on `out`.
    stage = "writing the pattern";
    switch (choices.output) {
        case Output::Json: PrintJson(peaks, profile, out); break;
        case Output::Xy:
            if (!WriteOutput(choices.xyFile, XyText(profile), err)) return 1;
            break;
        case Output::Text: out << XyText(profile); break;
    }
    return 0;
}

}  // namespace

// Fills the choices from the saved settings and the options, refuses outputs that would overwrite
// the input, then hands over to Simulate and turns its exceptions into a message and status 1.
int RunPowder(const Arguments& args, std::ostream& out, std::ostream& err) {
    CommandOptions options("kerbos powder", kUsageLines, kDescription, 30);
    Choices choices;
    // Read before the options are parsed, so that an option replaces the saved value and
    // everything not given keeps it. Only this copy changes; nothing here saves it back.
    choices.settings = PowderSettings::Read();
    PowderSettings& s = choices.settings;
    options.AddValues("--block", 1, "NAME", "the data block to read when FILE holds several crystals",
                      [&](const std::vector<std::string>& v) { choices.block = v[0]; });
    AddRadiationOptions(options, choices.radiation);
    // The callbacks hold references to `choices` and `s`, both of which live until this function
    // returns, well past the parsing.
    options.AddValues("--range", 3, "MIN MAX STEP", "2-theta from MIN to MAX (degrees) in steps of STEP",
                      [&](const std::vector<std::string>& v) {
                          s.twoThetaMin = NumberValue("--range", v[0]);
                          s.twoThetaMax = NumberValue("--range", v[1]);
                          s.twoThetaStep = NumberValue("--range", v[2]);
                      });
    options.AddValues("--shape", 1, "NAME", "peak shape: stick, gauss, lorentz, pvoigt or pearson7",
                      [&](const std::vector<std::string>& v) { s.shapeFunction = ShapeOf(v[0]); });
    options.AddValues("--param", 1, "P", "shape parameter: pseudo-Voigt mixing (0..1), Pearson VII exponent (>= 1)",
                      [&](const std::vector<std::string>& v) { s.shapeParam = NumberValue("--param", v[0]); });
    options.AddValues("--uvw", 3, "U V W", "Caglioti width parameters (degrees squared)",
                      [&](const std::vector<std::string>& v) {
                          s.U = NumberValue("--uvw", v[0]);
                          s.V = NumberValue("--uvw", v[1]);
                          s.W = NumberValue("--uvw", v[2]);
                      });
    options.AddValues("--zero", 1, "Z", "zero error added to every peak position (degrees)",
                      [&](const std::vector<std::string>& v) { s.zeroShift = NumberValue("--zero", v[0]); });
    options.AddValues("--scale", 1, "S", "scale factor of the intensities",
                      [&](const std::vector<std::string>& v) { s.scale = NumberValue("--scale", v[0]); });
    options.AddValues("--background", 6, "C0 C1 C2 C3 C4 C5", "add the background C0 + C1 x + ... + C5 x^5",
                      [&](const std::vector<std::string>& v) {
                          // The background is switched on only after all six coefficients have
                          // been read. Without the option, the saved coefficients and the saved
                          // switch both stay in force.
                          for (int i = 0; i < 6; ++i)
                              s.background[i] = NumberValue("--background", v[static_cast<std::size_t>(i)]);
                          s.useBackground = 1;
                      });
    options.AddFlag("--no-ka2", "K-alpha1 only", [&] { choices.noKa2 = true; });
    options.AddFlag("--not-normalised", "peak shapes of height 1 instead of area 1",
                    [&] { choices.notNormalised = true; });
    options.AddFlag("--anomalous", "structure factors with anomalous dispersion (f', f'')",
                    [&] { choices.anomalous = 1; });
    options.AddFlag("--json", "print JSON: the peaks and the profile", [&] { ChooseOutput(choices, Output::Json); });
    options.AddValues("--xy", 1, "OUT", "write the '2theta intensity' lines to OUT instead of printing them",
                      [&](const std::vector<std::string>& v) {
                          ChooseOutput(choices, Output::Xy);
                          choices.xyFile = v[0];
                      });
    options.AddValues("--svg", 1, "OUT", "write a plot of the pattern to OUT as SVG",
                      [&](const std::vector<std::string>& v) { choices.svgFile = v[0]; });
    options.AddValues("--png", 1, "OUT", "write a plot of the pattern to OUT as PNG",
                      [&](const std::vector<std::string>& v) { choices.pngFile = v[0]; });
    // A status means the command is finished already and is returned as it is; without one, the
    // run goes on with the parsed values.
    if (const std::optional<int> status = options.Parse(args, out, err)) return *status;

    // An output over the input would lose the crystal: refused before anything is read.
    for (const std::string* output : {&choices.xyFile, &choices.svgFile, &choices.pngFile}) {
        // The comparison is of files rather than of names, so another spelling of the input's path
        // is meant to be caught too. Outputs not asked for are empty and skipped.
        if (!output->empty() && platform::file::SameFile(options.File(), *output)) {
            err << "kerbos powder: '" << *output << "' names the input FILE; write the pattern to another file\n";
            return 1;
        }
    }
    std::string stage = "reading '" + options.File() + "'";
    try {
        return Simulate(options.File(), choices, stage, out, err);
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its handler has to stand first to give this
        // message.
        err << "kerbos powder: out of memory while " << stage << '\n';
    } catch (const std::exception& e) {
        err << "kerbos powder: " << e.what() << " while " << stage << '\n';
    }
    return 1;
}

}  // namespace kerbos::cli
