#include "girovan/cli/calculator.h"

#include "girovan/cli/batch.h"
#include "girovan/cli/jobgo.h"
#include "girovan/cli/runreport.h"
#include "girovan/cli/stopsignals.h"

#include "girovan/description/notice.h"
#include "girovan/description/projectcommands.h"
#include "girovan/description/projectfile.h"
#include "girovan/description/report.h"
#include "girovan/description/state.h"
#include "girovan/description/sync.h"
#include "girovan/optics/cpucount.h"
#include "girovan/optics/fit.h"
#include "girovan/optics/go.h"
#include "girovan/optics/optictensors.h"
#include "girovan/optics/routines.h"
#include "girovan/optics/runcost.h"
#include "girovan/optics/scan.h"
#include "platform/com/bstr.h"
#include "platform/file/atomicfile.h"
#include "platform/notify/notify.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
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
    std::optional<FitRequest> fit;
    std::optional<FitGrouping> fitBy;
    std::vector<std::pair<std::string, double>> fitStart;
    std::optional<std::uint64_t> maxMemory;
    std::optional<unsigned> threads;
    std::optional<std::string> batch;
    std::optional<std::string> out;
    std::optional<unsigned> jobs;
    bool distributed = false;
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

// Bytes with an optional K, M or G (binary multiples): "512M", "2G".
std::uint64_t ParseSize(const std::string& text, const std::string& option) {
    const std::optional<std::uint64_t> bytes = ParseByteSize(text);
    if (!bytes) throw UsageError(option + ": \"" + text + "\" is not a size in bytes (a K, M or G may follow)");
    return *bytes;
}

// A thread count from 1 to kMaxCalcThreads.
unsigned ParseThreads(std::string_view text, const std::string& option) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 1 || value > kMaxCalcThreads)
        throw UsageError(option + ": \"" + std::string(text) + "\" is not a thread count from 1 to " +
                         std::to_string(kMaxCalcThreads));
    return value;
}

// A count of structures at once, bounded as the threads are.
unsigned ParseJobs(std::string_view text, const std::string& option) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 1 || value > kMaxCalcThreads)
        throw UsageError(option + ": \"" + std::string(text) + "\" is not a count from 1 to " +
                         std::to_string(kMaxCalcThreads));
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
        throw UsageError(option + ": expected 3 or 6 tensor components, not " + std::to_string(values.size()));
    std::copy(values.begin(), values.end(), alpha.polar.begin());
    return alpha;
}

// NAME=value,NAME=value,...: the pairs in the order given.
std::vector<std::pair<std::string, double>> ParsePairs(const std::string& text, const std::string& option,
                                                       const std::string& form) {
    std::vector<std::pair<std::string, double>> pairs;
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos || equals == 0)
            throw UsageError(option + ": expected " + form + ", not \"" + text + "\"");
        pairs.emplace_back(std::string(item.substr(0, equals)), ParseDouble(item.substr(equals + 1), option));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return pairs;
}

// NX=..,NY=..,NZ=.. (three principal indices) or no=..,ne=.. (uniaxial), each name once.
FitRequest ParseFitIndices(const std::string& text, const std::string& option) {
    constexpr const char* kForm = "NX=..,NY=..,NZ=.. or no=..,ne=..";
    const std::vector<std::pair<std::string, double>> pairs = ParsePairs(text, option, kForm);
    const auto value = [&pairs](const char* name) -> std::optional<double> {
        std::optional<double> found;
        for (const auto& [key, v] : pairs)
            if (key == name) found = v;
        return found;
    };
    const auto names = [&pairs](std::initializer_list<const char*> expected) {
        if (pairs.size() != expected.size()) return false;
        for (const char* name : expected)
            if (std::count_if(pairs.begin(), pairs.end(), [name](const auto& p) { return p.first == name; }) != 1)
                return false;
        return true;
    };
    FitRequest request;
    if (names({"no", "ne"})) {
        request.Measured.Uniaxial = true;
        request.Measured.Ordinary = *value("no");
        request.Measured.Extraordinary = *value("ne");
    } else if (names({"NX", "NY", "NZ"})) {
        request.Measured.Principal = {*value("NX"), *value("NY"), *value("NZ")};
    } else {
        throw UsageError(option + ": expected " + kForm + ", not \"" + text + "\"");
    }
    return request;
}

FitGrouping ParseFitBy(const std::string& text, const std::string& option) {
    if (text == "element") return FitGrouping::Element;
    if (text == "label") return FitGrouping::Label;
    throw UsageError(option + ": expected element or label, not \"" + text + "\"");
}

