// Writing a crystal as one CIF data block that the reader (cifimport.h) reads back: a banner,
// the single items in ascending order of name, the loops of symmetry operations, atom sites,
// anisotropic displacements and display properties, and a trailer.
//
// Conventions:
// - The output is fixed byte for byte. Every line ends in CR LF on every platform. Numbers are
//   formatted by C's snprintf ("%g": six significant digits; "%d", "%ld") in the "C" locale,
//   whatever locale the host has set, so the decimal separator is always a full stop.
// - Text is written as the bytes of the library's narrow (UTF-8) text; no quoting beyond the
//   delimiter rule below is done, and standard uncertainties are never written.
// - The cell comes in radians and is written in degrees; lengths in Angstrom; U in square
//   Angstrom, ordered U11, U22, U33, U12, U13, U23.
// - Functions return 1 for success and 0 for failure. A file that cannot be created is reported
//   through kerbos::LibraryMessage ("Kerbos", "Failed to Open File:\n" + path). The text goes to a
//   temporary file beside the target that replaces it only once complete
//   (platform/file/atomicfile.h): a failing write (a full disk, a file-size limit) ends the
//   export at once, leaves the file at the path as it was, and is reported with its cause
//   ("Cannot write PATH: File too large").
#ifndef KERBOS_STRUCTURE_CIFWRITER_H
#define KERBOS_STRUCTURE_CIFWRITER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kerbos/kerbos_export.h"
#include "kerbos/structure/crystal.h"

namespace kerbos::cif {

// The structure of one export, as the crystal hands it over.
struct CifExportInput {
    std::string title;
    std::string formula;
    std::string comments;
    std::string hallSymbol;
    std::int32_t z = 0;
    double cell[6] = {};  // a, b, c, alpha, beta, gamma (radians)
    std::vector<SiteRecord> sites;  // in asymmetric-unit order
};

// Title, formula, comments, the group's Hall symbol, Z, the direct cell and one record per
// asymmetric-unit site.
KERBOS_API CifExportInput CifExportInputFrom(const CCrystal& crystal);

// The block name: the title's letters A-Z and a-z, or "1" when it has none.
KERBOS_API std::string CifBlockName(std::string_view title);

// The character written on both sides of an item value: a blank when the value begins with an
// apostrophe or a double quote or holds no space character; else a double quote when the value
// holds an apostrophe, an apostrophe when it does not.
KERBOS_API char CifValueDelimiter(std::string_view value);

// Writes the block to path. 1 when the whole file including its trailer was written.
KERBOS_API int WriteCif(const std::string& path, const CifExportInput& input);

// WriteCif(path, CifExportInputFrom(crystal)).
KERBOS_API int ExportCif(const std::string& path, const CCrystal& crystal);

}  // namespace kerbos::cif

#endif
