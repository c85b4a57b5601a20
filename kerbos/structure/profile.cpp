/*
 * Maps each settings call to one read or write in the user hive, with the key path built by
 * SectionPath and the registry status folded into a fallback or a 1/0 result. Nothing is cached
 * here between calls.
 */
#include "kerbos/structure/profile.h"

#include <cstdint>

#include "platform/registry/registry.h"

namespace kerbos::profile {

namespace reg = platform::registry;

const char* const kRootKey = "Software\\Farrowdale\\kerbos";

namespace {

// A null or empty section gives the root key itself, without a trailing backslash.
std::string SectionPath(const char* section) {
    std::string path = kRootKey;
    if (section && *section) {
        path += '\\';
        path += section;
    }
    return path;
}

}  // namespace

bool IsAvailable() {
    // Queries the hive root, not kRootKey, so this can succeed before any setting has been
    // written.
    reg::KeyInfo info;
    return reg::Key(reg::Root::CurrentUser).QueryInfo(info) == reg::kSuccess;
}

int GetInt(const char* section, const char* name, int fallback) {
    if (!name) return fallback;
    std::uint32_t number = 0;
    if (reg::ReadNumber(reg::Root::CurrentUser, SectionPath(section), name, number) != reg::kSuccess) return fallback;
    // Reverses the cast in WriteInt: -1 is stored as 4294967295 and comes back as -1.
    return static_cast<int>(static_cast<std::int32_t>(number));
}

std::string GetString(const char* section, const char* name, const char* fallback) {
    std::string text;
    if (name && reg::ReadText(reg::Root::CurrentUser, SectionPath(section), name, text) == reg::kSuccess) return text;
    return fallback ? fallback : "";
}

int WriteInt(const char* section, const char* name, int value) {
    if (!name) return 0;
    return reg::WriteNumber(reg::Root::CurrentUser, SectionPath(section), name, static_cast<std::uint32_t>(value)) ==
                   reg::kSuccess
               ? 1
               : 0;
}

int WriteString(const char* section, const char* name, const std::string& value) {
    if (!name) return 0;
    return reg::WriteText(reg::Root::CurrentUser, SectionPath(section), name, value) == reg::kSuccess ? 1 : 0;
}

}  // namespace kerbos::profile
