// Reading CIF files (CIF 1.1 syntax, small-molecule core dictionary names): choosing one data
// block of a file, cutting its text into tokens and parsing the tokens into a map of single items
// and the rows of four loop categories (atom sites, anisotropic displacements, symmetry
// operations, display properties). Turning a parsed block into a crystal builds on CifDataBlock.
//
// Conventions:
// - Text is bytes taken one to one as characters; no encoding is assumed, checked or converted.
// - Tags are stored and looked up without their leading underscore, compared exactly (case
//   matters: "cell_length_a" and "CELL_LENGTH_A" are different items).
// - Numbers use a full stop as decimal separator whatever the locale. Every number handed back is
//   finite: a magnitude beyond the double range reads as +-DBL_MAX, one below it as 0.
// - Displacements U in square Angstrom; list indices are 0-based, -1 means "not in the list".
// - Failure is an empty std::optional. The few warnings go to kerbos::LibraryMessage with the
//   caption "Kerbos" and the warning icon; syntax errors inside a block stop its parse silently
//   and keep what was read so far.
// - Current-dictionary names are read as their older twins; where a file gives both, the older
//   name wins:
//     space_group_name_Hall            -> symmetry_space_group_name_Hall
//     space_group_name_H-M_alt         -> symmetry_space_group_name_H-M
//     space_group_symop_operation_xyz  -> symmetry_equiv_pos_as_xyz
//     space_group_symop_id             -> symmetry_equiv_pos_id
//     atom_site_adp_type               -> atom_site_thermal_displace_type
#ifndef KERBOS_STRUCTURE_CIFREADER_H
#define KERBOS_STRUCTURE_CIFREADER_H

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kerbos/kerbos_export.h"