using Arguments = std::vector<std::string>;

struct OptionSpec {
    const char* name;         // as CLI11 takes it: the spellings, separated by commas
    int count;                // arguments that follow the option
    const char* values;       // the arguments in --help
    const char* description;  // in --help
    std::function<void(Options&, const Arguments&, const std::string&)> apply;
};

const std::vector<OptionSpec>& OptionTable() {
    static const std::vector<OptionSpec> table = {
        {"-h,--help", 0, "", "print this help and exit",
         [](Options& o, const Arguments&, const std::string&) { o.help = true; }},
        {"--title", 1, "TEXT", "structure title",
         [](Options& o, const Arguments& a, const std::string&) { o.title = a[0]; }},
        {"--lambda", 1, "L", "wavelength, Angstrom",
         [](Options& o, const Arguments& a, const std::string& n) { o.lambda = ParseDouble(a[0], n); }},
        {"--index", 1, "N", "mean refractive index",
         [](Options& o, const Arguments& a, const std::string& n) { o.index = ParseDouble(a[0], n); }},
        {"--direction", 3, "U V W", "direction of propagation (integers)",
         [](Options& o, const Arguments& a, const std::string& n) {
             o.direction = std::array<int, 3>{ParseInt(a[0], n), ParseInt(a[1], n), ParseInt(a[2], n)};
         }},
        {"--rotation", 1, "on|off", "optical rotation included",
         [](Options& o, const Arguments& a, const std::string& n) { o.rotation = ParseSwitch(a[0], n); }},
        {"--ellipsoids", 1, "on|off", "ellipsoids output",
         [](Options& o, const Arguments& a, const std::string& n) { o.ellipsoids = ParseSwitch(a[0], n); }},
        {"--axes", 1, "on|off", "calculate ellipsoid axes",
         [](Options& o, const Arguments& a, const std::string& n) { o.axes = ParseSwitch(a[0], n); }},
        {"--renormalise", 1, "on|off", "renormalise polarisabilities",
         [](Options& o, const Arguments& a, const std::string& n) { o.renormalise = ParseSwitch(a[0], n); }},
        {"--bonds", 1, "on|off", "calculate bonds",
         [](Options& o, const Arguments& a, const std::string& n) { o.bonds = ParseSwitch(a[0], n); }},
        {"--R", 1, "R", "Ewald parameter R",
         [](Options& o, const Arguments& a, const std::string& n) { o.ewaldR = ParseDouble(a[0], n); }},
        {"--cell", 6, "a b c alpha beta gamma", "cell, Angstrom and degrees",
         [](Options& o, const Arguments& a, const std::string& n) {
             std::array<double, 6> cell{};
             for (std::size_t i = 0; i < 6; ++i) cell[i] = ParseDouble(a[i], n);
             o.cell = cell;
         }},
        {"--spacegroup", 1, "SYMBOL", "space group",
         [](Options& o, const Arguments& a, const std::string&) { o.spaceGroup = a[0]; }},
        {"--alpha", 1, "LABEL=a11,a22,a33[,a23,a13,a12]", "polarisability of an atom, cubic Angstrom (repeatable)",
         [](Options& o, const Arguments& a, const std::string& n) { o.alphas.push_back(ParseAlpha(a[0], n)); }},
        {"--save", 1, "FILE.gyr", "write the project after the options",
         [](Options& o, const Arguments& a, const std::string&) { o.save = a[0]; }},
        {"--json", 0, "", "results as one JSON object",
         [](Options& o, const Arguments&, const std::string&) { o.json = true; }},
        {"--scan", 4, "LABEL START INC STEPS", "scan the isotropic polarisability of an atom instead of Go",
         [](Options& o, const Arguments& a, const std::string& n) {
             o.scan = ScanRequest{a[0], ParseDouble(a[1], n), ParseDouble(a[2], n), ParseInt(a[3], n)};
         }},
        {"--csv", 1, "FILE", "with --scan: also write the Scan Results table as CSV",
         [](Options& o, const Arguments& a, const std::string&) { o.csv = a[0]; }},
        {"--fit-indices", 1, "NX=..,NY=..,NZ=..|no=..,ne=..",
         "fit one isotropic polarisability per element (or label) to the measured principal indices instead of Go",
         [](Options& o, const Arguments& a, const std::string& n) { o.fit = ParseFitIndices(a[0], n); }},
        {"--fit-by", 1, "element|label", "with --fit-indices: one polarisability per element (default) or per label",
         [](Options& o, const Arguments& a, const std::string& n) { o.fitBy = ParseFitBy(a[0], n); }},
        {"--fit-start", 1, "NAME=A,...", "with --fit-indices: start values of the fit, cubic Angstrom",
         [](Options& o, const Arguments& a, const std::string& n) {
             const auto pairs = ParsePairs(a[0], n, "NAME=A,...");
             o.fitStart.insert(o.fitStart.end(), pairs.begin(), pairs.end());
         }},
        {"--max-memory", 1, "SIZE",
         "the most memory the calculation may use, in bytes with an optional K, M or G "
         "(default: the memory available)",
         [](Options& o, const Arguments& a, const std::string& n) { o.maxMemory = ParseSize(a[0], n); }},
        {"--threads", 1, "N",
         "threads of the lattice sums, 1 to 1024 (default: every CPU the process may run on); the results do "
         "not depend on it",
         [](Options& o, const Arguments& a, const std::string& n) { o.threads = ParseThreads(a[0], n); }},
        {"--batch", 1, "DIR|LIST",
         "in place of INPUT: every CIF and project of a folder, or the files a list names one a line, each "
         "calculated as INPUT with the other options; one JSON line each to --out",
         [](Options& o, const Arguments& a, const std::string&) { o.batch = a[0]; }},
        {"--out", 1, "FILE",
         "with --batch: the results file (default results.jsonl); a file that exists is continued, and the "
         "structures it holds are skipped",
         [](Options& o, const Arguments& a, const std::string&) { o.out = a[0]; }},
        {"--jobs", 1, "N",
         "with --batch: the structures calculated at once, 1 to 1024 (default: one for each of the threads, up "
         "to the number of structures); --threads is shared among them",
         [](Options& o, const Arguments& a, const std::string& n) { o.jobs = ParseJobs(a[0], n); }},
        {"--distributed", 0, "",
         "under mpirun: run the Go over every rank (ScaLAPACK), as a run too large for one rank's memory does "
         "unasked",
         [](Options& o, const Arguments&, const std::string&) { o.distributed = true; }},
    };
    return table;
}

