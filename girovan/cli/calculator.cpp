#include "girovan/cli/calculator.h"

#include "girovan/description/notice.h"
#include "girovan/description/projectcommands.h"
#include "girovan/description/projectfile.h"
#include "girovan/description/report.h"
#include "girovan/description/state.h"
#include "girovan/description/sync.h"
#include "girovan/optics/go.h"
#include "girovan/optics/optictensors.h"
#include "girovan/optics/scan.h"
#include "girovan/optics/routines.h"
#include "platform/com/bstr.h"
#include "platform/notify/notify.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace girovan::cli {
namespace {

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
    "  --help                      this text\n";

// A command line that cannot be understood.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Input that cannot be used: a missing file, an unknown atom label.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AlphaOption {
    std::string label;
    std::array<double, 6> polar{};  // 11, 22, 33, 23, 13, 12
};

struct Options {
    std::string input;
    std::optional<std::string> title;
    std::optional<double> lambda, index, ewaldR;
    std::optional<std::array<int, 3>> direction;
    std::optional<bool> rotation, ellipsoids, axes, renormalise, bonds;
    std::optional<std::array<double, 6>> cell;
    std::optional<std::string> spaceGroup;
    std::vector<AlphaOption> alphas;
    std::optional<std::string> save;
    bool json = false;
    bool help = false;
    std::optional<ScanRequest> scan;
    std::optional<std::string> csv;
};

double ParseDouble(std::string_view text, const std::string& option) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        throw UsageError(option + ": \"" + std::string(text) + "\" is not a number");
    return value;
}

int ParseInt(std::string_view text, const std::string& option) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw UsageError(option + ": \"" + std::string(text) + "\" is not an integer");
    return value;
}

bool ParseSwitch(const std::string& text, const std::string& option) {
    if (text == "on") return true;
    if (text == "off") return false;
    throw UsageError(option + ": expected on or off, not \"" + text + "\"");
}

// LABEL=a11,a22,a33[,a23,a13,a12]; three components give a diagonal tensor.
AlphaOption ParseAlpha(const std::string& text, const std::string& option) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw UsageError(option + ": expected LABEL=a11,a22,a33[,a23,a13,a12], not \"" + text + "\"");
    AlphaOption alpha;
    alpha.label = text.substr(0, equals);
    std::vector<double> values;
    std::string_view rest = std::string_view(text).substr(equals + 1);
    while (true) {
        const std::size_t comma = rest.find(',');
        values.push_back(ParseDouble(rest.substr(0, comma), option));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (values.size() != 3 && values.size() != 6)
        throw UsageError(option + ": expected 3 or 6 tensor components, not " +
                         std::to_string(values.size()));
    std::copy(values.begin(), values.end(), alpha.polar.begin());
    return alpha;
}

using Arguments = std::vector<std::string>;

struct OptionSpec {
    const char* name;
    int count;  // arguments that follow the option
    std::function<void(Options&, const Arguments&, const std::string&)> apply;
};

