/*
 * Turns the raw bytes of a CIF into one parsed data block. The contents are cut into spans at the
 * data_ headings, one span is picked (by name, because it stands alone, or by asking the installed
 * chooser), its lines are trimmed, and the tokenizer feeds a state machine that stores single
 * items and loop rows. Numbers and keywords are converted as each row is stored, with defaults or
 * marks in place of errors. The heading must be consumed before the state machine starts, since a
 * heading token ends its run. The chooser is shared by all threads under a mutex, while the
 * summaries offered to it are reachable only through a per-thread pointer during the call.
 */
#include "kerbos/structure/cifreader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <numbers>
#include <span>
#include <utility>

#include "kerbos/core/librarymessage.h"
#include "platform/file/atomicfile.h"

namespace kerbos::cif {
namespace {

// Must hold the same characters as IsBlank. The tokenizer ends a bare word at one of these and
// skips them with IsBlank; a character known only here would give an empty token and no progress.
constexpr std::string_view kBlanks = " \n\t\r";
// The characters a number may begin with. ParseValueWithSu looks for the first of them and calls a
// text without any not a number.
constexpr std::string_view kNumberChars = "+-.0123456789";
constexpr const char* kCaption = "Kerbos";

bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void Warn(const std::string& text) { ::kerbos::LibraryMessage(kCaption, text, platform::NotifyIcon::Warning); }

std::string Join(const std::vector<std::string>& names) {
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) joined += ", ";
        joined += names[i];
    }
    return joined;
}

// ------------------------------------------------------------------------------- block choice

std::mutex& ChooserMutex() {
    // A function-local static is built on first use, so a chooser can be installed from another
    // file's static initialiser.
    static std::mutex m;
    return m;
}

// Hands out a reference to the shared chooser, so callers hold ChooserMutex for as long as they
// read or replace it.
CifBlockChooser& CurrentChooser() {
    static CifBlockChooser chooser;
    return chooser;
}

// One block of a file: heading line to the line before the next heading, as byte offsets.
struct BlockSpan {
    std::string name;
    // The span covers [begin, end): the heading line belongs to the block, the next heading line
    // does not.
    std::size_t begin = 0;
    std::size_t end = 0;
    // Set by a line that mentions _atom_site_fract_x; FindBlocks drops the spans where it stays
    // false.
    bool hasAtomSites = false;
};

// A line holds a heading when the first "data_" in it opens the line or follows a space.
std::optional<std::string_view> HeadingName(std::string_view line) {
    // The match is case-sensitive. In " data_x" it is found at 1 after a space and counts; in
    // "my_data_x" it follows an underscore and does not.
    const std::size_t at = line.find("data_");
    if (at == std::string_view::npos || (at > 0 && line[at - 1] != ' ')) return std::nullopt;
    std::string_view name = line.substr(at + 5);
    // A CR of a CR-LF line end or a tab is no part of the name either.
    return name.substr(0, name.find_first_of(" \t\r"));
}

// Finds the blocks in one pass over the lines. For "data_a\n_atom_site_fract_x\ndata_b\n" the
// spans are a = [0, 26) and b = [26, 33); b has no atom sites and is dropped, so only a is
// returned. Text before the first heading belongs to no block.
std::vector<BlockSpan> FindBlocks(std::string_view contents) {
    std::vector<BlockSpan> blocks;
    std::size_t lineBegin = 0;
    while (lineBegin < contents.size()) {
        std::size_t lineEnd = contents.find('\n', lineBegin);
        // A last line without a line end reaches to the end of the contents; lineBegin then
        // becomes size + 1 and the loop stops.
        if (lineEnd == std::string_view::npos) lineEnd = contents.size();
        const std::string_view line = contents.substr(lineBegin, lineEnd - lineBegin);
        if (auto name = HeadingName(line)) {
            if (!blocks.empty()) blocks.back().end = lineBegin;
            // The end of the contents is a provisional end, replaced when another heading follows
            // and right as it stands for the last block.
            blocks.push_back({std::string(*name), lineBegin, contents.size(), false});
        } else if (!blocks.empty() && !blocks.back().hasAtomSites &&
                   line.find("_atom_site_fract_x") != std::string_view::npos) {
            blocks.back().hasAtomSites = true;
        }
        lineBegin = lineEnd + 1;
    }
    // Dropped only after the pass, because a block without atom sites still has to end the block
    // before it.
    std::erase_if(blocks, [](const BlockSpan& b) { return !b.hasAtomSites; });
    return blocks;
}

// Copies the block with each line trimmed, blank lines left out and a line end after each line.
// The tokenizer relies on this: it recognises a text field by a line end directly after the
// previous token, which a trailing blank or the CR of a CR-LF would hide. ItemValue also relies on
// tags starting their lines. Indentation inside text fields is lost as well.
std::string BlockText(std::string_view contents, const BlockSpan& block) {
    std::string text;
    std::string_view rest = contents.substr(block.begin, block.end - block.begin);
    while (!rest.empty()) {
        std::size_t lineEnd = rest.find('\n');
        std::string_view line = rest.substr(0, lineEnd);
        // Without the npos test the offset npos + 1 would wrap to 0 and the last line would be
        // read again without end.
        rest = lineEnd == std::string_view::npos ? std::string_view() : rest.substr(lineEnd + 1);
        const std::size_t first = line.find_first_not_of(kBlanks);
        if (first == std::string_view::npos) continue;
        // A non-blank character exists at this point, so find_last_not_of cannot fail.
        line = line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
        text.append(line);
        text.push_back('\n');
    }
    return text;
}

// ------------------------------------------------------------------------------------ tokens

