// kerbos reflections: the Bragg reflections of a CIF file's crystal for a radiation, within a
// 2-theta range, a d-spacing range or index limits, as a table, JSON or CSV.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kerbos/cli/commandline.h"
#include "kerbos/cli/commandoptions.h"
#include "kerbos/cli/commands.h"
#include "kerbos/cli/crystalfile.h"
#include "kerbos/cli/radiationoptions.h"
#include "kerbos/cli/workestimate.h"
#include "kerbos/diffraction/powder.h"
#include "kerbos/diffraction/reflections.h"
#include "kerbos/structure/crystal.h"

namespace kerbos::cli {
namespace {

constexpr const char* kUsageLines =
    "usage: kerbos reflections FILE [--block NAME] [--target SYMBOL | --wavelength L | --neutron L]\n"
    "         [--two-theta MIN MAX | --d MIN MAX | --hkl HMIN HMAX KMIN KMAX LMIN LMAX]\n"
    "         [--exclude-absent] [--exclude-equiv] [--exclude-000] [--anomalous] [--json | --csv]\n";
constexpr const char* kDescription =
    "Lists the reflections of the crystal in FILE: indices, structure factor (Fr, Fi, F2 = |F|^2),\n"
    "d (Angstrom), 2-theta (degrees), multiplicity and whether the space group allows it, by d\n"
    "descending, then |F|^2 descending. Without limits the 2-theta range of the saved powder\n"
    "settings is used. Without a radiation option, the library's saved default radiation.";

// Table is the default and has no option of its own.
enum class Format { Table, Json, Csv };

// What the command line asks for. `limitOption` tells which limits count: `limits` holds the pair
// of --two-theta or --d, in degrees or Angstrom, and `hkl` the three pairs of --hkl. The
// exclusions are 0 or 1, as they are passed to the reflection list.
struct Choices {
    std::optional<std::string> block;
    RadiationChoice radiation;
    std::string limitOption;  // "--two-theta", "--d", "--hkl"; empty: the powder settings' range
    double limits[2] = {0.0, 0.0};
    int hkl[6] = {0, 0, 0, 0, 0, 0};
    int excludeAbsent = 0, excludeEquiv = 0, exclude000 = 0, anomalous = 0;
    Format format = Format::Table;
    bool formatChosen = false;
};

// Records which kind of limit is in use. The same option given twice is accepted, and its later
// values replace the earlier ones; two different ones throw.
void ChooseLimit(Choices& choices, const char* option) {
    if (!choices.limitOption.empty() && choices.limitOption != option)
        throw UsageError("give only one of --two-theta, --d and --hkl");
    choices.limitOption = option;
}

// The separate flag tells a chosen format from the default: --json after nothing is fine, --json
// after --csv throws, and --csv twice is the same choice again.
void ChooseFormat(Choices& choices, Format format) {
    if (choices.formatChosen && choices.format != format) throw UsageError("give either --json or --csv, not both");
    choices.format = format;
    choices.formatChosen = true;
}

// 17 significant digits: every double comes back as it was.
std::string Exact(double value) {
    // A double in this form takes at most 24 characters, so the buffer never cuts a value.
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The record's numbers as the outputs give them: d of 0 0 0 and an angle the wavelength
// cannot reach are the largest double in the record, and no number here.
std::optional<double> DValue(const Reflection& r) { return r.d == DBL_MAX ? std::nullopt : std::optional(r.d); }
std::optional<double> TwoThetaDegrees(const Reflection& r) {
    // The record holds radians: pi / 2 becomes 90. The test for the largest double comes before
    // the conversion, which would otherwise overflow to infinity.
    return r.twoTheta == DBL_MAX ? std::nullopt : std::optional(r.twoTheta * 180.0 / std::numbers::pi);
}

// Keeps a missing number in the JSON as null, so that each entry has the same keys.
nlohmann::ordered_json Nullable(const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Prints the radiation first and then the reflections in the order of the list. Numbers go in as
// doubles, without the rounding of the table.
void PrintJson(const CRadiation& radiation, const std::vector<Reflection>& list, std::ostream& out) {
    nlohmann::ordered_json document;
    document["radiation"] = RadiationJson(radiation);
    nlohmann::ordered_json reflections = nlohmann::ordered_json::array();
    for (const Reflection& r : list) {
        nlohmann::ordered_json entry;
        entry["h"] = r.h;
        entry["k"] = r.k;
        entry["l"] = r.l;
        entry["Fr"] = r.Fr;
        entry["Fi"] = r.Fi;
        entry["F2"] = r.F2;
        entry["d"] = Nullable(DValue(r));
        entry["two_theta"] = Nullable(TwoThetaDegrees(r));
        entry["multiplicity"] = r.multiplicity;
        entry["allowed"] = r.allowed != 0;
        reflections.push_back(std::move(entry));
    }
    document["reflections"] = std::move(reflections);
    out << document.dump(1) << '\n';
}

void PrintCsv(const std::vector<Reflection>& list, std::ostream& out) {
    out << "h,k,l,Fr,Fi,F2,d,two_theta,multiplicity,allowed\n";
    for (const Reflection& r : list) {
        // A value that does not exist becomes an empty field between its commas, so each row keeps
        // the ten columns of the header. `allowed` is written as the record holds it, where the
        // JSON has true or false.
        const std::optional<double> d = DValue(r), twoTheta = TwoThetaDegrees(r);
        out << r.h << ',' << r.k << ',' << r.l << ',' << Exact(r.Fr) << ',' << Exact(r.Fi) << ',' << Exact(r.F2) << ','
            << (d ? Exact(*d) : "") << ',' << (twoTheta ? Exact(*twoTheta) : "") << ',' << r.multiplicity << ','
            << r.allowed << '\n';
    }
}

void PrintTable(const CRadiation& radiation, const std::vector<Reflection>& list, std::ostream& out) {
    out << "radiation: " << RadiationText(radiation) << '\n'
        << "reflections: " << list.size() << '\n'
        << "   h    k    l            d    2theta            Fr            Fi         |F|^2  mult  allowed\n";
    // One buffer serves every row, since each row is written out before the next is formatted.
    char line[256];
    for (const Reflection& r : list) {
        const std::optional<double> d = DValue(r), twoTheta = TwoThetaDegrees(r);
        // Both texts start as a dash and are overwritten only when there is a number, so the row
        // for 0 0 0 shows a dash under d.
        char dText[32] = "-", angleText[32] = "-";
        if (d) std::snprintf(dText, sizeof dText, "%.6f", *d);
        if (twoTheta) std::snprintf(angleText, sizeof angleText, "%.4f", *twoTheta);
        // The widths repeat those of the header line above: 4 for an index, 12 for d, 9 for the
        // angle, 13 for the structure factor columns and 5 for the multiplicity. A change to one
        // needs the same change to the other. They are minimum widths, so a longer number shifts
        // the rest of its row.
        std::snprintf(line, sizeof line, "%4d %4d %4d %12s %9s %13.5f %13.5f %13.5f %5d  %s\n", r.h, r.k, r.l, dText,
                      angleText, r.Fr, r.Fi, r.F2, r.multiplicity, r.allowed ? "yes" : "no");
        out << line;
    }
}

// Reads the crystal, builds the list and prints it; `stage` as in ReadCrystalFile.
int List(const std::string& file, const Choices& choices, std::string& stage, std::ostream& out, std::ostream& err) {
    const std::string command = "kerbos reflections";
    CCrystal crystal;
    if (!ReadCrystalFile(command, file, choices.block, crystal, stage, err)) return 1;

    stage = "listing the reflections";
    CReflections reflections;
    std::string error;
    // The choice is applied directly to the radiation inside the list, which is then told of the
    // change by OnRadiationChanged. This comes before the limits because a 2-theta range means
    // nothing without its wavelength.
    if (!ApplyRadiation(choices.radiation, reflections.GetRadiation(), error)) {
        err << command << ": " << error << '\n';
        return 1;
    }
    reflections.OnRadiationChanged();
    // The exclusions first, while the list is that of the empty index box: one real build.
    reflections.ConnectToCrystal(&crystal);
    reflections.SetAnomalous(choices.anomalous);
    reflections.SetExcludeAbsent(choices.excludeAbsent);
    reflections.SetExcludeEquiv(choices.excludeEquiv);
    reflections.SetExclude000(choices.exclude000);
    // Each branch announces a long list first and then sets the limits; the result is checked
    // once, after all three.
    int accepted = 0;
    if (choices.limitOption == "--hkl") {
        // Minimum and maximum for h, k and l in turn. The size of the box decides the work: -2 to
        // 2 on each axis makes 5 * 5 * 5 = 125 triples.
        const int* b = choices.hkl;
        AnnounceLongList(command, IndexTriples(b), err);
        accepted = reflections.SetHKLLimits(b[0], b[1], b[2], b[3], b[4], b[5]);
    } else if (choices.limitOption == "--d") {
        // The lower limit sets the amount of work, since d shrinks as the indices grow and a
        // smaller minimum lets more triples in.
        AnnounceLongList(command, IndexTriplesToD(crystal, choices.limits[0]), err);
        accepted = reflections.SetDLimits(choices.limits[0], choices.limits[1]);
    } else {
        // A local pair, because `choices` is constant and the range may come from the saved powder
        // settings instead. Those are read only when no limit option was given.
        double range[2] = {choices.limits[0], choices.limits[1]};
        if (choices.limitOption.empty()) {
            const PowderSettings settings = PowderSettings::Read();
            range[0] = settings.twoThetaMin;
            range[1] = settings.twoThetaMax;
        }
        // The upper angle corresponds to the smallest d, so it alone is needed for the estimate.
        // The radiation is taken from the list, where it has been applied already.
        AnnounceLongList(command, IndexTriplesToD(crystal, DMinOfTwoTheta(reflections.GetRadiation(), range[1])), err);
        accepted = reflections.SetTwoThetaLimits(range[0], range[1], 1);
    }
    // Nothing has been printed up to here, so refused limits leave `out` empty.
    if (!accepted) {
        err << command << ": " << reflections.LastError() << '\n';
        return 1;
    }

    stage = "printing the reflections";
    switch (choices.format) {
        case Format::Json: PrintJson(reflections.GetRadiation(), reflections.GetList(), out); break;
        case Format::Csv: PrintCsv(reflections.GetList(), out); break;
        case Format::Table: PrintTable(reflections.GetRadiation(), reflections.GetList(), out); break;
    }
    return 0;
}

}  // namespace

// Collects the options, then lets List do the work and turns its exceptions into a message and
// status 1. List updates `stage` through the reference, so the message names the step that was
// under way.
int RunReflections(const Arguments& args, std::ostream& out, std::ostream& err) {
    CommandOptions options("kerbos reflections", kUsageLines, kDescription, 30);
    Choices choices;
    options.AddValues("--block", 1, "NAME", "the data block to read when FILE holds several crystals",
                      [&](const std::vector<std::string>& v) { choices.block = v[0]; });
    AddRadiationOptions(options, choices.radiation);
    options.AddValues("--two-theta", 2, "MIN MAX", "reflections from 2-theta MIN to MAX (degrees)",
                      [&](const std::vector<std::string>& v) {
                          ChooseLimit(choices, "--two-theta");
                          // Both commands that take a 2-theta range use degrees on the command
                          // line; the number is stored as given and checked later, when the limits
                          // are set.
                          for (int i = 0; i < 2; ++i) choices.limits[i] = NumberValue("--two-theta", v[i]);
                      });
    options.AddValues("--d", 2, "MIN MAX", "reflections of d from MIN to MAX (Angstrom)",
                      [&](const std::vector<std::string>& v) {
                          ChooseLimit(choices, "--d");
                          for (int i = 0; i < 2; ++i) choices.limits[i] = NumberValue("--d", v[i]);
                      });
    options.AddValues("--hkl", 6, "HMIN HMAX KMIN KMAX LMIN LMAX", "every index triple within these limits",
                      [&](const std::vector<std::string>& v) {
                          ChooseLimit(choices, "--hkl");
                          // Indices must be whole numbers, hence the integer reader where the
                          // other limits use NumberValue.
                          for (int i = 0; i < 6; ++i) choices.hkl[i] = IntegerValue("--hkl", v[i]);
                      });
    options.AddFlag("--exclude-absent", "leave out systematically absent reflections",
                    [&] { choices.excludeAbsent = 1; });
    options.AddFlag("--exclude-equiv", "one reflection per class of symmetry equivalents",
                    [&] { choices.excludeEquiv = 1; });
    options.AddFlag("--exclude-000", "leave out 0 0 0", [&] { choices.exclude000 = 1; });
    options.AddFlag("--anomalous", "structure factors with anomalous dispersion (f', f'')",
                    [&] { choices.anomalous = 1; });
    options.AddFlag("--json", "print JSON", [&] { ChooseFormat(choices, Format::Json); });
    options.AddFlag("--csv", "print CSV with a header row", [&] { ChooseFormat(choices, Format::Csv); });
    // Parsing may end the command by itself, and its status is then the result. Otherwise the
    // callbacks have filled `choices` by now.
    if (const std::optional<int> status = options.Parse(args, out, err)) return *status;

    std::string stage = "reading '" + options.File() + "'";
    try {
        return List(options.File(), choices, stage, out, err);
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, so that running out of memory gets its
        // own wording.
        err << "kerbos reflections: out of memory while " << stage << '\n';
    } catch (const std::exception& e) {
        err << "kerbos reflections: " << e.what() << " while " << stage << '\n';
    }
    // Reached only after one of the handlers; a normal end returns List's own status.
    return 1;
}

}  // namespace kerbos::cli