const std::vector<OptionSpec>& OptionTable() {
    static const std::vector<OptionSpec> table = {
        {"--title", 1, [](Options& o, const Arguments& a, const std::string&) { o.title = a[0]; }},
        {"--lambda", 1, [](Options& o, const Arguments& a, const std::string& n) { o.lambda = ParseDouble(a[0], n); }},
        {"--index", 1, [](Options& o, const Arguments& a, const std::string& n) { o.index = ParseDouble(a[0], n); }},
        {"--R", 1, [](Options& o, const Arguments& a, const std::string& n) { o.ewaldR = ParseDouble(a[0], n); }},
        {"--direction", 3,
         [](Options& o, const Arguments& a, const std::string& n) {
             o.direction = std::array<int, 3>{ParseInt(a[0], n), ParseInt(a[1], n), ParseInt(a[2], n)};
         }},
        {"--rotation", 1, [](Options& o, const Arguments& a, const std::string& n) { o.rotation = ParseSwitch(a[0], n); }},
        {"--ellipsoids", 1, [](Options& o, const Arguments& a, const std::string& n) { o.ellipsoids = ParseSwitch(a[0], n); }},
        {"--axes", 1, [](Options& o, const Arguments& a, const std::string& n) { o.axes = ParseSwitch(a[0], n); }},
        {"--renormalise", 1, [](Options& o, const Arguments& a, const std::string& n) { o.renormalise = ParseSwitch(a[0], n); }},
        {"--bonds", 1, [](Options& o, const Arguments& a, const std::string& n) { o.bonds = ParseSwitch(a[0], n); }},
        {"--cell", 6,
         [](Options& o, const Arguments& a, const std::string& n) {
             std::array<double, 6> cell{};
             for (std::size_t i = 0; i < 6; ++i) cell[i] = ParseDouble(a[i], n);
             o.cell = cell;
         }},
        {"--spacegroup", 1, [](Options& o, const Arguments& a, const std::string&) { o.spaceGroup = a[0]; }},
        {"--alpha", 1, [](Options& o, const Arguments& a, const std::string& n) { o.alphas.push_back(ParseAlpha(a[0], n)); }},
        {"--save", 1, [](Options& o, const Arguments& a, const std::string&) { o.save = a[0]; }},
        {"--json", 0, [](Options& o, const Arguments&, const std::string&) { o.json = true; }},
        {"--scan", 4,
         [](Options& o, const Arguments& a, const std::string& n) {
             o.scan = ScanRequest{a[0], ParseDouble(a[1], n), ParseDouble(a[2], n), ParseInt(a[3], n)};
         }},
        {"--csv", 1, [](Options& o, const Arguments& a, const std::string&) { o.csv = a[0]; }},
        {"--help", 0, [](Options& o, const Arguments&, const std::string&) { o.help = true; }},
    };
    return table;
}

Options ParseArguments(const std::vector<std::string>& args) {
    Options options;
    bool haveInput = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() > 1 && arg[0] == '-') {
            const auto& table = OptionTable();
            const auto spec = std::find_if(table.begin(), table.end(),
                                           [&](const OptionSpec& s) { return arg == s.name; });
            if (spec == table.end()) throw UsageError("unknown option " + arg);
            const auto count = static_cast<std::size_t>(spec->count);
            if (args.size() - i - 1 < count)
                throw UsageError(arg + " needs " + std::to_string(count) +
                                 (count == 1 ? " argument" : " arguments"));
            const Arguments values(args.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                   args.begin() + static_cast<std::ptrdiff_t>(i + 1 + count));
            spec->apply(options, values, arg);
            i += count;
        } else {
            if (haveInput) throw UsageError("more than one INPUT: " + options.input + ", " + arg);
            options.input = arg;
            haveInput = true;
        }
    }
    if (!haveInput && !options.help) throw UsageError("no INPUT given");
    if (options.csv && !options.scan) throw UsageError("--csv goes with --scan");
    if (options.scan && options.scan->Steps < 0) throw UsageError("--scan: STEPS must not be negative");
    if (options.scan && options.json) throw UsageError("--json describes one calculation, not a --scan");
    return options;
}

std::string Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

bool IsProjectFile(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".gyr";
}

void PushPull(IVexaCrystal& crystal, ProgramState& state) {
    PushToCrystal(crystal, state);
    PullFromCrystal(crystal, state);
}