// The text of a text field in the text-prefix protocol, or nothing when the field does not use it.
// inside: the field between its opening ';' and the line end before its closing ';'. The first
// line is a prefix (not empty, no backslash) and one backslash, or two for line folding, then
// blanks at most; every later line begins with the prefix, which is removed. With folding a line
// that ends in a backslash (blanks after it allowed) goes on in the next line without a line
// break. A CR before a line end belongs to the line end.
std::optional<std::string> PrefixedText(std::string_view inside) {
    // The loop below adds at least one line even for an empty field, so lines.front() is valid.
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = inside.find('\n');
        std::string_view line = inside.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        inside.remove_prefix(end + 1);
    }
    const auto trimEnd = [](std::string_view line) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        return line;
    };
    std::string_view prefix = trimEnd(lines.front());
    // An ordinary text field leaves here: its first line does not end in a backslash. The caller
    // then reads it the plain way.
    if (prefix.empty() || prefix.back() != '\\') return std::nullopt;
    prefix.remove_suffix(1);
    // Of a first line "p\\" one backslash is already gone, so a second one here asks for folding
    // and leaves the prefix "p".
    const bool fold = !prefix.empty() && prefix.back() == '\\';
    if (fold) prefix.remove_suffix(1);
    // A first line of backslashes alone has no prefix and is not this protocol; the field keeps
    // its text as written.
    if (prefix.empty() || prefix.find('\\') != std::string_view::npos) return std::nullopt;
    // All lines are checked before any text is built, so a single line without the prefix makes
    // the whole field an ordinary one.
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (!lines[i].starts_with(prefix)) return std::nullopt;
    std::string text;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i].substr(prefix.size());
        if (fold) {
            const std::string_view trimmed = trimEnd(line);
            if (!trimmed.empty() && trimmed.back() == '\\') {
                // With folding, "ab\" followed by "cd" gives "abcd": the backslash and the blanks
                // after it go, and no line break is added.
                text += trimmed.substr(0, trimmed.size() - 1);
                continue;
            }
        }
        text += line;
        // Line breaks stand between lines only, as the one before the closing ';' is not part of
        // the field.
        if (i + 1 < lines.size()) text += '\n';
    }
    return text;
}

// ------------------------------------------------------------------------------------ numbers

// The extent of a decimal number at the start of a text: [sign] digits [. digits] [e|E [sign]
// digits], at least one mantissa digit. Length 0 when the text does not start with a number.
struct NumberExtent {
    std::size_t length = 0;
    bool negative = false;
    // Rough decimal exponent of the leading digit, enough to tell overflow from underflow.
    std::int64_t magnitude = 0;
};

constexpr std::int64_t kExponentCap = 1'000'000'000;  // saturation of written exponents

// Reads [sign] digits into a saturated int64; returns the characters used (0 when no digit).
std::size_t ReadSaturatedInteger(std::string_view s, std::int64_t& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::size_t digitsBegin = i;
    std::int64_t v = 0;
    while (i < s.size() && IsDigit(s[i])) {
        // The cap is tested before the multiplication, so v stays below 10^10 and cannot overflow,
        // while the remaining digits still count as used characters.
        if (v < kExponentCap) v = v * 10 + (s[i] - '0');
        ++i;
    }
    // A sign without digits uses nothing and leaves out as it was; callers count on the value they
    // set beforehand.
    if (i == digitsBegin) return 0;
    out = negative ? -v : v;
    return i;
}

// Measures a number without converting it. The magnitude is the p in 0.d * 10^p with d starting
// with a non-zero digit: 1234.5 gives 4, 0.0012 gives -2, and 1e400 gives 1 + 400 = 401.
// ReadDecimalReal needs it when the conversion reports a value out of range.
NumberExtent ScanNumber(std::string_view s) {
    NumberExtent n;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) n.negative = s[i++] == '-';
    std::size_t digits = 0;
    std::int64_t leadingPos = 0;  // decimal position of the first non-zero digit
    bool nonZeroSeen = false;
    std::int64_t intDigits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        if (s[i] != '0' && !nonZeroSeen) nonZeroSeen = true;
        // Leading zeros do not count, so "007" has one integer digit for the magnitude.
        if (nonZeroSeen && intDigits < kExponentCap) ++intDigits;
        ++digits;
        ++i;
    }
    if (nonZeroSeen) leadingPos = intDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::int64_t zeros = 0;
        while (i < s.size() && IsDigit(s[i])) {
            if (!nonZeroSeen) {
                if (s[i] != '0') {
                    nonZeroSeen = true;
                    // Zeros between the point and the first non-zero digit push the magnitude
                    // down: two of them give -2.
                    leadingPos = -zeros;
                } else if (zeros < kExponentCap) {
                    ++zeros;
                }
            }
            ++digits;
            ++i;
        }
    }
    // A sign or a point alone is no number. ".5" and "5." are, since digits on one side of the
    // point are enough.
    if (digits == 0) return {};
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::int64_t e = 0;
        // The exponent belongs to the number only when a digit follows: "1e+5" has length 4, but
        // "1e" has length 1 and the 'e' is left over.
        if (const std::size_t used = ReadSaturatedInteger(s.substr(i + 1), e)) {
            i += 1 + used;
            leadingPos += e;
        }
    }
    n.length = i;
    n.magnitude = leadingPos;
    return n;
}

// Keeps every result finite.
double Finite(double v) {
    // NaN has no side to clamp to, so it becomes 0; the infinities become the largest double of
    // their sign.
    if (std::isnan(v)) return 0.0;
    if (std::isinf(v)) return v > 0 ? DBL_MAX : -DBL_MAX;
    return v;
}

