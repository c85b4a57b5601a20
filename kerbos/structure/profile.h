// The library's settings store: named values grouped in sections, kept in the user hive of the
// platform registry under Software\Farrowdale\kerbos\<section>. Numbers are stored as 32-bit
// number values (a negative int as its two's-complement bit pattern), texts as text values.
//
// Reads give the fallback when the value is missing, has the other kind or the hive cannot be
// read. Writes create the section key as needed and return 1 on success, 0 on failure.
#ifndef KERBOS_STRUCTURE_PROFILE_H
#define KERBOS_STRUCTURE_PROFILE_H

#include <string>

namespace kerbos::profile {

// "Software\Farrowdale\kerbos": the key of the library's sections in the user hive.
extern const char* const kRootKey;

// Whether the store can be reached at all (the user hive reads without error).
bool IsAvailable();

int GetInt(const char* section, const char* name, int fallback);
std::string GetString(const char* section, const char* name, const char* fallback);
int WriteInt(const char* section, const char* name, int value);
int WriteString(const char* section, const char* name, const std::string& value);

}  // namespace kerbos::profile

#endif
