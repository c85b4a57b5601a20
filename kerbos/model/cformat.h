// printf-style text in the C locale whatever the process's locale: scene files and settings
// carry numbers with a decimal point, so a user's decimal-comma locale must not reach them.
// The text is built to its full length (nothing is cut).
#ifndef KERBOS_MODEL_CFORMAT_H
#define KERBOS_MODEL_CFORMAT_H

#include <string>

namespace kerbos::model {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
CFormat(const char* format, ...);

// Reads up to `count` numbers separated by white space from text in the C locale; the number
// of values read.
int CScanNumbers(const std::string& text, double* values, int count);

// The text as the inside of a VRML string: '"' and '\' escaped by a backslash.
std::string VrmlEscaped(const std::string& text);

}  // namespace kerbos::model

#endif