// n * 10^k, finite.
double ScaleByPowerOfTen(double n, std::int64_t k) {
    // Tested first so that a zero uncertainty stays 0 however large k is, instead of meeting the
    // overflow branch below.
    if (n == 0.0) return 0.0;
    // n is a whole number, so from here on the product lies far beyond the largest double (about
    // 1.8e308); the early return also keeps k within the range pow is asked for.
    if (k > 400) return n > 0 ? DBL_MAX : -DBL_MAX;
    if (k < -400) return 0.0;
    // Dividing by an exact power of ten rounds 2 * 10^-4 to the double nearest 0.0002.
    const double result = k >= 0 ? n * std::pow(10.0, static_cast<double>(k))
                                 : n / std::pow(10.0, static_cast<double>(-k));
    // Still needed below the cut-off: 5 * 10^308 overflows to infinity although k is only 308.
    return Finite(result);
}

// Skips a vertical tab and form feed too, which kBlanks leaves out.
std::string_view SkipLeadingSpace(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t\r\n\v\f");
    return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

// --------------------------------------------------------------------------------- loops

enum class Category { None, Aniso, AtomSite, Symmetry, CurrentSymmetry, Display };

// A known column of a category: its tag, its slot in the row, and whether the tag is the current
// dictionary's twin of an older name (the older one wins when a loop has both).
struct KnownColumn {
    std::string_view tag;
    int slot;
    bool current;
};

// Must exceed the highest slot of all column tables; the atom table sets it with slots 0 to 8.
constexpr std::size_t kMaxSlots = 9;

// These values index the Slots array. U and B have slots of their own, so that ToAtomSiteRow can
// prefer U when a loop gives both.
enum AtomSlot { kLabel, kType, kX, kY, kZ, kUiso, kDisplaceType, kOccupancy, kBiso };

// Tags are compared exactly, upper and lower case included, and are written without the leading
// underscore because the tokenizer removes it. The two displacement-type names share a slot and so
// fill the same field.
constexpr KnownColumn kAtomSiteColumns[] = {
    {"atom_site_label", kLabel, false},
    {"atom_site_type_symbol", kType, false},
    {"atom_site_fract_x", kX, false},
    {"atom_site_fract_y", kY, false},
    {"atom_site_fract_z", kZ, false},
    {"atom_site_U_iso_or_equiv", kUiso, false},
    {"atom_site_thermal_displace_type", kDisplaceType, false},
    {"atom_site_occupancy", kOccupancy, false},
    {"atom_site_B_iso_or_equiv", kBiso, false},
    {"atom_site_adp_type", kDisplaceType, true},
};

// ToAnisoRow passes the slots on by position, so the order label, 11, 22, 33, 12, 13, 23 is fixed
// here, and translation reads the tensor in that order.
constexpr KnownColumn kAnisoColumns[] = {
    {"atom_site_aniso_label", 0, false},
    {"atom_site_aniso_U_11", 1, false},
    {"atom_site_aniso_U_22", 2, false},
    {"atom_site_aniso_U_33", 3, false},
    {"atom_site_aniso_U_12", 4, false},
    {"atom_site_aniso_U_13", 5, false},
    {"atom_site_aniso_U_23", 6, false},
    // Files that refine B give the tensor as B_ij (B = 8 pi^2 U): read in the same columns and
    // marked on the row, so that translation turns them into U; a U column of the same loop wins.
    {"atom_site_aniso_B_11", 1, true},
    {"atom_site_aniso_B_22", 2, true},
    {"atom_site_aniso_B_33", 3, true},
    {"atom_site_aniso_B_12", 4, true},
    {"atom_site_aniso_B_13", 5, true},
    {"atom_site_aniso_B_23", 6, true},
};

// One table serves both generations of names; their rows are still collected apart, by category,
// so that Finish can choose between them.
constexpr KnownColumn kSymmetryColumns[] = {
    {"symmetry_equiv_pos_as_xyz", 0, false},
    {"symmetry_equiv_pos_id", 1, false},
    {"space_group_symop_operation_xyz", 0, true},
    {"space_group_symop_id", 1, true},
};

constexpr KnownColumn kDisplayColumns[] = {
    {"kerbos_atom_site_label", 0, false},          {"kerbos_atom_bond_type", 1, false},
    {"kerbos_atom_bond_radius", 2, false},         {"kerbos_atom_display_radius", 3, false},
    {"kerbos_atom_display_colour_red", 4, false},  {"kerbos_atom_display_colour_green", 5, false},
    {"kerbos_atom_display_colour_blue", 6, false},
};

// Recognised by the loop's first tag, tried in this order ("atom_site_aniso_" before "atom_site_").
struct CategoryPrefix {
    std::string_view prefix;
    Category category;
};
// A display loop is recognised only with its label column first, because the names of its other
// columns start with kerbos_atom_bond or kerbos_atom_display.
constexpr CategoryPrefix kCategoryPrefixes[] = {
    {"atom_site_aniso_", Category::Aniso},      {"atom_site_", Category::AtomSite},
    {"symmetry_equiv_pos", Category::Symmetry}, {"space_group_symop", Category::CurrentSymmetry},
    {"kerbos_atom_site", Category::Display},
};

// An unrecognised loop gets an empty table: its values are counted to keep the syntax in step, but
// none is stored.
std::span<const KnownColumn> ColumnsOf(Category category) {
    switch (category) {
        case Category::Aniso: return kAnisoColumns;
        case Category::AtomSite: return kAtomSiteColumns;
        case Category::Symmetry:
        case Category::CurrentSymmetry: return kSymmetryColumns;
        case Category::Display: return kDisplayColumns;
        case Category::None: break;
    }
    return {};
}

// Renamed single items: older name, current name.
constexpr std::pair<std::string_view, std::string_view> kItemTwins[] = {
    {"symmetry_space_group_name_Hall", "space_group_name_Hall"},
    {"symmetry_space_group_name_H-M", "space_group_name_H-M_alt"},
};

using Slots = std::array<std::string, kMaxSlots>;

constexpr double kBToU = 0.125 / (std::numbers::pi * std::numbers::pi);  // U = B / (8 pi^2)

// Builds one atom row from the collected texts. A coordinate column that the loop lacks arrives as
// an empty text and gets the not-a-number marks of ParseValueWithSu, whereas a missing U or
// occupancy leaves the row's default in place.
AtomSiteRow ToAtomSiteRow(const Slots& s) {
    AtomSiteRow row;
    row.label = s[kLabel];
    row.typeSymbol = s[kType];
    row.x = ParseValueWithSu(s[kX]);
    row.y = ParseValueWithSu(s[kY]);
    row.z = ParseValueWithSu(s[kZ]);
    // U is taken as given and B is looked at only without it, so a loop with both columns is not
    // converted twice.
    if (!s[kUiso].empty()) {
        row.u = ParseValueWithSu(s[kUiso]);
    } else if (!s[kBiso].empty()) {
        row.u = ParseValueWithSu(s[kBiso]);
        // B = 0.79 becomes a U of about 0.01. Zero and negative values pass unscaled; the
        // uncertainty has its own test, so it is scaled independently of the value.
        if (row.u.value > 0) row.u.value *= kBToU;
        if (row.u.su > 0) row.u.su *= kBToU;
    }
    row.displaceType = DisplaceTypeIndex(s[kDisplaceType]);
    if (!s[kOccupancy].empty()) row.occupancy = ParseValueWithSu(s[kOccupancy]);
    return row;
}

// A tensor counts only as a whole: the label and all six components must have a text. A rejected
// row is skipped without ending the parse, and its site keeps the isotropic U during translation.
std::optional<AnisoRow> ToAnisoRow(const Slots& s) {
    for (std::size_t i = 0; i < 7; ++i)
        if (s[i].empty()) return std::nullopt;
    return AnisoRow{s[0],
                    ParseValueWithSu(s[1]),
                    ParseValueWithSu(s[2]),
                    ParseValueWithSu(s[3]),
                    ParseValueWithSu(s[4]),
                    ParseValueWithSu(s[5]),
                    ParseValueWithSu(s[6])};
}

DisplayRow ToDisplayRow(const Slots& s) {
    DisplayRow row;
    row.label = s[0];
    row.bondType = BondTypeIndex(s[1]);
    if (!s[2].empty()) row.bondRadius = ReadDecimalReal(s[2]);
    if (!s[3].empty()) row.displayRadius = ReadDecimalReal(s[3]);
    // A colour needs all three components; otherwise the row keeps its default colour.
    if (!s[4].empty() && !s[5].empty() && !s[6].empty()) {
        // Unsigned arithmetic: out-of-range components overlap rather than overflow.
        const auto red = static_cast<std::uint32_t>(ReadDecimalInteger(s[4]));
        const auto green = static_cast<std::uint32_t>(ReadDecimalInteger(s[5]));
        const auto blue = static_cast<std::uint32_t>(ReadDecimalInteger(s[6]));
        // Red takes the low byte, green the second, blue the third: 255, 128, 0 gives 255 + 128 *
        // 256 = 33023.
        row.colour = red | green << 8 | blue << 16;
    }
    return row;
}

// The state machine over the tokens of one block.
class BlockParser {
public:
    // Keeps a reference and writes straight into the block, which must outlive the parser.
    explicit BlockParser(CifDataBlock& block) : m_block(block) {}

    void Run(CifTokenizer& tokens) {
        while (Step(tokens.Next())) {
        }
        // Runs after a syntax error as well, so a block that broke off early still gets its older
        // names filled in.
        Finish();
    }

private:
    enum class State { Items, ValueForTag, LoopTags, LoopValues };

    // Handles one token; false ends the parse (normally or on a syntax error, which is not
    // reported: what was stored so far stays).
    bool Step(CifToken token) {
        if (token.code == CifTokenCode::Comment) {
            // The result is ignored on purpose: an incomplete row simply goes on after the
            // comment.
            if (m_state == State::LoopValues) CompleteRow();
            return true;
        }
        switch (m_state) {
            case State::Items:
                if (token.code == CifTokenCode::Tag) return ExpectValueFor(std::move(token.value));
                if (token.code == CifTokenCode::Loop) return StartLoop();
                // Another heading, a global_ word or a stray value stops the parse here too, but
                // leaves reachedEnd false.
                m_block.reachedEnd = token.code == CifTokenCode::End;
                return false;
            case State::ValueForTag:
                if (token.code != CifTokenCode::Value) return false;
                m_block.items.emplace(std::move(m_tag), std::move(token.value));
                m_state = State::Items;
                return true;
            case State::LoopTags:
                if (token.code == CifTokenCode::Tag) {
                    m_loopTags.push_back(std::move(token.value));
                    return true;
                }
                // A loop needs at least one tag and at least one value; anything else here is a
                // syntax error.
                if (token.code != CifTokenCode::Value || m_loopTags.empty()) return false;
                // Must precede AppendValue, which looks up the slot of its column in the table
                // built here. It can run only now, as the first value shows that the list of tags
                // is complete.
                MapColumns();
                m_state = State::LoopValues;
                AppendValue(std::move(token.value));
                return true;
            case State::LoopValues: {
                // Rows are stored late: a full row waits for the next token, whatever that is. The
                // last row of a loop is therefore stored by the tag, loop_ or end that follows it,
                // and AppendValue finds room in the row.
                const bool complete = CompleteRow();
                if (token.code == CifTokenCode::Value) {
                    AppendValue(std::move(token.value));
                    return true;
                }
                // A loop of three tags with seven values keeps its two full rows; the odd value is
                // dropped and the parse stops.
                if (!complete) return false;
                if (token.code == CifTokenCode::Tag) return ExpectValueFor(std::move(token.value));
                if (token.code == CifTokenCode::Loop) return StartLoop();
                m_block.reachedEnd = token.code == CifTokenCode::End;
                return false;
            }
        }
        return false;
    }

    bool ExpectValueFor(std::string tag) {
        m_tag = std::move(tag);
        m_state = State::ValueForTag;
        return true;
    }

    bool StartLoop() {
        m_loopTags.clear();
        // The slot table and the collected texts still belong to the previous loop at this point;
        // MapColumns replaces them at the first value.
        m_rowSize = 0;
        m_category = Category::None;
        m_state = State::LoopTags;
        return true;
    }

    // On the loop's first value: its category from its first tag, and the slot of every tag that
    // names a known column (-1 for the others).
    void MapColumns() {
        m_category = Category::None;
        for (const CategoryPrefix& p : kCategoryPrefixes) {
            if (m_loopTags.front().starts_with(p.prefix)) {
                m_category = p.category;
                break;
            }
        }
        m_tagSlot.assign(m_loopTags.size(), -1);
        const std::span<const KnownColumn> columns = ColumnsOf(m_category);
        // For each slot the tag that fills it: an older name before a current one, then the
        // first of repeated tags.
        std::array<std::size_t, kMaxSlots> chosenTag;
        std::array<bool, kMaxSlots> chosenCurrent{};
        chosenTag.fill(std::numeric_limits<std::size_t>::max());
        for (std::size_t t = 0; t < m_loopTags.size(); ++t) {
            for (const KnownColumn& c : columns) {
                if (m_loopTags[t] != c.tag) continue;
                const auto slot = static_cast<std::size_t>(c.slot);
                const bool unset = chosenTag[slot] == std::numeric_limits<std::size_t>::max();
                // With B_11 before U_11 the B column is taken first and then replaced by U; in the
                // other order U stays. A repeated tag of the same generation does not replace the
                // first one.
                if (unset || (chosenCurrent[slot] && !c.current)) {
                    chosenTag[slot] = t;
                    chosenCurrent[slot] = c.current;
                }
            }
        }
        // Only the winning tag receives the slot. The losers stay at -1, so their values cannot
        // overwrite the chosen column.
        for (std::size_t slot = 0; slot < kMaxSlots; ++slot)
            if (chosenTag[slot] != std::numeric_limits<std::size_t>::max())
                m_tagSlot[chosenTag[slot]] = static_cast<int>(slot);
        // Slot 1 is the 11 component; the name chosen for it decides for the whole loop whether
        // translation converts B to U.
        m_anisoFromB = m_category == Category::Aniso && chosenCurrent[1];
        // From here on the row length is the size of m_tagSlot, so the tag texts can be released.
        m_loopTags.clear();
        m_loopTags.shrink_to_fit();
        for (std::string& s : m_slots) s.clear();
    }

    void AppendValue(std::string value) {
        const int slot = m_tagSlot[m_rowSize];
        // A value of an unknown column is dropped but still counted, which keeps the later values
        // of the row in their columns.
        if (slot >= 0) m_slots[static_cast<std::size_t>(slot)] = std::move(value);
        ++m_rowSize;
    }

    // Stores the current row when it holds a value for every tag; true when it did (or the row
    // is empty), false when the row is still incomplete.
    bool CompleteRow() {
        // Lets a loop that ends exactly on a row boundary pass as complete.
        if (m_rowSize == 0) return true;
        if (m_rowSize < m_tagSlot.size()) return false;
        switch (m_category) {
            case Category::AtomSite: m_block.atomSites.push_back(ToAtomSiteRow(m_slots)); break;
            case Category::Aniso:
                if (auto row = ToAnisoRow(m_slots)) {
                    row->fromB = m_anisoFromB;
                    m_block.anisoRows.push_back(std::move(*row));
                }
                break;
            case Category::Symmetry: m_block.symmetryRows.push_back({m_slots[0], m_slots[1]}); break;
            // Kept apart until Finish, as the older loop may still follow later in the block.
            case Category::CurrentSymmetry: m_currentSymmetryRows.push_back({m_slots[0], m_slots[1]}); break;
            case Category::Display: m_block.displayRows.push_back(ToDisplayRow(m_slots)); break;
            case Category::None: break;
        }
        for (std::string& s : m_slots) s.clear();
        m_rowSize = 0;
        return true;
    }

    // Fills older names from current ones the file gave alone.
    void Finish() {
        // Used only when the older loop gave no rows; joining both would list the operations twice
        // in a file that writes them under both names.
        if (m_block.symmetryRows.empty()) m_block.symmetryRows = std::move(m_currentSymmetryRows);
        for (const auto& [older, current] : kItemTwins) {
            // An older name that is present keeps its value, even if that is only "?".
            if (m_block.items.find(older) != m_block.items.end()) continue;
            if (auto it = m_block.items.find(current); it != m_block.items.end())
                m_block.items.emplace(std::string(older), it->second);
        }
    }

    CifDataBlock& m_block;
    State m_state = State::Items;
    std::string m_tag;                    // the tag waiting for its value
    std::vector<std::string> m_loopTags;  // tags of the loop being declared
    std::vector<int> m_tagSlot;           // per loop tag: its slot, or -1
    bool m_anisoFromB = false;            // the current aniso loop gives B_ij
    Category m_category = Category::None;
    std::size_t m_rowSize = 0;  // values in the current row
    Slots m_slots;              // the current row's known columns
    std::vector<SymmetryRow> m_currentSymmetryRows;
};

}  // namespace

