// Reading the crystal of a CIF file for a kerbos command: the file as the library reads it (a
// regular file of at most cif::kMaxCifFileBytes), the data block chosen as the tool has always
// chosen it (the only block with atom sites, or the one named), and a message on `err` saying
// why, in the command's own words, when that is not possible.
#ifndef KERBOS_CLI_CRYSTALFILE_H
#define KERBOS_CLI_CRYSTALFILE_H

#include <optional>
#include <ostream>
#include <string>

class CCrystal;

namespace kerbos::cli {

// Fills `crystal` from FILE (block NAME when given). `command` begins each message ("kerbos
// cif"); `stage` says what is being done, for a failure that ends the command by an exception.
// True when the crystal holds at least one site; false after a message on `err`.
bool ReadCrystalFile(const std::string& command, const std::string& file, const std::optional<std::string>& block,
                     CCrystal& crystal, std::string& stage, std::ostream& err);

}  // namespace kerbos::cli

#endif
