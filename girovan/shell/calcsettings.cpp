/*
 * Reads the memory limit and the thread count of a calculation from one registry key of the
 * current user. Each reader opens the key itself and keeps nothing between calls. A key or value
 * that cannot be read gives 0 silently; a value that is there but unusable gives 0 after a notice,
 * so the caller gets a usable number in every case.
 */
#include "girovan/shell/calcsettings.h"

#include "girovan/description/notice.h"
#include "girovan/optics/cpucount.h"
#include "girovan/optics/runcost.h"
#include "platform/registry/registry.h"

#include <charconv>
#include <optional>
#include <string>

namespace girovan {

namespace {

// `shown` goes into the notice as it stands, so the caller adds the quotes around text or the word
// before a number, as in "MaxMemory = number 512".
void ComplainAbout(const std::string& shown) {
    Notice(std::string("The setting ") + kMaxMemoryValue + " = " + shown + " under HKEY_CURRENT_USER\\" +
           kCalculationSettingsKey +
           " is not a size in bytes (a K, M or G may follow); the calculation may use the memory "
           "available.");
}

void ComplainAboutThreads(const std::string& shown) {
    Notice(std::string("The setting ") + kThreadsValue + " = " + shown + " under HKEY_CURRENT_USER\\" +
           kCalculationSettingsKey + " is not a thread count (0 for every CPU, or 1 to " +
           std::to_string(kMaxCalcThreads) + "); the calculation uses every CPU.");
}

}  // namespace

std::uint64_t ReadMemoryLimitSetting() {
    namespace registry = platform::registry;
    registry::Key key;
    if (registry::Key(registry::Root::CurrentUser).Open(kCalculationSettingsKey, key) != registry::kSuccess) return 0;
    registry::Value value;
    if (key.GetValue(kMaxMemoryValue, value) != registry::kSuccess) return 0;
    if (value.kind != registry::ValueKind::Text) {
        ComplainAbout("number " + std::to_string(value.number));
        return 0;
    }
    const std::optional<std::uint64_t> bytes = ParseByteSize(value.text);
    if (!bytes) {
        ComplainAbout("\"" + value.text + "\"");
        return 0;
    }
    // A size parsed as 0 is returned without a notice and means the same as a missing value.
    return *bytes;
}

unsigned ReadThreadsSetting() {
    namespace registry = platform::registry;
    registry::Key key;
    if (registry::Key(registry::Root::CurrentUser).Open(kCalculationSettingsKey, key) != registry::kSuccess) return 0;
    registry::Value value;
    if (key.GetValue(kThreadsValue, value) != registry::kSuccess) return 0;
    if (value.kind == registry::ValueKind::Number) {
        if (value.number <= kMaxCalcThreads) return value.number;
        ComplainAboutThreads(std::to_string(value.number));
        return 0;
    }
    unsigned count = 0;
    const char* end = value.text.data() + value.text.size();
    const auto [ptr, ec] = std::from_chars(value.text.data(), end, count);
    // from_chars skips no blanks and stops at the first character that is not a digit: "8 cpus"
    // gives 8 with ptr at the blank, so only ptr == end proves that the whole text was a number. A
    // number too large for unsigned leaves count at 0, which the range test would accept; ec
    // catches it.
    if (value.text.empty() || ec != std::errc() || ptr != end || count > kMaxCalcThreads) {
        ComplainAboutThreads("\"" + value.text + "\"");
        return 0;
    }
    return count;
}

}  // namespace girovan