// ------------------------------------------------------------------------------- block choice

CifBlockChooser SetCifBlockChooser(CifBlockChooser chooser) {
    std::lock_guard<std::mutex> lock(ChooserMutex());
    // Returns the previous chooser so that a caller can put it back later; the exchange is one
    // step under the lock.
    return std::exchange(CurrentChooser(), std::move(chooser));
}

std::vector<std::string> ListCifBlocks(std::string_view contents) {
    std::vector<std::string> names;
    // The names come in file order and cover only blocks with atom sites, so an index into them
    // matches the one a chooser returns.
    for (BlockSpan& b : FindBlocks(contents)) names.push_back(std::move(b.name));
    return names;
}

namespace {

// Points to a local vector of SelectCifBlock while that function's chooser runs on this thread,
// and is null outside such a call. The pointer must not be kept after the chooser returns.
thread_local const std::vector<CifBlockSummary>* t_blocksBeingChosen = nullptr;

// A value as written: quotes around it removed.
std::string Unquoted(std::string_view value) {
    // Both ends must carry the same quote: 'P 1' gives P 1, while a lone quote or an unmatched one
    // stays in the value.
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// The value of the first line of `text` (trimmed lines, as BlockText gives them) that starts with
// `tag` followed by a blank; a tag alone on its line takes the next line as its value.
std::string ItemValue(std::string_view text, std::string_view tag) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() < tag.size() || line.substr(0, tag.size()) != tag) continue;
        std::string_view rest = line.substr(tag.size());
        // Rejects longer tags with the same beginning, such as _cell_length_a_su when
        // _cell_length_a is wanted.
        if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t') continue;
        const std::size_t first = rest.find_first_not_of(kBlanks);
        if (first != std::string_view::npos) return Unquoted(rest.substr(first));
        if (at >= text.size()) return {};
        const std::size_t next = std::min(text.find('\n', at), text.size());
        const std::string_view value = text.substr(at, next - at);
        // A next line that starts with '_' is another tag and one with ';' opens a text field;
        // neither is taken as a value.
        return value.empty() || value.front() == '_' || value.front() == ';' ? std::string() : Unquoted(value);
    }
    return {};
}