namespace kerbos::cif {

// ---------------------------------------------------------------------------------------------
// Block choice

// The chosen data block: its name (text after "data_" on the heading line) and its text, every
// line trimmed of blanks, tabs, CR and LF at both ends, empty lines dropped, each kept line
// followed by one LF.
struct CifBlockText {
    std::string name;
    std::string text;
};

// Asked when a file holds two or more blocks with atom sites. Receives their names in file order
// (names may repeat) and returns the index of the chosen one, or -1 to cancel the import.
// kCifBlockChooserUnavailable means it could not ask anybody (a dialog with no widget
// application to show it in): the file is then refused as with no chooser installed.
using CifBlockChooser = std::function<int(const std::vector<std::string>& names)>;
constexpr int kCifBlockChooserUnavailable = -2;

// What a chooser can show of a block besides its name, so that blocks named alike can be told
// apart: the values of _chemical_formula_sum, of the six _cell_length_ and _cell_angle_ items
// ("a b c alpha beta gamma", blank-separated, as written) and of the Hermann-Mauguin space-group
// item (_space_group_name_H-M_alt, else _symmetry_space_group_name_H-M), quotes removed; empty
// where the block has no such item.
struct CifBlockSummary {
    std::string name;
    std::string formula;
    std::string cell;
    std::string spaceGroup;
};

// The summaries of the blocks that SelectCifBlock is asking the chooser about, in the order of
// the names it passed, while the chooser runs on this thread; nullptr at any other time.
KERBOS_API const std::vector<CifBlockSummary>* BlocksBeingChosen();

// Summaries of the blocks with atom sites of a file's contents, in file order.
KERBOS_API std::vector<CifBlockSummary> SummariseCifBlocks(std::string_view contents);

// Installs a chooser and returns the previous one. With no chooser installed (the default, or an
// empty one installed) a file with several crystals is refused with a warning listing them.
KERBOS_API CifBlockChooser SetCifBlockChooser(CifBlockChooser chooser);

// Installs a chooser for the lifetime of the guard, then puts the previous one back.
class ScopedCifBlockChooser {
public:
    explicit ScopedCifBlockChooser(CifBlockChooser chooser) : m_previous(SetCifBlockChooser(std::move(chooser))) {}
    ~ScopedCifBlockChooser() { SetCifBlockChooser(std::move(m_previous)); }
    ScopedCifBlockChooser(const ScopedCifBlockChooser&) = delete;
    ScopedCifBlockChooser& operator=(const ScopedCifBlockChooser&) = delete;

private:
    CifBlockChooser m_previous;
};

// Names of the blocks of a file's contents that have a line with "_atom_site_fract_x" after
// their heading, in file order. Asks nobody and shows nothing.
KERBOS_API std::vector<std::string> ListCifBlocks(std::string_view contents);

// Picks the block to read from a file's contents. Without blockName: the only block with atom
// sites, or the chooser's pick among several. With blockName: the first block with atom sites of
// exactly that name. Fails, with a warning, when there is no block with atom sites ("CIF contains
// no data_ blocks"), when several are there and no chooser is installed, or when no block has the
// requested name; fails silently when the chooser cancels.
KERBOS_API std::optional<CifBlockText> SelectCifBlock(std::string_view contents,
                                                      std::optional<std::string_view> blockName = std::nullopt);

// The most bytes a CIF may have to be read: 256 MiB. Crystal-structure CIFs, even the largest in
// the public databases, stay within a few tens of MiB; the bound keeps the reader, which holds
// the text more than once while it parses (the file, the chosen block), near a gigabyte at most.
// Devices and pipes, which may never end, are not read at all.
inline constexpr std::uint64_t kMaxCifFileBytes = std::uint64_t{256} << 20;

// The whole file as bytes, or nothing when it cannot be opened or read, is not a regular file or
// holds more than kMaxCifFileBytes (no message).
KERBOS_API std::optional<std::string> ReadFileBytes(const std::string& path);

// SelectCifBlock on the contents of a file; an unreadable file fails with no message.
KERBOS_API std::optional<CifBlockText> SelectCifBlockFromFile(const std::string& path,
                                                              std::optional<std::string_view> blockName = std::nullopt);

// ---------------------------------------------------------------------------------------------
// Tokens

enum class CifTokenCode : int {
    End = 0,        // end of the text, also the tag "_eof"; empty value
    Global = 1,     // "global_" heading; value: the text after "global_"
    Loop = 2,       // "loop_"; value: the text after "loop_"
    DataBlock = 3,  // block heading; value: the block name (the token without "data_")
    Tag = 4,        // value: the tag name without its leading underscore
    Value = 5,      // value: the text, delimiters and the blanks inside them removed (but see below)
    Comment = 6,    // value: the text after "#"
};

struct CifToken {
    CifTokenCode code = CifTokenCode::End;
    std::string value;
};

// Cuts a block text into tokens. Blanks are space, LF, tab and CR. A quoted value ends at the
// next equal quote not preceded by a backslash (the backslash stays), with no blank needed after
// it; a ';' at the start of a line opens a text field that ends at the next ';' after a LF.
// A text field in the text-prefix protocol (first line a prefix and "\", or "\\" for line
// folding; the writer's form, see cifwriter.h) gives its text exactly, prefixes and fold marks
// removed; any other gives the text between its delimiters trimmed of blanks.
// Damaged input never reads past the text: an unclosed quote takes the rest of the text, an
// unclosed text field or a bare word that runs into the end of the text ends the tokens.
class KERBOS_API CifTokenizer {
public:
    explicit CifTokenizer(std::string text);

    // The next token; End, with an empty value, once the text is used up.
    CifToken Next();