void ReadInput(IVexaCrystal& crystal, ProgramState& state, const std::string& path) {
    // As after New: Open starts from the defaults, and a CIF is imported into them.
    state.SetNewProjectDefaults();
    if (IsProjectFile(path)) {
        OpenProject(crystal, state, path);
        return;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw InputError(path + ": no such file");
    if (!ImportCif(crystal, state, path)) throw InputError(path + ": the CIF could not be imported");
}

void SetAlpha(ProgramState& state, const AlphaOption& alpha) {
    constexpr int kStored[6][2] = {{1, 1}, {2, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}};
    TCryst& cryst = state.Cryst;
    const std::string label = Trimmed(alpha.label);
    bool found = false;
    for (int n = 1; n <= cryst.NAsym; ++n) {
        if (Trimmed(cryst.AsymLabels[n].str()) != label) continue;
        found = true;
        for (std::size_t s = 0; s < 6; ++s) {
            cryst.AsymPolar[kStored[s][0]][kStored[s][1]][n] = alpha.polar[s];
            cryst.AsymPolar[kStored[s][1]][kStored[s][0]][n] = alpha.polar[s];
        }
    }
    if (!found) throw InputError("--alpha: no atom of the asymmetric unit is labelled \"" + label + "\"");
}

void ApplyOptions(IVexaCrystal& crystal, ProgramState& state, const Options& options) {
    TCryst& cryst = state.Cryst;
    // The structure first: the component rebuilds the unit cell from it.
    if (options.cell || options.spaceGroup || !options.alphas.empty()) {
        if (options.cell) {
            const auto& c = *options.cell;
            cryst.CellA = c[0];
            cryst.CellB = c[1];
            cryst.CellC = c[2];
            cryst.CellAlpha = c[3];
            cryst.CellBeta = c[4];
            cryst.CellGamma = c[5];
            state.EwaldRS = CubeRootOfVolume(CellVolumeOf(cryst));
        }
        if (options.spaceGroup) cryst.SpaceGroup = platform::com::Utf8ToUtf16(*options.spaceGroup);
        for (const AlphaOption& alpha : options.alphas) SetAlpha(state, alpha);
        PushPull(crystal, state);
    }
    if (options.title) cryst.Title = *options.title;
    if (options.lambda) cryst.Lambda = *options.lambda;
    if (options.index) cryst.MeanIndex = *options.index;
    if (options.ewaldR) state.EwaldR = *options.ewaldR;
    if (options.direction) {
        cryst.DirU = (*options.direction)[0];
        cryst.DirV = (*options.direction)[1];
        cryst.DirW = (*options.direction)[2];
    }
    if (options.rotation) state.OptRotation = *options.rotation;
    if (options.ellipsoids) state.EllipsoidsOut = *options.ellipsoids;
    if (options.axes) state.EllipsoidAxes = *options.axes;
    if (options.renormalise) state.Renormalise = *options.renormalise;
    if (options.bonds) state.CalcBonds = *options.bonds;
}

void WriteLines(std::ostream& out, const Report& report) {
    for (const ReportLine& line : report) out << line.text << '\n';
}

std::string JsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string JsonVector(const std::array<double, 3>& v) {
    return "[" + JsonNumber(v[0]) + ", " + JsonNumber(v[1]) + ", " + JsonNumber(v[2]) + "]";
}

std::string JsonMatrix(const Matrix3& m) {
    return "[" + JsonVector(m[0]) + ", " + JsonVector(m[1]) + ", " + JsonVector(m[2]) + "]";
}

void WriteJson(std::ostream& out, const OpticalTensors& t) {
    out << "{\n"
        << "  \"epsilon\": " << JsonMatrix(t.Epsilon) << ",\n"
        << "  \"eigenvalues\": " << JsonVector(t.Eigenvalues) << ",\n"
        << "  \"eigenvectors\": " << JsonMatrix(t.Eigenvectors) << ",\n"
        << "  \"NX\": " << JsonNumber(t.NX) << ",\n"
        << "  \"NY\": " << JsonNumber(t.NY) << ",\n"
        << "  \"NZ\": " << JsonNumber(t.NZ) << ",\n"
        << "  \"NXY\": " << JsonNumber(t.NXY) << ",\n"
        << "  \"NYZ\": " << JsonNumber(t.NYZ) << ",\n"
        << "  \"NXZ\": " << JsonNumber(t.NXZ) << ",\n"
        << "  \"G\": " << JsonMatrix(t.GyrationSum) << ",\n"
        << "  \"rho\": " << JsonNumber(t.RotatoryPower) << ",\n"
        << "  \"volume\": " << JsonNumber(t.CellVolume) << ",\n"
        << "  \"atoms\": " << t.NUnitCell << "\n"
        << "}\n";
}

// Routes the notices meant for a person, the program's own and the component's, to `err` for
// the duration of one run: the program's as their text alone, the component's after their
// caption.
class ScopedNotices {
public:
    explicit ScopedNotices(std::ostream& err)
        : m_notices([&err](const std::string& caption, const std::string& text, platform::NotifyIcon) {
              if (caption != kNoticeCaption) err << caption << ": ";
              err << text << '\n';
          }) {}
    ScopedNotices(const ScopedNotices&) = delete;
    ScopedNotices& operator=(const ScopedNotices&) = delete;

private:
    platform::ScopedNotifyHandler m_notices;
};

// A CSV field: quoted when it holds a separator, a quote or a line end.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// The Scan Results window as text: its caption, then the grid, columns separated by tabs.
int Scan(IVexaCrystal& crystal, ProgramState& state, const Options& options, std::ostream& out,
         std::ostream& err) {
    const ScanResult result = RunScan(state, crystal, *options.scan);
    std::vector<ScanRow> grid{result.Header};
    grid.insert(grid.end(), result.Rows.begin(), result.Rows.end());
    out << result.Caption << '\n';
    for (const ScanRow& row : grid) {
        for (std::size_t i = 0; i < row.size(); ++i) out << (i ? "\t" : "") << row[i];
        out << '\n';
    }
    if (options.csv) {
        std::ofstream csv(*options.csv, std::ios::binary);
        for (const ScanRow& row : grid) {
            for (std::size_t i = 0; i < row.size(); ++i) csv << (i ? "," : "") << CsvField(row[i]);
            csv << '\n';
        }
        csv.close();
        if (!csv) throw InputError(*options.csv + ": cannot be written");
    }
    if (!result.Completed) {
        err << result.Error << '\n';
        return kExitFailure;
    }
    return kExitOk;
}

int Calculate(const Options& options, std::ostream& out, std::ostream& err) {
    const ScopedNotices notices(err);
    std::optional<CrystalComponent> component;
    try {
        component.emplace();
    } catch (const ComponentError& e) {
        err << e.what() << '\n'
            << "The crystal component VexaCrystal is not available; run `kerbos register` to register "
               "the kerbos library.\n";
        return kExitFailure;
    }
    IVexaCrystal& crystal = **component;

    ProgramState state;
    ReadInput(crystal, state, options.input);
    ApplyOptions(crystal, state, options);
    if (options.save) WriteProject(state, *options.save);

    if (options.scan) return Scan(crystal, state, options, out, err);

    GoResult go;
    try {
        go = RunGo(state);
    } catch (const InversionError&) {
        // The Results window then holds the header alone.
        if (!options.json) {
            WriteLines(out, BuildSummary(state));
            WriteLines(out, BuildResultsHeader(state));
        }
        throw;
    } catch (const std::exception&) {
        if (!options.json) WriteLines(out, BuildSummary(state));
        throw;
    }
    if (options.json) {
        WriteJson(out, go.tensors);
    } else {
        // Go rebuilds the Summary after its preparation, so the window holds the state of the run.
        const Report summary = BuildSummary(state);
        if (state.Cryst.NUnitCell > 0) state.Cryst.CurCellAtom = state.Cryst.NUnitCell;
        WriteLines(out, summary);
        WriteLines(out, go.results);
    }
    return kExitOk;
}

}  // namespace

int RunCalculator(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options;
    try {
        options = ParseArguments(args);
    } catch (const UsageError& e) {
        err << "girovan-cli: " << e.what() << '\n' << kUsage;
        return kExitUsage;
    }
    if (options.help) {
        out << kUsage;
        return kExitOk;
    }
    try {
        return Calculate(options, out, err);
    } catch (const std::exception& e) {
        err << e.what() << '\n';
        return kExitFailure;
    }
}

}  // namespace girovan::cli
