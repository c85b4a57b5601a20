// The program's own notices to a person (not errors), such as a space group the crystal
// component did not recognise. They share one channel with the library's warnings,
// platform::Notify, under the program's caption and without an icon: the desktop program shows
// them in a plain message box captioned with its name, girovan-cli writes their text alone, one
// line each, to its error stream.
#ifndef GIROVAN_DESCRIPTION_NOTICE_H
#define GIROVAN_DESCRIPTION_NOTICE_H

#include <string>

namespace girovan {

// The caption of the program's own notices, the program's name; a host that prints notices
// tells them from the library's by it.
inline constexpr const char* kNoticeCaption = "Girovan";

// Sends `text` through platform::Notify under kNoticeCaption with no icon.
void Notice(const std::string& text);

}  // namespace girovan

#endif