    // True at the start and whenever the last token was directly followed by a LF.
    bool AtLineStart() const { return m_lineStart; }

private:
    std::string m_text;
    std::size_t m_pos = 0;  // the text before m_pos is consumed
    bool m_lineStart = true;
};

// ---------------------------------------------------------------------------------------------
// Numbers

// A number with its standard uncertainty, both in the unit of the item.
struct ValueWithSu {
    double value = 0.0;
    double su = 0.0;
};

// What a text without any of "+-.0123456789" reads as.
inline constexpr double kNotANumberValue = -DBL_MAX;
inline constexpr double kNotANumberSu = DBL_MAX;

// Reads a CIF number: "?" gives 0 (0); a text without any of "+-.0123456789" gives
// kNotANumberValue (kNotANumberSu); "5.4307(2)" gives 5.4307 (0.0002), "12(3)" 12 (3),
// "1.5e-3(2)" 0.0015 (0.0002): the uncertainty in brackets counts units of the mantissa's last
// digit; otherwise the leading decimal number with uncertainty 0 (no leading number: 0).
KERBOS_API ValueWithSu ParseValueWithSu(std::string_view text);

// The decimal number at the start of text (after any blanks): optional sign, digits with an
// optional point, optional exponent. 0 when there is none.
KERBOS_API double ReadDecimalReal(std::string_view text);

// The integer at the start of text (after any blanks), saturated to the int32 range; 0 when there
// is none.
KERBOS_API std::int32_t ReadDecimalInteger(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Parsed block

// One row of the atom-site loop.
struct AtomSiteRow {
    std::string label;       // atom_site_label
    std::string typeSymbol;  // atom_site_type_symbol
    ValueWithSu x, y, z;     // atom_site_fract_x, _y, _z
    // atom_site_U_iso_or_equiv; else atom_site_B_iso_or_equiv / (8 pi^2); else 0.05 (0).
    ValueWithSu u{0.05, 0.0};
    // atom_site_thermal_displace_type in "Uani" 0, "Uiso" 1, "Uovl" 2, "Umpe" 3, "Bani" 4,
    // "Biso" 5, "Bovl" 6 (exact match), -1 when absent or another text.
    std::int32_t displaceType = -1;
    ValueWithSu occupancy{1.0, 0.0};  // atom_site_occupancy, 1 (0) when absent
};

// One row of the anisotropic-displacement loop (kept only when all seven columns are given).
struct AnisoRow {
    std::string label;  // atom_site_aniso_label
    ValueWithSu u11, u22, u33, u12, u13, u23;
    bool fromB = false;  // the loop gives B_ij (atom_site_aniso_B_*), not U_ij
};

// One row of the symmetry-operation loop, texts as written.
struct SymmetryRow {
    std::string operation;  // symmetry_equiv_pos_as_xyz, e.g. "-x,y+1/2,-z"
    std::string id;         // symmetry_equiv_pos_id
};

// One row of the library's own display-property loop.
struct DisplayRow {
    std::string label;  // kerbos_atom_site_label
    // kerbos_atom_bond_type in "custom" 0, "VDW" 1, "ionic" 2, "covalent" 3, "metallic" 4, else -1.
    std::int32_t bondType = -1;
    double bondRadius = -1.0;     // kerbos_atom_bond_radius in Angstrom, -1 when absent
    double displayRadius = -1.0;  // kerbos_atom_display_radius in Angstrom, -1 when absent
    // red | green << 8 | blue << 16 from kerbos_atom_display_colour_red, _green, _blue when all
    // three are given, else kNoColour.
    std::uint32_t colour = kNoColour;

    static constexpr std::uint32_t kNoColour = 0x1000000;
};

// One parsed data block: its single items and the converted rows of the recognised loops, in
// file order. Rows of other loops are dropped, as are unlisted columns.
struct CifDataBlock {
    std::string name;
    // Tag (no underscore) -> value text; the first value of a repeated tag is kept. Older-dictionary
    // twins of current names are filled in from them when the file lacks the older name.
    std::map<std::string, std::string, std::less<>> items;
    std::vector<AtomSiteRow> atomSites;
    std::vector<AnisoRow> anisoRows;
    // From the symmetry_equiv_pos loops; from the space_group_symop loops when there are none.
    std::vector<SymmetryRow> symmetryRows;
    std::vector<DisplayRow> displayRows;
    // True when the parse ran to the end of the block text; false when a syntax error (or a second
    // heading) stopped it, keeping what was read before.
    bool reachedEnd = false;

    // The value of an item, empty when absent. Either spelling of a renamed item finds it, the
    // older name first: Item("symmetry_space_group_name_Hall") falls back to space_group_name_Hall.
    KERBOS_API const std::string& Item(std::string_view tag) const;
};

// Parses a block text: tokens before the first data heading are skipped, that heading names the
// block, and only that block is read. Nothing when the text holds no data heading.
KERBOS_API std::optional<CifDataBlock> ParseCifDataBlock(std::string blockText);

// Block choice and parse in one: SelectCifBlock, then ParseCifDataBlock on its text.
KERBOS_API std::optional<CifDataBlock> ReadCifDataBlock(std::string_view contents,
                                                        std::optional<std::string_view> blockName = std::nullopt);
KERBOS_API std::optional<CifDataBlock> ReadCifDataBlockFromFile(
    const std::string& path, std::optional<std::string_view> blockName = std::nullopt);

// Index lookups of the row conversions (exact match, -1 when not listed).
KERBOS_API std::int32_t DisplaceTypeIndex(std::string_view text);
KERBOS_API std::int32_t BondTypeIndex(std::string_view text);

}  // namespace kerbos::cif

#endif
