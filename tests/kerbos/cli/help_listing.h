// Checks on the --help texts of the kerbos tool.
#ifndef TESTS_KERBOS_CLI_HELP_LISTING_H
#define TESTS_KERBOS_CLI_HELP_LISTING_H

#include <string>

// True when `help` lists OPTION on a line of its own with DESCRIPTION after it, on that line or
// on the next one (where CLI11 puts the description of a long option).
inline bool ListsOption(const std::string& help, const std::string& option, const std::string& description) {
    const std::string start = "\n  " + option;
    for (std::size_t at = help.find(start); at != std::string::npos; at = help.find(start, at + 1)) {
        const std::size_t end = at + start.size();
        if (end == help.size() || (help[end] != ' ' && help[end] != '\n')) continue;  // a longer name
        const std::size_t from = help.find_first_not_of(" \n", end);
        return from != std::string::npos && help.compare(from, description.size() + 1, description + "\n") == 0;
    }
    return false;
}

#endif