// The command line is read word for word: an option only as a whole word spelled as listed,
// followed by its arguments taken as they are (--title --json is a title), and INPUT is the one
// other word. Left to itself CLI11 reads more forms (--lambda=5000, -hx, a lone --) and takes
// -5 for a number. So every word that begins with '-' and is not an option is wrapped before
// parsing: CLI11 then sees a plain word, and the word is unwrapped where it is used. End markers
// after the last word reach an option whose arguments run out, which then says so itself.
constexpr char kMark = '\x1f';           // a control character no one types
const std::string kEndMarker(1, kMark);  // a wrapped word is never this short

std::vector<std::string> ParseWords(const CLI::App& app, const Arguments& args, int endMarkers) {
    std::vector<std::string> words(static_cast<std::size_t>(endMarkers), kEndMarker);
    for (auto arg = args.rbegin(); arg != args.rend(); ++arg) {  // CLI11 takes the last word first
        const bool wrap = (!arg->empty() && arg->front() == kMark) ||
                          (arg->size() > 1 && arg->front() == '-' && app.get_option_no_throw(*arg) == nullptr);
        words.push_back(wrap ? kMark + *arg : *arg);
    }
    return words;
}

std::string Unwrapped(const std::string& word) {
    return word.size() > 1 && word.front() == kMark ? word.substr(1) : word;
}

// --help: the usage line, then CLI11's lists (a positional without its type and count).
class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter() { column_width(32); }
    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode mode) const override {
        return "usage: girovan-cli [options] INPUT\n" + make_description(app) + make_positionals(app) +
               make_groups(app, mode) + '\n' + make_footer(app);
    }
    std::string make_option_opts(const CLI::Option* option) const override {
        return option->get_positional() ? std::string() : CLI::Formatter::make_option_opts(option);
    }
};

// The options of OptionTable, read by CLI11.
class CommandLine {
public:
    CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Throws UsageError at the first word that cannot be understood.
    Options Parse(const Arguments& args);
    std::string Help() const { return m_app.help(); }

private:
    // INPUT from the plain words so far, which are checked on every option so that a stray
    // word is reported where it stands.
    std::optional<std::string> CheckedInput() const;

    CLI::App m_app{"Runs girovan's Go calculation, or its polarisability scan, without the desktop.", "girovan-cli"};
    CLI::Option* m_words = nullptr;
    Options m_options;
    int m_mostArguments = 0;
};