CifBlockSummary Summarise(std::string_view contents, const BlockSpan& block) {
    const std::string text = BlockText(contents, block);
    CifBlockSummary summary;
    summary.name = block.name;
    summary.formula = ItemValue(text, "_chemical_formula_sum");
    std::string cell;
    for (const char* tag : {"_cell_length_a", "_cell_length_b", "_cell_length_c", "_cell_angle_alpha",
                            "_cell_angle_beta", "_cell_angle_gamma"}) {
        const std::string value = ItemValue(text, tag);
        if (value.empty()) continue;
        if (!cell.empty()) cell += ' ';
        cell += value;
    }
    summary.cell = std::move(cell);
    summary.spaceGroup = ItemValue(text, "_space_group_name_H-M_alt");
    // The current name is tried first here and the older one only when that gives nothing, the
    // reverse of the order in CifDataBlock::Item.
    if (summary.spaceGroup.empty()) summary.spaceGroup = ItemValue(text, "_symmetry_space_group_name_H-M");
    return summary;
}

}  // namespace

const std::vector<CifBlockSummary>* BlocksBeingChosen() { return t_blocksBeingChosen; }

// Gives the same blocks in the same order as ListCifBlocks, so indices agree between the two.
std::vector<CifBlockSummary> SummariseCifBlocks(std::string_view contents) {
    std::vector<CifBlockSummary> summaries;
    for (const BlockSpan& block : FindBlocks(contents)) summaries.push_back(Summarise(contents, block));
    return summaries;
}

