#include "kerbos/cli/commandoptions.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "kerbos/cli/commandline.h"

namespace kerbos::cli {

CommandOptions::CommandOptions(std::string command, std::string usageLines, std::string description, std::size_t width)
    : m_command(std::move(command)),
      m_usageLines(std::move(usageLines)),
      m_description(std::move(description)),
      m_app("", m_command) {
    m_app.formatter(std::make_shared<HelpFormatter>(m_usageLines, width));
    m_app.footer(m_description);
    // FILE collects every plain word; the first is the file, a second one is an error.
    m_words = m_app
                  .add_option(
                      "FILE", [](const CLI::results_t&) { return true; }, "the CIF file to read")
                  ->expected(0, CLI::detail::expected_max_vector_size)
                  ->allow_extra_args();
    AddHelpFlag(m_app, [this] { TakeWords(); });
}

// Called before each option and at the end, so that a stray word is reported where it stands.
void CommandOptions::TakeWords() {
    m_file.clear();
    for (const std::string& word : PlainWords(*m_words)) {
        if (!m_file.empty()) throw UsageError("unexpected argument '" + word + "'");
        m_file = word;
    }
}

void CommandOptions::AddFlag(const char* name, const char* description, std::function<void()> set) {
    m_app
        .add_flag_callback(
            name,
            [this, set = std::move(set)] {
                TakeWords();
                set();
            },
            description)
        ->trigger_on_parse();
}

void CommandOptions::AddValues(const char* name, int count, const char* text, const char* description,
                               std::function<void(const std::vector<std::string>&)> set) {
    m_mostValues = std::max(m_mostValues, count);
    m_valueCounts.emplace_back(name, count);
    m_app
        .add_option(
            name,
            [this, name, count, set = std::move(set)](const CLI::results_t& results) {
                TakeWords();
                std::vector<std::string> values;
                for (const std::string& word : results) {
                    if (IsEndMarker(word)) break;
                    values.push_back(Unwrapped(word));
                }
                if (static_cast<int>(values.size()) < count)
                    throw UsageError(std::string(name) +
                                     (count == 1 ? " needs a value" : " needs " + std::to_string(count) + " values"));
                set(values);
                return true;
            },
            description)
        ->expected(count)
        ->option_text(text)
        ->trigger_on_parse();
}

// An option of several values followed by another option before its values are complete: said
// in the tool's words (CLI11 would stop there with its own). A single value is taken as it
// comes, whatever it looks like, as the other commands take theirs.
void CommandOptions::CheckValueCounts(const Arguments& args) const {
    const auto countOf = [this](const std::string& word) {
        for (const auto& [name, count] : m_valueCounts)
            if (word == name) return count;
        return 0;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const int count = countOf(args[i]);
        if (count == 1) ++i;  // its value, whatever it is
        if (count < 2) continue;
        for (int j = 1; j <= count; ++j) {
            const std::size_t at = i + static_cast<std::size_t>(j);
            if (at < args.size() && !m_app.get_option_no_throw(args[at])) continue;
            throw UsageError(args[i] + " needs " + std::to_string(count) + " values");
        }
        i += static_cast<std::size_t>(count);
    }
}

std::optional<int> CommandOptions::Parse(const Arguments& args, std::ostream& out, std::ostream& err) {
    // As many end markers as the longest option has values, so that an option at the end whose
    // values run out meets them and says so.
    std::vector<std::string> words = ParseWords(m_app, args, m_mostValues);
    try {
        CheckValueCounts(args);
        m_app.parse(words);
        TakeWords();
    } catch (const CLI::CallForHelp&) {
        out << m_app.help();
        return 0;
    } catch (const std::runtime_error& e) {  // a UsageError, or one of CLI11's own
        err << m_command << ": " << e.what() << '\n' << Usage();
        return 2;
    }
    if (m_file.empty()) {
        err << m_command << ": missing FILE\n" << Usage();
        return 2;
    }
    return std::nullopt;
}

double NumberValue(const std::string& option, const std::string& word) {
    double value = 0.0;
    const char* end = word.data() + word.size();
    const char* begin = word.data() + (word.size() > 1 && word[0] == '+' ? 1 : 0);
    const auto [at, ec] = std::from_chars(begin, end, value);
    if (word.empty() || ec != std::errc() || at != end || !std::isfinite(value))
        throw UsageError(option + ": '" + word + "' is not a number");
    return value;
}

int IntegerValue(const std::string& option, const std::string& word) {
    int value = 0;
    const char* end = word.data() + word.size();
    const char* begin = word.data() + (word.size() > 1 && word[0] == '+' ? 1 : 0);
    const auto [at, ec] = std::from_chars(begin, end, value);
    if (word.empty() || ec != std::errc() || at != end)
        throw UsageError(option + ": '" + word + "' is not a whole number");
    return value;
}

}  // namespace kerbos::cli