CommandLine::CommandLine() {
    m_app.formatter(std::make_shared<HelpFormatter>());
    m_app.footer(
        "Notices and errors go to stderr. Exit status: 0 done, 1 bad input or a failed calculation,\n"
        "2 a command line that cannot be understood.");
    m_app.set_help_flag();
    m_words = m_app
                  .add_option(
                      "INPUT", [](const CLI::results_t&) { return true; }, "a project file (.gyr) or a CIF")
                  ->expected(0, CLI::detail::expected_max_vector_size)
                  ->allow_extra_args();
    for (const OptionSpec& spec : OptionTable()) {
        m_mostArguments = std::max(m_mostArguments, spec.count);
        if (spec.count == 0) {
            m_app
                .add_flag_callback(
                    spec.name,
                    [this, &spec] {
                        CheckedInput();
                        spec.apply(m_options, {}, spec.name);
                    },
                    spec.description)
                ->trigger_on_parse();
            continue;
        }
        m_app
            .add_option(
                spec.name,
                [this, &spec](const CLI::results_t& words) {
                    CheckedInput();
                    Arguments values;
                    for (const std::string& word : words) {
                        if (word == kEndMarker)
                            throw UsageError(std::string(spec.name) + " needs " + std::to_string(spec.count) +
                                             (spec.count == 1 ? " argument" : " arguments"));
                        values.push_back(Unwrapped(word));
                    }
                    spec.apply(m_options, values, spec.name);
                    return true;
                },
                spec.description)
            ->type_size(spec.count)
            ->option_text(spec.values)
            ->trigger_on_parse();
    }
}

std::optional<std::string> CommandLine::CheckedInput() const {
    std::optional<std::string> input;
    for (const std::string& wrapped : m_words->results()) {
        if (wrapped == kEndMarker) continue;
        const std::string word = Unwrapped(wrapped);
        if (word.size() > 1 && word[0] == '-') throw UsageError("unknown option " + word);
        if (input) throw UsageError("more than one INPUT: " + *input + ", " + word);
        input = word;
    }
    return input;
}

