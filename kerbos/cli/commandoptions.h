// The command lines of the kerbos commands that read a crystal and report on it (reflections,
// powder): FILE, and options that are whole words followed by a fixed number of values, read as
// the other commands read theirs (commandline.h): a value may begin with '-' (-3 is a number),
// a missing value is said in the tool's words, the last of a repeated option counts.
//
// Conventions:
//  - Parse returns the exit status when the command ends there: 0 after --help, 2 after a
//    message and the usage on `err` for a command line that cannot be understood; nothing when
//    the command goes on.
//  - Numbers are read in the C locale's form, whole words only, finite; a word that is not one
//    is a usage error naming the option and the word.
#ifndef KERBOS_CLI_COMMANDOPTIONS_H
#define KERBOS_CLI_COMMANDOPTIONS_H

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "kerbos/cli/commands.h"

namespace kerbos::cli {

class CommandOptions {
public:
    // `command` begins each message ("kerbos powder"); `usageLines` open the help and the usage,
    // `description` follows them; option descriptions from column `width` on.
    CommandOptions(std::string command, std::string usageLines, std::string description, std::size_t width);

    void AddFlag(const char* name, const char* description, std::function<void()> set);
    // An option followed by `count` values; `text` names them in the help ("MIN MAX").
    void AddValues(const char* name, int count, const char* text, const char* description,
                   std::function<void(const std::vector<std::string>&)> set);

    std::optional<int> Parse(const Arguments& args, std::ostream& out, std::ostream& err);

    // FILE, empty when none was given.
    const std::string& File() const { return m_file; }
    const std::string& Command() const { return m_command; }
    // The usage lines and the description: what a bad command line is answered with.
    std::string Usage() const { return m_usageLines + m_description + "\n"; }

private:
    void TakeWords();
    void CheckValueCounts(const Arguments& args) const;

    std::string m_command;
    std::string m_usageLines;
    std::string m_description;
    CLI::App m_app;
    CLI::Option* m_words = nullptr;
    std::string m_file;
    int m_mostValues = 1;
    std::vector<std::pair<std::string, int>> m_valueCounts;  // option name, number of values
};

// The value of `option` read from `word` (see the conventions); a UsageError when it is none.
double NumberValue(const std::string& option, const std::string& word);
int IntegerValue(const std::string& option, const std::string& word);

}  // namespace kerbos::cli

#endif