std::optional<CifBlockText> SelectCifBlock(std::string_view contents, std::optional<std::string_view> blockName) {
    std::vector<BlockSpan> blocks = FindBlocks(contents);
    // Also true for a file whose blocks all lack atom sites, since FindBlocks has dropped them.
    if (blocks.empty()) {
        Warn("CIF contains no data_ blocks");
        return std::nullopt;
    }
    std::vector<std::string> names;
    names.reserve(blocks.size());
    for (const BlockSpan& b : blocks) names.push_back(b.name);

    std::size_t chosen = 0;
    if (blockName) {
        // blocks.size() stands for "not found". The loop stops at the first match, so of two
        // blocks with the same name the earlier one is taken.
        chosen = blocks.size();
        for (std::size_t i = 0; i < blocks.size() && chosen == blocks.size(); ++i)
            if (blocks[i].name == *blockName) chosen = i;
        if (chosen == blocks.size()) {
            Warn("CIF contains no data block \"" + std::string(*blockName) +
                 "\" with atom sites; blocks with atom sites: " + Join(names));
            return std::nullopt;
        }
    } else if (blocks.size() > 1) {
        CifBlockChooser chooser;
        {
            std::lock_guard<std::mutex> lock(ChooserMutex());
            // The chooser is copied under the lock and called after its release. It may therefore
            // install another chooser or read another CIF; with the mutex still held that would
            // deadlock, as std::mutex is not recursive.
            chooser = CurrentChooser();
        }
        std::vector<CifBlockSummary> summaries;
        if (chooser) {
            summaries.reserve(blocks.size());
            for (const BlockSpan& b : blocks) summaries.push_back(Summarise(contents, b));
        }
        // The old pointer is kept because selections can nest: a chooser that reads a second file
        // on this thread gets its own summaries back afterwards.
        const std::vector<CifBlockSummary>* outer = std::exchange(t_blocksBeingChosen, &summaries);
        int pick = kCifBlockChooserUnavailable;
        try {
            if (chooser) pick = chooser(names);
        } catch (...) {
            // summaries dies when the exception leaves this scope, so the pointer to it has to be
            // replaced first.
            t_blocksBeingChosen = outer;
            throw;
        }
        t_blocksBeingChosen = outer;
        // Covers both no chooser and one that reports it cannot ask; the warning then lists the
        // names to choose from.
        if (pick == kCifBlockChooserUnavailable) {
            Warn("CIF contains multiple crystals: " + Join(names));
            return std::nullopt;
        }
        // Any other number outside the list ends the selection without a warning.
        if (pick < 0 || static_cast<std::size_t>(pick) >= blocks.size()) return std::nullopt;
        chosen = static_cast<std::size_t>(pick);
    }
    // Moving the name out first does no harm, as BlockText uses only the offsets of the span.
    return CifBlockText{std::move(blocks[chosen].name), BlockText(contents, blocks[chosen])};
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
    std::string error;
    // The reason for a failure stays in error and is not passed on; callers see only that there
    // are no contents.
    return platform::file::ReadRegularFile(path, kMaxCifFileBytes, error);
}