Options CommandLine::Parse(const Arguments& args) {
    std::vector<std::string> words = ParseWords(m_app, args, m_mostArguments);
    try {
        m_app.parse(words);
    } catch (const CLI::Error& e) {  // none expected: every word is an option's or a plain word
        throw UsageError(e.what());
    }
    Options options = m_options;
    const std::optional<std::string> input = CheckedInput();
    if (input) options.input = *input;
    if (options.batch) {
        if (input) throw UsageError("--batch takes the place of INPUT: " + *input);
        if (options.save) throw UsageError("--save writes one project and goes with INPUT, not --batch");
        if (options.csv || options.scan) throw UsageError("--batch calculates Go for each structure, not a --scan");
    } else {
        if (options.out) throw UsageError("--out goes with --batch");
        if (options.jobs) throw UsageError("--jobs goes with --batch");
    }
    if (!input && !options.batch && !options.help) throw UsageError("no INPUT given");
    if (options.csv && !options.scan) throw UsageError("--csv goes with --scan");
    if (options.scan && options.scan->Steps < 0) throw UsageError("--scan: STEPS must not be negative");
    if (options.scan && options.json) throw UsageError("--json describes one calculation, not a --scan");
    if ((options.fitBy || !options.fitStart.empty()) && !options.fit)
        throw UsageError(std::string(options.fitBy ? "--fit-by" : "--fit-start") + " goes with --fit-indices");
    if (options.fit && options.scan) throw UsageError("--fit-indices and --scan are two different runs");
    if (options.fit) {
        options.fit->Grouping = options.fitBy.value_or(FitGrouping::Element);
        options.fit->Start = options.fitStart;
    }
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

// The most bytes a CIF may have, as the library reads it (256 MiB).
constexpr std::uintmax_t kMaxCifBytes = std::uintmax_t{256} << 20;

// "%g": the values as a person typed them (5, 90, -1.5).
std::string G(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A CIF is read by the component, which refuses a file that is not regular (a device or a pipe
// might never end) or larger than the library's bound without saying why: the check says it
// first, in the words the project reader uses. A name that leads nowhere is left to the import.
void CheckCifFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return;
    if (!fs::is_regular_file(status)) throw InputError(path + " is not a regular file");
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > kMaxCifBytes)
        throw InputError(path + " is larger than " + std::to_string(kMaxCifBytes) + " bytes");
}

// Why the six values are no cell, or nothing when they are one. The component would keep its
// previous cell in place of one it cannot take, and say nothing.
std::optional<std::string> CellProblem(const std::array<double, 6>& p) {
    if (!(p[0] > 0.0 && p[1] > 0.0 && p[2] > 0.0)) return "the lengths must be positive";
    for (std::size_t i = 3; i < 6; ++i)
        if (!(p[i] > 0.0 && p[i] < 180.0)) return "the angles must lie between 0 and 180 degrees";
    TCryst cell;
    cell.CellA = p[0];
    cell.CellB = p[1];
    cell.CellC = p[2];
    cell.CellAlpha = p[3];
    cell.CellBeta = p[4];
    cell.CellGamma = p[5];
    // A cell flat to rounding (120 120 120) has a volume of rounding errors, no cell either.
    constexpr double kFlat = 1e-6;  // of a b c; a real cell, however oblique, has tenths
    if (!(CellVolumeOf(cell) > kFlat * p[0] * p[1] * p[2])) return "the angles close no cell";
    return std::nullopt;
}

std::string CellText(const std::array<double, 6>& p) {
    std::string text;
    for (double v : p) text += (text.empty() ? "" : " ") + G(v);
    return text;
}

void ReadInput(IVexaCrystal& crystal, ProgramState& state, const std::string& path) {
    // As after New: Open starts from the defaults, and a CIF is imported into them.
    state.SetNewProjectDefaults();
    if (IsProjectFile(path)) {
        // The file's own cell, before the component takes it over (and drops one it cannot
        // take): the file is read once more by Open itself.
        ProgramState file;
        ReadProject(file, path);
        const TCryst& c = file.Cryst;
        const std::array<double, 6> cell{c.CellA, c.CellB, c.CellC, c.CellAlpha, c.CellBeta, c.CellGamma};
        if (const std::optional<std::string> problem = CellProblem(cell))
            throw InputError(path + ": the cell " + CellText(cell) + " is not a cell: " + *problem);
        OpenProject(crystal, state, path);
        return;
    }
    CheckCifFile(path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw InputError(path + ": no such file");
    if (!ImportCif(crystal, state, path)) throw InputError(path + ": the CIF could not be imported");
    if (state.Cryst.NAsym == 0)
        throw InputError("The structure has no atoms to calculate with: none of the atom sites of " + path +
                         " could be read.");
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
        if (options.spaceGroup) {
            // Asked of the component first: the push would put the structure in P 1 with no more
            // than a notice.
            VARIANT_BOOL known = VARIANT_FALSE;
            CheckComponentCall(crystal.SetSpaceGroup(platform::com::Bstr(*options.spaceGroup).Get(), &known),
                               "SetSpaceGroup");
            if (known == VARIANT_FALSE)
                throw InputError("--spacegroup: the space group \"" + *options.spaceGroup + "\" was not recognised");
            cryst.SpaceGroup = platform::com::Utf8ToUtf16(*options.spaceGroup);
        }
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

// The results in the order they are written.
nlohmann::ordered_json JsonOf(const OpticalTensors& t) {
    nlohmann::ordered_json json;
    json["epsilon"] = t.Epsilon;
    json["eigenvalues"] = t.Eigenvalues;
    json["eigenvectors"] = t.Eigenvectors;
    json["NX"] = t.NX;
    json["NY"] = t.NY;
    json["NZ"] = t.NZ;
    json["NXY"] = t.NXY;
    json["NYZ"] = t.NYZ;
    json["NXZ"] = t.NXZ;
    json["G"] = t.GyrationSum;
    json["rho"] = t.RotatoryPower;
    json["volume"] = t.CellVolume;
    json["atoms"] = t.NUnitCell;
    return json;
}

// A number with 17 significant digits ("%.17g": 0.10000000000000001, 64), where nlohmann's dump
// writes the shortest text that reads back the same (0.1, 64.0); null when not finite.
std::string JsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// A value on one line: arrays as [a, b, c], numbers as JsonNumber gives them.
std::string JsonText(const nlohmann::ordered_json& value) {
    if (value.is_array()) {
        std::string text = "[";
        for (const nlohmann::ordered_json& element : value) text += (text.size() > 1 ? ", " : "") + JsonText(element);
        return text + "]";
    }
    if (value.is_number_float()) return JsonNumber(value.get<double>());
    return value.dump();
}

// One key a line, so that a line-based reader can pick out a key.
void WriteJson(std::ostream& out, const nlohmann::ordered_json& object) {
    out << "{\n";
    const char* separator = "";
    for (const auto& [key, value] : object.items()) {
        out << separator << "  " << nlohmann::json(key).dump() << ": " << JsonText(value);
        separator = ",\n";
    }
    out << "\n}\n";
}

// Routes the notices meant for a person, the program's own and the component's, to `err` for
// the duration of one run: the program's as their text alone, the component's after their
// caption; a progress line on the terminal gives way first.
class ScopedNotices {
public:
    ScopedNotices(std::ostream& err, RunReport& report)
        : m_notices([&err, &report](const std::string& caption, const std::string& text, platform::NotifyIcon) {
              report.ClearLine();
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
int Scan(IVexaCrystal& crystal, ProgramState& state, const Options& options, RunReport& report, std::ostream& out,
         std::ostream& err) {
    const ScanResult result = RunScan(state, crystal, *options.scan, {}, report.Control());
    report.ClearLine();
    std::vector<ScanRow> grid{result.Header};
    grid.insert(grid.end(), result.Rows.begin(), result.Rows.end());
    out << result.Caption << '\n';
    for (const ScanRow& row : grid) {
        for (std::size_t i = 0; i < row.size(); ++i) out << (i ? "\t" : "") << row[i];
        out << '\n';
    }
    if (options.csv && WritesFiles()) {
        std::string csv;
        for (const ScanRow& row : grid) {
            for (std::size_t i = 0; i < row.size(); ++i) csv += (i ? "," : "") + CsvField(row[i]);
            csv += '\n';
        }
        // Through a temporary file: a write that fails leaves an earlier table as it was.
        if (const std::string error = platform::file::WriteFileAtomically(*options.csv, csv); !error.empty())
            throw InputError(error);
    }
    if (!result.Completed) {
        err << result.Error << '\n';
        return kExitFailure;
    }
    return kExitOk;
}

// What the fit found, in one word for scripts: "unique", "several distinct minima" (each one
// reproduces the indices), or "undetermined" (fewer independent indices than groups).
const char* SolutionKind(const FitResult& fit) {
    if (fit.Unique) return "unique";
    if (fit.Rank < static_cast<int>(fit.Groups.size())) return "undetermined";
    return "several distinct minima";
}

nlohmann::ordered_json JsonOfFit(const FitResult& fit, const ProgramState& state) {
    nlohmann::ordered_json json;
    std::vector<std::string> names;
    std::vector<double> alphas, uncertainties;
    for (const FitGroup& g : fit.Groups) {
        names.push_back(g.Name);
        alphas.push_back(g.Alpha);
        uncertainties.push_back(g.Uncertainty);
    }
    json["groups"] = names;
    json["alpha"] = alphas;
    json["uncertainty"] = uncertainties;
    json["sigma"] = fit.Sigma;
    json["measured"] = fit.Measured;
    json["computed"] = fit.Computed;
    json["residuals"] = fit.Residuals;
    json["NX"] = fit.Go.tensors.NX;
    json["NY"] = fit.Go.tensors.NY;
    json["NZ"] = fit.Go.tensors.NZ;
    json["direction"] = std::array<int, 3>{state.Cryst.DirU, state.Cryst.DirV, state.Cryst.DirW};
    json["rho"] = state.OptRotation ? fit.Go.tensors.RotatoryPower : 0.0;
    json["unique"] = fit.Unique;
    json["solution"] = SolutionKind(fit);
    json["rank"] = fit.Rank;
    std::vector<std::vector<double>> minima;
    std::vector<int> reached;
    for (const FitMinimum& m : fit.Minima) {
        minima.push_back(m.Alphas);
        reached.push_back(m.Starts);
    }
    json["minima"] = minima;
    json["minima_starts"] = reached;
    json["starts"] = fit.StartsTried;
    json["converged"] = fit.StartsConverged;
    return json;
}

// The fit as text: the values, the comparison of the indices, and what Go gives at the fit.
void WriteFit(std::ostream& out, const FitResult& fit, const ProgramState& state) {
    const TCryst& c = state.Cryst;
    out << "Polarisabilities fitted to the measured indices (cubic Angstrom)\n";
    for (const FitGroup& g : fit.Groups)
        out << "  " << g.Name << "  " << FormatGeneral(g.Alpha, 8) << "  +/- "
            << (std::isfinite(g.Uncertainty) ? FormatGeneral(g.Uncertainty, 2) : std::string("undetermined")) << '\n';
    out << "Index      measured    computed    residual\n";
    for (std::size_t k = 0; k < fit.Measured.size(); ++k)
        out << "  " << k + 1 << "  " << FormatFixed(fit.Measured[k], 8, 8) << "  " << FormatFixed(fit.Computed[k], 8, 8)
            << "  " << FormatGeneral(fit.Residuals[k], 3) << '\n';
    out << "Refractive indices at the fit: NX " << FormatFixed(fit.Go.tensors.NX, 8, 8) << "  NY "
        << FormatFixed(fit.Go.tensors.NY, 8, 8) << "  NZ " << FormatFixed(fit.Go.tensors.NZ, 8, 8) << '\n';
    out << "Rotatory power along [" << c.DirU << ' ' << c.DirV << ' ' << c.DirW
        << "] at the fit: " << FormatGeneral(state.OptRotation ? fit.Go.tensors.RotatoryPower : 0.0, 6)
        << " degrees/mm\n";
    if (fit.Unique) {
        out << "The solution is unique in the searched range (" << fit.StartsConverged << " of " << fit.StartsTried
            << " starts reached it).\n";
    } else if (fit.Rank < static_cast<int>(fit.Groups.size())) {
        out << "The solution is not unique: the measured indices fix only " << fit.Rank << " combination(s) of the "
            << fit.Groups.size() << " polarisabilities.\n";
    } else {
        // Each minimum reproduces the indices as well as the others: which one holds is for the
        // user to decide, from what else is known of the atoms.
        out << "The solution is not unique: the measured indices are reproduced at several distinct minima ("
            << fit.Minima.size() << " found); the values above are those of the first:\n";
        for (std::size_t k = 0; k < fit.Minima.size(); ++k) {
            const FitMinimum& m = fit.Minima[k];
            out << "  " << k + 1;
            for (std::size_t g = 0; g < m.Alphas.size(); ++g)
                out << "  " << fit.Groups[g].Name << " = " << FormatGeneral(m.Alphas[g], 8);
            out << "  (" << m.Starts << " of " << fit.StartsTried << " starts)\n";
        }
    }
}

int Fit(IVexaCrystal& crystal, ProgramState& state, const Options& options, RunReport& report, std::ostream& out) {
    FitResult fit;
    try {
        fit = RunFit(state, crystal, *options.fit, report.Control());
        report.ClearLine();
    } catch (const FitError& e) {
        report.ClearLine();
        throw InputError(e.what());
    }
    if (options.json)
        WriteJson(out, JsonOfFit(fit, state));
    else
        WriteFit(out, fit, state);
    return kExitOk;
}

// What the options ask that no input can make right; checked before anything is read.
void CheckOptions(const Options& options) {
    // Written over, the input would be gone: a CIF replaced by a project, a project by the
    // options' changes or by a table.
    for (const auto& [name, target] : {std::pair{"--save", &options.save}, std::pair{"--csv", &options.csv}})
        if (*target && platform::file::SameFile(options.input, **target))
            throw InputError(std::string(name) + " " + **target + " names the INPUT file, which is never written over");
    if (options.cell)
        if (const std::optional<std::string> problem = CellProblem(*options.cell))
            throw InputError("--cell: " + CellText(*options.cell) + " is not a cell: " + *problem);
    // The calculation takes the index squared, and as a factor of G that the rotatory power
    // divides out again: -1.5 would give the indices and the rotation of 1.5.
    if (options.index && !(*options.index > 0.0))
        throw InputError("--index: the mean refractive index " + G(*options.index) + " must be positive");
}

// `stage` says what is being done, for a run that an exception ends (out of memory, above all).
int Calculate(const Options& options, std::ostream& out, std::ostream& err, bool errIsTerminal, std::string& stage) {
    stage = "checking the options";
    CheckOptions(options);
    RunReport report(err, errIsTerminal, options.maxMemory.value_or(0), options.threads.value_or(0));
    std::optional<StopOnSignals> stop;
    if (StopOnSignalsAllowed()) {
        stop.emplace();
        report.StopWith(stop->Flag());
    }
    const ScopedNotices notices(err, report);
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
    stage = "reading " + options.input;
    ReadInput(crystal, state, options.input);
    stage = "applying the options";
    ApplyOptions(crystal, state, options);
    // A fit saves the project with the fitted values, after it.
    if (options.save && !options.fit && WritesFiles()) {
        stage = "writing " + *options.save;
        WriteProject(state, *options.save);
    }

    if (options.scan) {
        stage = "scanning";
        return Scan(crystal, state, options, report, out, err);
    }

    if (options.fit) {
        stage = "fitting the polarisabilities";
        const int status = Fit(crystal, state, options, report, out);
        if (options.save && WritesFiles()) {
            stage = "writing " + *options.save;
            WriteProject(state, *options.save);
        }
        return status;
    }

    stage = "calculating";
    GoResult go;
    try {
        if (options.distributed && !CanDistribute())
            err << "girovan-cli was built without MPI: --distributed runs the Go in this one process\n";
        go = RunGoForCommandLine(state, report.Control(), options.distributed);
        report.ClearLine();
    } catch (const CalculationCancelled&) {
        // Nothing of the run is shown: it was stopped on purpose.
        report.ClearLine();
        throw;
    } catch (const InversionError&) {
        report.ClearLine();
        // The Results window then holds the header alone (on the rank that writes it: the
        // others leave their bond lines unmade).
        if (!options.json && WritesFiles()) {
            WriteLines(out, BuildSummary(state));
            WriteLines(out, BuildResultsHeader(state));
        }
        throw;
    } catch (const std::exception&) {
        report.ClearLine();
        if (!options.json) WriteLines(out, BuildSummary(state));
        throw;
    }
    stage = "writing the results";
    if (options.json) {
        WriteJson(out, JsonOf(go.tensors));
    } else {
        // Go rebuilds the Summary after its preparation, so the window holds the state of the run.
        const Report summary = BuildSummary(state);
        if (state.Cryst.NUnitCell > 0) state.Cryst.CurCellAtom = state.Cryst.NUnitCell;
        WriteLines(out, summary);
        WriteLines(out, go.results);
    }
    return kExitOk;
}

// The options of one structure's run out of a --batch command line: the words as they stand, without
// the batch's own options and --threads, which the batch hands out. The line has been parsed, so
// every word is an option or one of its arguments.
Arguments RunArguments(const Arguments& args) {
    const auto spelledAs = [](const OptionSpec& spec, const std::string& word) {
        std::string_view names = spec.name;
        while (!names.empty()) {
            const std::size_t comma = names.find(',');
            if (names.substr(0, comma) == word) return true;
            names.remove_prefix(comma == std::string_view::npos ? names.size() : comma + 1);
        }
        return false;
    };
    Arguments run;
    for (std::size_t i = 0; i < args.size();) {
        const auto spec = std::find_if(OptionTable().begin(), OptionTable().end(),
                                       [&](const OptionSpec& s) { return spelledAs(s, args[i]); });
        const std::size_t words = 1 + (spec == OptionTable().end() ? 0 : static_cast<std::size_t>(spec->count));
        const std::string name = spec == OptionTable().end() ? std::string() : spec->name;
        const bool dropped = name == "--batch" || name == "--out" || name == "--jobs" || name == "--threads";
        for (std::size_t k = i; k < std::min(args.size(), i + words); ++k)
            if (!dropped) run.push_back(args[k]);
        i += words;
    }
    return run;
}

int Batch(const Options& options, const Arguments& args, std::ostream& err, bool errIsTerminal) {
    BatchRequest request;
    request.source = *options.batch;
    request.resultsPath = options.out.value_or(kDefaultBatchResults);
    request.jobs = options.jobs.value_or(0);
    request.threads = options.threads.value_or(0);
    request.runArgs = RunArguments(args);
    return RunBatch(request, err, errIsTerminal);
}

}  // namespace

std::optional<double> EstimateRunSeconds(const std::vector<std::string>& args) {
    try {
        CommandLine commandLine;
        const Options options = commandLine.Parse(args);
        CheckOptions(options);
        // The notices of the reading belong to the run itself, which tells them.
        const platform::ScopedNotifyHandler quiet([](const std::string&, const std::string&, platform::NotifyIcon) {});
        CrystalComponent component;
        ProgramState state;
        ReadInput(*component, state, options.input);
        ApplyOptions(*component, state, options);
        return EstimateGoCost(state, options.threads.value_or(0)).RunSeconds();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int RunCalculator(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    std::string stage = "reading the command line";
    try {
        CommandLine commandLine;
        Options options;
        try {
            options = commandLine.Parse(args);
        } catch (const UsageError& e) {
            err << "girovan-cli: " << e.what() << '\n' << kUsage;
            return kExitUsage;
        }
        if (options.help) {
            out << commandLine.Help();
            return kExitOk;
        }
        if (options.batch) {
            stage = "running the batch";
            return Batch(options, args, err, errIsTerminal);
        }
        return Calculate(options, out, err, errIsTerminal, stage);
    } catch (const std::bad_alloc&) {
        err << "Out of memory while " << stage << '\n';
    } catch (const CalculationCancelled& e) {
        err << e.what() << '\n';
        return CancelledStatus(StopSignal());
    } catch (const std::exception& e) {
        err << e.what() << '\n';
    }
    return kExitFailure;
}

}  // namespace girovan::cli
