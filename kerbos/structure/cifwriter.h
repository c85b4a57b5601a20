// Writing a crystal as one CIF data block that the reader (cifimport.h) reads back: a banner,
// the single items in ascending order of name, the loops of symmetry operations, atom sites,
// anisotropic displacements and display properties, and a trailer.
//
// Conventions:
// - The output is fixed byte for byte. Every line ends in CR LF on every platform. Numbers are
//   formatted by C's snprintf ("%g": six significant digits; "%d", "%ld") in the "C" locale,
//   whatever locale the host has set, so the decimal separator is always a full stop. The cell
//   alone gets 17 digits where six would round it into one that is no cell.
// - Text (title, formula, comments, labels, types) is written as the bytes of the library's
//   narrow (UTF-8) text so that the reader gives back exactly those bytes; standard uncertainties
//   are never written. Each text takes the first form of CifValueForm that holds it: bare; between
//   apostrophes or double quotes when it is one line, holds no such quote, neither begins nor ends
//   with a blank and does not end in a backslash; a text field; a text field in the text-prefix
//   protocol. The last is needed where a plain text field would change the text: a line that
//   begins with ';' (it would end the field), blank lines, blanks at either end of a line, line
//   breaks at either end of the text. Its first line is ";>\" and every line of the text follows
//   with the prefix ">" before it; with line folding (first line ";>\\"), a line that ends in a
//   backslash continues on the next one with no line break, which keeps the blanks at the end of
//   a line (the reader trims lines), keeps lines within the 2048 characters CIF allows, and keeps
//   a line from beginning with "data_" or holding " data_" first, which the reader's block search
//   would take for a new block. A title that is empty is written as _kerbos_title ''.
// - A text that CIF cannot carry, a carriage return (CIF knows it only as a line end) or bytes that
//   are not UTF-8, a number that is not finite, a cell that is no cell or a Hall symbol that names
//   no group stops the export before the file is opened: the warning "Cannot write PATH: ..."
//   names it, and the result is 0. No file is written that reads back differently.
// - The cell comes in radians and is written in degrees; lengths in Angstrom; U in square
//   Angstrom, ordered U11, U22, U33, U12, U13, U23. A display colour 0x00BBGGRR is written as its
//   red, green and blue bytes, the blue column taking every bit above green (so that a value
//   beyond 24 bits reads back too).
// - Functions return 1 for success and 0 for failure. A file that cannot be created is reported
//   through kerbos::LibraryMessage ("Kerbos", "Failed to Open File:\n" + path). The text goes to a
//   temporary file beside the target that replaces it only once complete
//   (platform/file/atomicfile.h): a failing write (a full disk, a file-size limit) ends the
//   export at once, leaves the file at the path as it was, and is reported with its cause
//   ("Cannot write PATH: File too large").
#ifndef KERBOS_STRUCTURE_CIFWRITER_H
#define KERBOS_STRUCTURE_CIFWRITER_H

#include <cstdint>
#include <optional>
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
    double cell[6] = {};            // a, b, c, alpha, beta, gamma (radians)
    std::vector<SiteRecord> sites;  // in asymmetric-unit order
};

// Title, formula, comments, the group's Hall symbol, Z, the direct cell and one record per
// asymmetric-unit site.
KERBOS_API CifExportInput CifExportInputFrom(const CCrystal& crystal);

// The block name: the title's letters A-Z and a-z, at most the first 75 (the longest block code
// CIF 1.1 allows), or "1" when it has none.
KERBOS_API std::string CifBlockName(std::string_view title);

// How one text is written (see the conventions above).
enum class CifValueForm {
    Bare,               // Si1
    Apostrophes,        // 'Si 1', also '' for the empty text
    DoubleQuotes,       // "O'Neil quartz"
    TextField,          // ;<LF>lines<LF>;
    PrefixedTextField,  // ;>\<LF>>lines<LF>; (;>\\ with line folding)
};

// The form a text takes. Bare needs a text with no blank or line break that does not begin with
// _ # $ ' " [ ] or ;, is none of the words data_, loop_, save_, global_, stop_ at its start (in
// any case), and is not "." or "?" alone (which CIF reads as "inapplicable" and "unknown").
KERBOS_API CifValueForm CifValueFormOf(std::string_view value);

// The whole file as WriteCif writes it, CR LF line ends included; nothing when the input holds
// something CIF cannot carry, with the reason in *problem ("there is a carriage return in the comments,
// ...").
KERBOS_API std::optional<std::string> CifFileText(const CifExportInput& input, std::string* problem = nullptr);

// Writes the block to path. 1 when the whole file including its trailer was written; 0 (with the
// warning "Cannot write PATH: REASON.") when CifFileText refuses the input, in which case the
// file is not touched.
KERBOS_API int WriteCif(const std::string& path, const CifExportInput& input);

// WriteCif(path, CifExportInputFrom(crystal)).
KERBOS_API int ExportCif(const std::string& path, const CCrystal& crystal);

}  // namespace kerbos::cif

#endif
