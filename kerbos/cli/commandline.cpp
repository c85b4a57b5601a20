/*
 * Prepares command words for CLI11 and undoes the preparation on the way out. ParseWords marks
 * words that CLI11 might misread as options and puts end markers behind them; the option callbacks
 * and PlainWords then strip the marks and recognise the markers. The callbacks run during the
 * parse itself, so their hooks see just the words that came before.
 */
#include "kerbos/cli/commandline.h"

#include <algorithm>

namespace kerbos::cli {
namespace {

// A control character no one types: a wrapped word is the mark and the word, an end marker the
// mark alone (a wrapped word is never that short).
constexpr char kMark = '\x1f';
const std::string kEndMarker(1, kMark);

// A word that already starts with the mark gets another, so that a lone mark typed by the user is
// not taken for an end marker. A single "-" stays as it is, and "--write=x" is wrapped because no
// option has that whole name.
bool NeedsWrapping(const CLI::App& app, const std::string& word, const std::vector<std::string>& asIs) {
    if (!word.empty() && word[0] == kMark) return true;
    if (word.size() < 2 || word[0] != '-') return false;
    if (std::find(asIs.begin(), asIs.end(), word) != asIs.end()) return false;
    return app.get_option_no_throw(word) == nullptr;
}

}  // namespace

std::vector<std::string> ParseWords(const CLI::App& app, const Arguments& args, int endMarkers,
                                    const std::vector<std::string>& asIs) {
    // CLI11 takes words from the back, so the end markers go in first and are read last: FILE
    // --write with one marker becomes mark, --write, FILE.
    std::vector<std::string> words(static_cast<std::size_t>(endMarkers), kEndMarker);
    for (auto arg = args.rbegin(); arg != args.rend(); ++arg)
        words.push_back(NeedsWrapping(app, *arg, asIs) ? kMark + *arg : *arg);
    return words;
}

void AddTextOption(CLI::App& app, const char* name, std::optional<std::string>& value, const char* text,
                   const char* description, const std::function<void()>& beforeValue) {
    app.add_option(
           name,
           [&value, name, beforeValue](const CLI::results_t& values) {
               if (beforeValue) beforeValue();
               // With nothing after it, the option receives the end marker as its value.
               if (IsEndMarker(values.front())) throw UsageError(std::string(name) + " needs a value");
               value = Unwrapped(values.front());
               return true;
           },
           description)
        ->option_text(text)
        ->trigger_on_parse();
}

void AddHelpFlag(CLI::App& app, const std::function<void()>& beforeHelp) {
    // CLI11's own help flag has to go first, as the same names cannot be registered twice.
    app.set_help_flag();
    app.add_flag_callback(
           "-h,--help",
           [beforeHelp] {
               if (beforeHelp) beforeHelp();
               throw CLI::CallForHelp();
           },
           "print this help and exit")
        ->trigger_on_parse();
}

// Takes off one mark only, and leaves a lone end marker whole.
std::string Unwrapped(const std::string& word) { return word.size() > 1 && word[0] == kMark ? word.substr(1) : word; }

bool IsEndMarker(const std::string& word) { return word == kEndMarker; }

Arguments PlainWords(const CLI::Option& positional) {
    Arguments words;
    for (const std::string& word : positional.results())
        if (!IsEndMarker(word)) words.push_back(Unwrapped(word));
    return words;
}

HelpFormatter::HelpFormatter(std::string usage, std::size_t width) : m_usage(std::move(usage)) { column_width(width); }

std::string HelpFormatter::make_help(const CLI::App* app, std::string, CLI::AppFormatMode mode) const {
    // The stored usage lines stand where CLI11 would generate its own.
    const std::string text = m_usage + make_description(app) + make_positionals(app) + make_groups(app, mode) +
                             make_subcommands(app, mode);
    const std::string footer = make_footer(app);
    return footer.empty() ? text : text + '\n' + footer;
}

// A positional's name says what it is; CLI11 would add its type and count.
std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    return option->get_positional() ? std::string() : CLI::Formatter::make_option_opts(option);
}

}  // namespace kerbos::cli