std::optional<CifBlockText> SelectCifBlockFromFile(const std::string& path, std::optional<std::string_view> blockName) {
    const std::optional<std::string> contents = ReadFileBytes(path);
    if (!contents) return std::nullopt;
    return SelectCifBlock(*contents, blockName);
}

// ------------------------------------------------------------------------------------ tokens

CifTokenizer::CifTokenizer(std::string text) : m_text(std::move(text)) {}

// Cuts out the next token in two steps: the first character decides where the token ends, then
// what kind it is. m_pos is left on the start of the following token, and m_lineStart records
// whether that one opens a line, which makes a ';' the start of a text field.
CifToken CifTokenizer::Next() {
    const std::size_t size = m_text.size();
    std::size_t start = m_pos;
    while (start < size && IsBlank(m_text[start])) ++start;
    if (start >= size) {
        m_pos = size;
        return {};
    }

    const char ch = m_text[start];
    std::size_t end;  // one past the token
    bool textField = false;
    if (ch == '\'' || ch == '"') {
        // A quote after a backslash does not close the text, and the backslash stays in the value.
        // Without a closing quote the token runs to the end of the text.
        std::size_t close = m_text.find(ch, start + 1);
        while (close != std::string::npos && m_text[close - 1] == '\\') close = m_text.find(ch, close + 1);
        end = close == std::string::npos ? size : close + 1;
    } else if (ch == ';' && m_lineStart) {
        // The field closes at the first ';' directly after a line end. An unclosed field ends the
        // token stream.
        const std::size_t close = m_text.find("\n;", start + 1);
        if (close == std::string::npos) {
            m_pos = size;
            return {};
        }
        end = close + 2;
        textField = true;
    } else if (ch == '#') {
        // The line end is not part of the comment, so a text field may open on the line after it.
        end = m_text.find('\n', start);
        if (end == std::string::npos) end = size;
    } else {
        end = m_text.find_first_of(kBlanks, start);
        // A bare word counts only with a blank after it. BlockText ends each line with a line end,
        // so the last word of a block is not lost.
        if (end == std::string::npos) {
            m_pos = size;
            return {};
        }
    }

    // Read before the blanks are skipped, as the line end is gone from view afterwards.
    m_lineStart = end < size && m_text[end] == '\n';
    m_pos = end;
    while (m_pos < size && IsBlank(m_text[m_pos])) ++m_pos;

    const std::string_view token(m_text.data() + start, end - start);
    CifToken result;
    // The kind follows from the first character, so a quoted '_x' or 'loop_' is a value, not a tag
    // or a loop.
    switch (ch) {
        case '\'':
        case '"':
        case ';': {
            result.code = CifTokenCode::Value;
            if (textField) {
                // Takes off the opening ';' and the closing line end with its ';': of ";ab\n;" (5
                // characters) the 2 characters "ab" remain. Text from this protocol is returned
                // untrimmed.
                if (std::optional<std::string> text = PrefixedText(token.substr(1, token.size() - 3))) {
                    result.value = std::move(*text);
                    return result;
                }
            }
            // Two characters are just the delimiters and give an empty value. Otherwise blanks at
            // both ends are trimmed, which also removes the line end before a closing ';'.
            if (token.size() >= 3) {
                std::string_view inner = token.substr(1, token.size() - 2);
                const std::size_t first = inner.find_first_not_of(kBlanks);
                if (first != std::string_view::npos)
                    result.value = inner.substr(first, inner.find_last_not_of(kBlanks) - first + 1);
            }
            return result;
        }
        case '#':
            result.code = CifTokenCode::Comment;
            result.value = token.substr(1);
            return result;
        case '_':
            // The word _eof is treated like the real end of the text.
            if (token == "_eof") return {};
            result.code = CifTokenCode::Tag;
            result.value = token.substr(1);
            return result;
        case 'd':
            if (token.find("data_") != std::string_view::npos) {
                result.code = CifTokenCode::DataBlock;
                result.value = token.substr(5);
                return result;
            }
            break;
        case 'g':
            if (token.find("global_") != std::string_view::npos) {
                result.code = CifTokenCode::Global;
                result.value = token.substr(7);
                return result;
            }
            break;
        case 'l':
            if (token.find("loop_") != std::string_view::npos) {
                result.code = CifTokenCode::Loop;
                result.value = token.substr(5);
                return result;
            }
            break;
        default: break;
    }
    // Reached by plain words, and by words starting with d, g or l that hold no keyword.
    result.code = CifTokenCode::Value;
    result.value = token;
    return result;
}

// ----------------------------------------------------------------------------------- numbers

double ReadDecimalReal(std::string_view text) {
    const std::string_view s = SkipLeadingSpace(text);
    // The extent is settled before the conversion, so from_chars never sees "inf" or "nan", and
    // text after the number is ignored: "1.5abc" gives 1.5.
    const NumberExtent n = ScanNumber(s);
    if (n.length == 0) return 0.0;
    std::string_view digits = s.substr(0, n.length);
    if (digits.front() == '+') digits.remove_prefix(1);  // from_chars takes no plus sign
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports overflow and underflow alike and leaves value unset, so the magnitude
        // decides: 1e400 has 401 and gives the largest double, 1e-400 has -399 and gives zero with
        // its sign.
        if (n.magnitude > 0) return n.negative ? -DBL_MAX : DBL_MAX;
        return n.negative ? -0.0 : 0.0;
    }
    if (ec != std::errc()) return 0.0;
    return Finite(value);
}

