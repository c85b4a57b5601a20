// Reading the kerbos tool's command lines with CLI11, word for word as the tool has always read
// them.
//
// The tool takes an option only as a whole word spelled as listed, and every other word as it
// is: a Hall symbol begins with -P, a file may be called --x. Left to itself CLI11 reads more
// forms (--name=value, -abc, a lone --) and takes any word that begins with '-' for an option.
// So before parsing, every word that begins with '-' and is not one of the command's option
// names is wrapped: CLI11 then sees a plain word, and the command unwraps it where it uses it.
// The values of an option are taken by CLI11 as they come, wrapped or not, so they are
// unwrapped too. End markers after the last word reach an option whose values run out, which
// then says so in the tool's own words.
#ifndef KERBOS_CLI_COMMANDLINE_H
#define KERBOS_CLI_COMMANDLINE_H

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "kerbos/cli/commands.h"

namespace kerbos::cli {

// A command line that cannot be understood.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The words of `args` as CLI::App::parse takes them (last word first): wrapped as above, with
// `endMarkers` end markers after them. The words in `asIs` (such as "--") reach CLI11 unwrapped.
std::vector<std::string> ParseWords(const CLI::App& app, const Arguments& args, int endMarkers = 0,
                                    const std::vector<std::string>& asIs = {});

// The word as it was given.
std::string Unwrapped(const std::string& word);

bool IsEndMarker(const std::string& word);

// The plain words CLI11 has given `positional` so far, unwrapped, end markers left out.
Arguments PlainWords(const CLI::Option& positional);

// Replaces CLI11's help flag by -h/--help, which runs `beforeHelp` (if any, e.g. to take the
// words read so far) and then asks for the help text.
void AddHelpFlag(CLI::App& app, const std::function<void()>& beforeHelp = {});

// An option of one value, whatever the value looks like: `beforeValue` runs first (e.g. to take
// the words read so far); a missing value is "NAME needs a value"; the last of a repeated option
// counts. `text` names the value in the help.
void AddTextOption(CLI::App& app, const char* name, std::optional<std::string>& value, const char* text,
                   const char* description, const std::function<void()>& beforeValue);

// --help: the command's own usage lines, its description, then CLI11's lists of positionals,
// options and commands (descriptions from column `width` on) and the footer.
class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter(std::string usage, std::size_t width);
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
    std::string make_option_opts(const CLI::Option* option) const override;

private:
    std::string m_usage;
};

}  // namespace kerbos::cli

#endif
