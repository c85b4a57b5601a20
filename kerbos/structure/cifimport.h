// Turning a parsed CIF data block into a crystal: the translation into an import result and the
// loading of an import result into a CCrystal, with the file-level entry point ImportCif.
//
// Conventions:
// - Cell lengths in Angstrom, angles in radians (the file's degrees are converted); fractional
//   coordinates; displacements U in square Angstrom, six-component tensors ordered U11, U22,
//   U33, U12, U13, U23.
// - File bytes become text as UTF-8 when they form valid UTF-8, otherwise each byte is one
//   character (Latin-1). Labels and types reach the model as UTF-8, the library's narrow text.
// - Sites come out ordered by label in ascending code-unit order (C1, C10, C2); a label met again
//   is ignored, a row without a label is dropped.
// - Functions that can fail return 1 for success and 0 for failure; a failed import leaves the
//   crystal as it was. The reader's warnings go to kerbos::LibraryMessage (caption "Kerbos").
//
// The space group, beyond the plain rules of the format:
// - A Hall item that the space-group engine cannot read (a change-of-basis suffix such as
//   "-P 2ybc (x-z,y,z)", semicolons between the operators) counts as absent, so the group comes
//   from the symmetry loop or else from the Hermann-Mauguin item instead of ending up as P 1.
// - A symmetry loop whose operations do not close into a crystallographic group (a threefold
//   with a fourfold axis, screw translations of 1/3 and 1/4 along one axis), or whose group the
//   engine cannot identify, gives no group: a warning says so, naming the first operation that
//   does not fit ("The symmetry operations of the CIF do not form a crystallographic group:
//   '-x,-y,z+1/4' does not fit with the operations before it. ..."), and the group comes from the
//   Hermann-Mauguin item, else P 1. A text that is no coordinate triplet at all is only skipped,
//   with the engine's warning "Invalid generator string.".
// - A Hermann-Mauguin symbol without a setting suffix that names one of the seven R groups takes
//   the rhombohedral axes (":R") when the file's cell is rhombohedral (a = b = c and
//   alpha = beta = gamma != 90 degrees, to 1e-4 relative).
// - Loading sets the group so that it is read as the Hall symbol it is: a Hall symbol that is
//   also a Hermann-Mauguin label of another setting ("P 2", "P 4 2", "P 3 2", ...) would
//   otherwise be taken as that label.
//
// CCrystal::Import and CCrystal::Export reach this reader and the writer through the file-format
// registry (fileformatregistry.h) and the library's CIF format component; ImportCif and
// ExportCif (cifwriter.h) are the direct way.
#ifndef KERBOS_STRUCTURE_CIFIMPORT_H
#define KERBOS_STRUCTURE_CIFIMPORT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kerbos/kerbos_export.h"
#include "kerbos/structure/cifreader.h"
#include "kerbos/structure/crystal.h"

namespace kerbos::cif {

// What a file format hands to the crystal: texts, the group as a Hall symbol, the cell and the
// sites in the order they are to be added.
struct CifImportResult {
    std::u16string title;
    std::u16string formula;
    std::u16string comments;
    std::int32_t z = 0;
    std::u16string hallSymbol = u"P 1";
    // a, b, c, alpha, beta, gamma; loaded only when it holds exactly six values.
    std::vector<double> cell;
    std::vector<SiteRecord> sites;
};

// The import result of one parsed block. Never fails: absent items give the defaults.
KERBOS_API CifImportResult TranslateCifDataBlock(const CifDataBlock& block);

// Replaces the crystal's structure by the result with one maintenance run at the end: texts,
// group, Z, cell, then per record the atom with its displacement type, Uaniso, Uiso, occupancy
// (only when 0 <= occupancy < 1), display colour, display radius, bond type and bond radius as
// its custom bits and bond type say. A record whose atom the crystal refuses is skipped.
KERBOS_API void LoadImportResult(const CifImportResult& result, CCrystal& crystal);

// Block choice (cifreader.h: the chooser, or the named block), parse and translation.
KERBOS_API std::optional<CifImportResult> ReadCifImportResult(const std::string& path,
                                                              std::optional<std::string_view> blockName = std::nullopt);

// Reads the file and loads it into the crystal: 1, or 0 with the crystal untouched.
KERBOS_API int ImportCif(const std::string& path, CCrystal& crystal,
                         std::optional<std::string_view> blockName = std::nullopt);

// The text to give CSymmetry::SetSpaceGroup (or CCrystal::SetSpaceGroup) for a Hall symbol so
// that it is read as that Hall symbol: the symbol itself, or with " (0 0 0)" appended when it is
// also the Hermann-Mauguin label of another setting. Every loader of an import result uses it.
KERBOS_API std::string HallGroupText(const std::string& hall);

}  // namespace kerbos::cif

#endif