std::int32_t ReadDecimalInteger(std::string_view text) {
    std::int64_t v = 0;
    // Reading stops at the first character that is no digit, so "4.7" gives 4; a text without
    // leading digits gives 0.
    if (ReadSaturatedInteger(SkipLeadingSpace(text), v) == 0) return 0;
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Splits a value from its standard uncertainty: "1.234(5)" gives 1.234 and 0.005. An unknown value
// "?" reads as 0 with no uncertainty, and a text without any number character gets the
// not-a-number marks.
ValueWithSu ParseValueWithSu(std::string_view text) {
    if (text == "?") return {0.0, 0.0};
    const std::size_t first = text.find_first_of(kNumberChars);
    if (first == std::string_view::npos) return {kNotANumberValue, kNotANumberSu};
    const std::size_t open = text.find('(', first);
    if (open == std::string_view::npos) return {ReadDecimalReal(text), 0.0};

    const std::string_view mantissa = text.substr(first, open - first);
    ValueWithSu result{ReadDecimalReal(mantissa), 0.0};

    // The uncertainty counts units of the mantissa's last digit: n * 10^(exponent - decimals).
    const std::string_view inside = text.substr(open + 1);
    std::size_t i = 0;
    bool negative = false;
    if (i < inside.size() && (inside[i] == '+' || inside[i] == '-')) negative = inside[i++] == '-';
    const std::size_t digitsBegin = i;
    while (i < inside.size() && IsDigit(inside[i])) ++i;
    double n = 0.0;
    // Empty brackets leave n at 0 and so give an uncertainty of 0. The closing bracket is not
    // required.
    if (i > digitsBegin) {
        const auto [ptr, ec] = std::from_chars(inside.data() + digitsBegin, inside.data() + i, n);
        // The range holds digits only, so the one range error possible is overflow.
        if (ec == std::errc::result_out_of_range) n = DBL_MAX;
        if (negative) n = -n;
    }

    std::int64_t exponent = 0;
    std::size_t exponentAt = mantissa.size();
    for (std::size_t k = 0; k < mantissa.size(); ++k) {
        if (mantissa[k] != 'e' && mantissa[k] != 'E') continue;
        // An 'e' counts as the exponent only with digits after it. The loop stops at the first 'e'
        // either way, with exponent still 0 if it had none.
        if (ReadSaturatedInteger(mantissa.substr(k + 1), exponent) > 0) exponentAt = k;
        break;
    }
    std::int64_t decimals = 0;
    const std::size_t point = mantissa.find('.');
    if (point != std::string_view::npos && point < exponentAt) {
        for (std::size_t k = point + 1; k < exponentAt && IsDigit(mantissa[k]); ++k) ++decimals;
    }
    // "1.23e-2(4)" has n = 4, exponent -2 and 2 decimals, so the uncertainty is 4 * 10^-4 =
    // 0.0004. "12(3)" has no decimals and gives 3.
    result.su = ScaleByPowerOfTen(n, exponent - decimals);
    return result;
}

// ------------------------------------------------------------------------------- parsed block

const std::string& CifDataBlock::Item(std::string_view tag) const {
    // Static because a reference is returned; a local string would be gone by then.
    static const std::string kEmpty;
    // A renamed item is found under either name, with the older entry first, so callers need not
    // know which one the file used.
    for (const auto& [older, current] : kItemTwins) {
        if (tag != older && tag != current) continue;
        if (auto it = items.find(older); it != items.end()) return it->second;
        if (auto it = items.find(current); it != items.end()) return it->second;
        return kEmpty;
    }
    const auto it = items.find(tag);
    return it == items.end() ? kEmpty : it->second;
}

std::optional<CifDataBlock> ParseCifDataBlock(std::string blockText) {
    CifTokenizer tokens(std::move(blockText));
    CifDataBlock block;
    for (;;) {
        CifToken token = tokens.Next();
        // No heading means no block. Tokens before the heading are skipped by this loop.
        if (token.code == CifTokenCode::End) return std::nullopt;
        if (token.code == CifTokenCode::DataBlock) {
            block.name = std::move(token.value);
            break;
        }
    }
    // A syntax error does not fail the call: the block comes back with what was stored up to
    // there, and reachedEnd tells the two cases apart.
    BlockParser(block).Run(tokens);
    return block;
}

std::optional<CifDataBlock> ReadCifDataBlock(std::string_view contents, std::optional<std::string_view> blockName) {
    std::optional<CifBlockText> chosen = SelectCifBlock(contents, blockName);
    if (!chosen) return std::nullopt;
    return ParseCifDataBlock(std::move(chosen->text));
}

std::optional<CifDataBlock> ReadCifDataBlockFromFile(const std::string& path,
                                                     std::optional<std::string_view> blockName) {
    const std::optional<std::string> contents = ReadFileBytes(path);
    if (!contents) return std::nullopt;
    return ReadCifDataBlock(*contents, blockName);
}

std::int32_t DisplaceTypeIndex(std::string_view text) {
    // The position is the result, and translation depends on it: IsIsotropicType takes 1, 2, 3, 5
    // and 6 as isotropic. Reordering the words would change which sites accept a tensor. The match
    // is exact, and other words, or none, give -1.
    constexpr std::string_view kTypes[] = {"Uani", "Uiso", "Uovl", "Umpe", "Bani", "Biso", "Bovl"};
    for (std::size_t i = 0; i < std::size(kTypes); ++i)
        if (text == kTypes[i]) return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t BondTypeIndex(std::string_view text) {
    // BondLetter turns these positions into the model's letters: 1 to 4 give v, i, c and m, 0
    // leaves the letter unset, and -1 for an unknown word is treated like covalent.
    constexpr std::string_view kTypes[] = {"custom", "VDW", "ionic", "covalent", "metallic"};
    for (std::size_t i = 0; i < std::size(kTypes); ++i)
        if (text == kTypes[i]) return static_cast<std::int32_t>(i);
    return -1;
}

}  // namespace kerbos::cif
