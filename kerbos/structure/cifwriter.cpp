#include "kerbos/structure/cifwriter.h"

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>

#include "kerbos/core/cell.h"
#include "kerbos/core/librarymessage.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/core/textconv.h"
#include "kerbos/structure/cifreader.h"
#include "platform/file/atomicfile.h"

namespace kerbos::cif {
namespace {

// Makes the calling thread format in the "C" locale for the lifetime of the guard.
class CLocaleScope {
public:
    CLocaleScope() : m_c(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (m_c) m_previous = uselocale(m_c);
    }
    ~CLocaleScope() {
        if (!m_c) return;
        uselocale(m_previous);
        freelocale(m_c);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_c;
    locale_t m_previous = nullptr;
};

std::string G(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Enough digits to give back the same double.
std::string G17(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string D(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

std::string LD(long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    return text;
}

const char* BondTypeWord(char letter) {
    switch (letter) {
        case 'a':
        case 'x': return "custom";
        case 'c':
        case 'd': return "covalent";
        case 'i': return "ionic";
        case 'm': return "metallic";
        case 'v': return "VDW";
        default: return "?";
    }
}

constexpr const char* kIndent = "        ";

// CIF 1.1 allows lines of at most 2048 characters.
constexpr std::size_t kMaxLine = 2048;
// CIF 1.1 allows block codes of at most 75 characters.
constexpr std::size_t kMaxBlockCode = 75;
// A label or type longer than this goes into a text field, so that an atom row (indent, label,
// type and eight numbers of at most 14 characters) stays within kMaxLine.
constexpr std::size_t kMaxInRow = 900;
// The width of an item line up to its value: the padded name and one blank.
constexpr std::size_t kItemIndent = 41;

constexpr char kPrefix = '>';

bool IsLineBlank(char c) { return c == ' ' || c == '\t'; }

// The reader's block search (cifreader.cpp) takes a line for a block heading when the first
// "data_" in it opens the line or follows a space.
bool LooksLikeHeading(std::string_view line) {
    const std::size_t at = line.find("data_");
    return at != std::string_view::npos && (at == 0 || line[at - 1] == ' ');
}

// True when a text whose first "data_" sits where it does cannot make its line a heading, given
// that a delimiter or a prefix (no blank) stands before the text.
bool NoHeadingInside(std::string_view text) {
    const std::size_t at = text.find("data_");
    return at == std::string_view::npos || at == 0 || text[at - 1] != ' ';
}

bool StartsWithCaseless(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

bool CanBeBare(std::string_view v) {
    if (v.empty() || v == "." || v == "?") return false;
    if (v.find_first_of(" \t\n\r") != std::string_view::npos) return false;
    if (std::string_view("_#$'\"[];").find(v.front()) != std::string_view::npos) return false;
    for (std::string_view word : {"data_", "loop_", "save_", "global_", "stop_"})
        if (StartsWithCaseless(v, word)) return false;
    // The reader's tokenizer takes any bare word that begins with d, g or l and holds data_,
    // global_ or loop_ for that keyword.
    const char first = v.front();
    const auto holds = [&](std::string_view word) { return v.find(word) != std::string_view::npos; };
    if ((first == 'd' && holds("data_")) || (first == 'g' && holds("global_")) || (first == 'l' && holds("loop_")))
        return false;
    return true;
}

// edgesMatter: the reader trims blanks inside quotes, which is harmless for a symbol.
bool CanBeQuoted(std::string_view v, char quote, bool edgesMatter) {
    if (v.empty()) return true;
    if (v.find(quote) != std::string_view::npos || v.find_first_of("\n\r") != std::string_view::npos) return false;
    // The reader takes a quote after a backslash for one inside the text.
    if (v.back() == '\\') return false;
    if (edgesMatter && (IsLineBlank(v.front()) || IsLineBlank(v.back()))) return false;
    return NoHeadingInside(v);
}

std::vector<std::string_view> Lines(std::string_view v) {
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = v.find('\n');
        lines.push_back(v.substr(0, end));
        if (end == std::string_view::npos) return lines;
        v.remove_prefix(end + 1);
    }
}

// The reader trims every line and drops empty ones, and a line that begins with ';' ends a text
// field.
bool CanBePlainTextField(std::string_view v) {
    for (std::string_view line : Lines(v)) {
        if (line.empty() || IsLineBlank(line.front()) || IsLineBlank(line.back()) || line.front() == ';') return false;
        if (line.find('\r') != std::string_view::npos || LooksLikeHeading(line) || line.size() > kMaxLine) return false;
    }
    return true;
}

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A line of the text needs folding when the reader would trim its end, when it is too long, or
// when its first "data_" follows a blank.
bool NeedsFolding(std::string_view line) {
    return (!line.empty() && IsLineBlank(line.back())) || line.size() + 1 > kMaxLine || !NoHeadingInside(line);
}

void AppendPrefixedLine(std::vector<std::string>& out, std::string_view piece, bool folded) {
    std::string line(1, kPrefix);
    line += piece;
    if (folded) line += '\\';
    out.push_back(std::move(line));
}

// The lines of a text field in the text-prefix protocol, the delimiter lines included.
std::vector<std::string> PrefixedFieldLines(std::string_view v) {
    const std::vector<std::string_view> lines = Lines(v);
    bool fold = false;
    for (std::string_view line : lines) fold = fold || NeedsFolding(line);
    std::vector<std::string> out;
    out.push_back(std::string(1, ';') + kPrefix + (fold ? "\\\\" : "\\"));
    for (std::string_view line : lines) {
        if (!fold) {
            AppendPrefixedLine(out, line, false);
            continue;
        }
        std::string_view rest = line;
        for (;;) {
            // At most the room the prefix and the fold mark leave, not inside a UTF-8 sequence.
            std::size_t cut = rest.size();
            if (cut > kMaxLine - 2) {
                cut = kMaxLine - 2;
                while (cut > 1 && IsUtf8Continuation(rest[cut])) --cut;
            }
            // Before a "data_" that follows a blank: on the next line the prefix stands before it.
            const std::size_t at = rest.substr(0, cut).find("data_");
            if (at != std::string_view::npos && at > 0 && rest[at - 1] == ' ') cut = at;
            const std::string_view piece = rest.substr(0, cut);
            rest.remove_prefix(cut);
            if (!rest.empty()) {
                AppendPrefixedLine(out, piece, true);
                continue;
            }
            // The last piece may end neither in a blank (trimmed) nor in a backslash (a fold
            // mark): then it is folded onto an empty line.
            const bool protect = !piece.empty() && (IsLineBlank(piece.back()) || piece.back() == '\\');
            AppendPrefixedLine(out, piece, protect);
            if (protect) AppendPrefixedLine(out, {}, false);
            break;
        }
    }
    out.push_back(";");
    return out;
}

// One text as written: inline (with its delimiters) or the lines of a text field.
struct Written {
    std::string text;                     // inline form
    std::vector<std::string> fieldLines;  // a text field when not empty
    char delimiter = ' ';                 // of the inline form; ' ' bare
};

std::vector<std::string> FieldLines(std::string_view v) {
    if (!CanBePlainTextField(v)) return PrefixedFieldLines(v);
    std::vector<std::string> out{";"};
    for (std::string_view line : Lines(v)) out.emplace_back(line);
    out.emplace_back(";");
    return out;
}

Written InlineForm(std::string_view v, char delimiter) {
    Written w;
    w.delimiter = delimiter;
    if (delimiter == ' ') {
        w.text = v;
    } else {
        w.text = delimiter;
        w.text += v;
        w.text += delimiter;
    }
    return w;
}

// A text in its form; maxInline: the longest inline form allowed.
Written Form(std::string_view v, std::size_t maxInline) {
    if (v.size() + 2 <= maxInline) {
        switch (CifValueFormOf(v)) {
            case CifValueForm::Bare: return InlineForm(v, ' ');
            case CifValueForm::Apostrophes: return InlineForm(v, '\'');
            case CifValueForm::DoubleQuotes: return InlineForm(v, '"');
            case CifValueForm::TextField:
            case CifValueForm::PrefixedTextField: break;
        }
    }
    Written w;
    w.fieldLines = FieldLines(v);
    return w;
}

// A space-group symbol, whose blanks at either end mean nothing: written as it always was
// (quoted when it holds a blank), a text field only when quotes cannot hold it.
Written WriteSymbol(std::string_view v) {
    if (CanBeBare(v)) return InlineForm(v, ' ');
    if (CanBeQuoted(v, '\'', false)) return InlineForm(v, '\'');
    if (CanBeQuoted(v, '"', false)) return InlineForm(v, '"');
    Written w;
    const std::size_t first = v.find_first_not_of(" \t");
    const std::size_t last = v.find_last_not_of(" \t");
    w.fieldLines = FieldLines(first == std::string_view::npos ? std::string_view() : v.substr(first, last - first + 1));
    return w;
}

std::string ItemLines(const std::string& name, const Written& value) {
    std::string line = "_" + name;
    if (!value.fieldLines.empty()) {
        line += '\n';
        for (const std::string& l : value.fieldLines) line += l + '\n';
        return line;
    }
    if (name.size() < 38) line.append(39 - name.size(), ' ');
    line += ' ';
    // A bare value keeps a blank on both sides, where the quotes of a quoted one stand.
    if (value.delimiter == ' ') {
        line += ' ' + value.text + ' ';
    } else {
        line += value.text;
    }
    line += '\n';
    return line;
}

// One loop row: the values on one line after the indent, except that a text field takes lines
// of its own (it must begin a line) and the row goes on after it.
class Row {
public:
    Row& Add(const Written& value) {
        if (!value.fieldLines.empty()) {
            if (m_open) m_text += '\n';
            m_open = false;
            for (const std::string& line : value.fieldLines) m_text += line + '\n';
            return *this;
        }
        return Add(value.text);
    }
    Row& Add(const std::string& text) {
        m_text += m_open ? " " : kIndent;
        m_open = true;
        m_text += text;
        return *this;
    }
    std::string Finish() {
        if (m_open) m_text += '\n';
        return std::move(m_text);
    }

private:
    std::string m_text;
    bool m_open = false;
};

std::string TagLines(std::initializer_list<const char*> tags) {
    std::string lines = "\nloop_\n";
    for (const char* tag : tags) {
        lines += kIndent;
        lines += '_';
        lines += tag;
        lines += '\n';
    }
    return lines;
}

// Why a text cannot be written, or empty; what names it ("the title", "the label of site 2").
std::string TextProblem(std::string_view text, const std::string& what) {
    if (text.find('\r') != std::string_view::npos)
        return "there is a carriage return in " + what + ", which a CIF file can only read as a line end";
    // The reader takes bytes that are not UTF-8 for Latin-1 text.
    if (Utf16ToUtf8(Utf8ToUtf16(text)) != text) return "the bytes of " + what + " are not UTF-8 text";
    return std::string();
}

// "site 2 ('O1')", a long label cut short; the label is known to be UTF-8 without a carriage
// return when this is asked.
std::string SiteName(const SiteRecord& site, std::size_t index) {
    constexpr std::size_t kShown = 40;
    std::string label = site.label;
    if (label.size() > kShown) {
        std::size_t cut = kShown;
        while (cut > 0 && IsUtf8Continuation(label[cut])) --cut;
        label = label.substr(0, cut) + "...";
    }
    return "site " + std::to_string(index + 1) + " ('" + label + "')";
}

// The first problem of the input, or empty.
std::string InputProblem(const CifExportInput& input) {
    std::string problem = TextProblem(input.title, "the title");
    if (problem.empty()) problem = TextProblem(input.formula, "the formula");
    if (problem.empty()) problem = TextProblem(input.comments, "the comments");
    if (!problem.empty()) return problem;
    for (std::size_t i = 0; i < input.sites.size(); ++i) {
        const SiteRecord& site = input.sites[i];
        problem = TextProblem(site.label, "the label of site " + std::to_string(i + 1));
        if (problem.empty()) problem = TextProblem(site.type, "the type of " + SiteName(site, i));
        if (!problem.empty()) return problem;
        std::vector<std::pair<const char*, double>> numbers = {
            {"x", site.x}, {"y", site.y}, {"z", site.z}, {"occupancy", site.occupancy}, {"Uiso", site.uiso}};
        if (!site.isotropic) {
            static constexpr const char* kU[6] = {"U11", "U22", "U33", "U12", "U13", "U23"};
            for (int k = 0; k < 6; ++k) numbers.emplace_back(kU[k], site.uaniso[k]);
        }
        if (site.customBits != 0) {
            numbers.emplace_back("bond radius", site.bondRadius);
            numbers.emplace_back("display radius", site.displayRadius);
        }
        for (const auto& [name, value] : numbers) {
            if (!std::isfinite(value))
                return std::string("the ") + name + " of " + SiteName(site, i) + " is not a finite number";
        }
    }
    return std::string();
}

// Every LF as CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

CifExportInput CifExportInputFrom(const CCrystal& crystal) {
    CifExportInput input;
    input.title = crystal.GetTitle();
    input.formula = crystal.GetFormula();
    input.comments = crystal.GetComments();
    input.hallSymbol = crystal.GetSymmetry().GetHallSymbol();
    input.z = crystal.GetZ();
    crystal.GetCell(input.cell, 0);
    input.sites = crystal.GetSiteRecords();
    return input;
}

std::string CifBlockName(std::string_view title) {
    std::string name;
    for (char c : title) {
        if (name.size() < kMaxBlockCode && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) name += c;
    }
    return name.empty() ? std::string("1") : name;
}

CifValueForm CifValueFormOf(std::string_view value) {
    if (value.empty()) return CifValueForm::Apostrophes;
    if (CanBeBare(value)) return CifValueForm::Bare;
    if (CanBeQuoted(value, '\'', true)) return CifValueForm::Apostrophes;
    if (CanBeQuoted(value, '"', true)) return CifValueForm::DoubleQuotes;
    return CanBePlainTextField(value) ? CifValueForm::TextField : CifValueForm::PrefixedTextField;
}

std::optional<std::string> CifFileText(const CifExportInput& input, std::string* problem) {
    const CLocaleScope cLocale;
    if (std::string why = InputProblem(input); !why.empty()) {
        if (problem) *problem = std::move(why);
        return std::nullopt;
    }
    CCell cell;
    if (!cell.SetCell(input.cell, 0)) {
        if (problem) *problem = "the cell is no cell (a length that is not positive, or angles that span no volume)";
        return std::nullopt;
    }

    // The items, ordered by name in ascending code-unit order, each with its lines.
    std::map<std::string, std::string> items;
    const auto item = [&](const std::string& name, const Written& value) { items[name] = ItemLines(name, value); };
    const auto text = [&](const std::string& name, const std::string& value) {
        item(name, Form(value, kMaxLine - kItemIndent));
    };
    std::vector<std::string> symmetryRows;
    items["audit_creation_method"] = ItemLines("audit_creation_method", InlineForm("'Quarzel 2'", ' '));
    if (!input.formula.empty()) text("chemical_formula_sum", input.formula);
    if (!input.hallSymbol.empty()) {
        item("symmetry_space_group_name_Hall", WriteSymbol(input.hallSymbol));
        CSymmetry symmetry;
        if (!symmetry.SetHallSymbol(input.hallSymbol.c_str())) {
            if (problem) *problem = "the Hall symbol '" + input.hallSymbol + "' names no space group";
            return std::nullopt;
        }
        const std::string hm = symmetry.GetHMSymbol(1);
        if (!hm.empty()) item("symmetry_space_group_name_H-M", WriteSymbol(hm));
        symmetryRows = symmetry.GetAllEquivalentPositionStrings();
    }
    double degrees[6];
    cell.GetCell(degrees, 1);
    static constexpr const char* kCellItems[6] = {"cell_length_a",    "cell_length_b",   "cell_length_c",
                                                  "cell_angle_alpha", "cell_angle_beta", "cell_angle_gamma"};
    // Six digits can round a cell at the edge of the possible (angles that nearly span no volume)
    // into one the reader refuses; such a cell is written in full.
    std::string cellTexts[6];
    double rounded[6];
    for (int i = 0; i < 6; ++i) {
        cellTexts[i] = G(degrees[i]);
        rounded[i] = ReadDecimalReal(cellTexts[i]);
    }
    if (CCell check; !check.SetCellDegrees(rounded[0], rounded[1], rounded[2], rounded[3], rounded[4], rounded[5])) {
        for (int i = 0; i < 6; ++i) cellTexts[i] = G17(degrees[i]);
    }
    for (int i = 0; i < 6; ++i) item(kCellItems[i], InlineForm(cellTexts[i], ' '));
    item("cell_volume", InlineForm(G(cell.CellVolume()), ' '));
    if (input.z != 0) item("cell_formula_units_Z", InlineForm(LD(input.z), ' '));
    // The reader names an untitled crystal after its block ("1"); an empty item keeps it empty.
    text("kerbos_title", input.title);
    if (!input.comments.empty()) text("kerbos_comments", input.comments);

    std::vector<std::string> atomRows;
    std::vector<std::string> anisoRows;
    std::vector<std::string> displayRows;
    for (const SiteRecord& site : input.sites) {
        const Written label = Form(site.label, kMaxInRow);
        Row atom;
        atom.Add(label).Add(Form(site.type, kMaxInRow));
        for (double v : {site.x, site.y, site.z, site.uiso}) atom.Add(G(v));
        atom.Add(site.isotropic ? "Uiso" : "Uani").Add(G(site.occupancy));
        atomRows.push_back(atom.Finish());
        if (!site.isotropic) {
            Row row;
            row.Add(label);
            for (double u : site.uaniso) row.Add(G(u));
            anisoRows.push_back(row.Finish());
        }
        if (site.customBits != 0) {
            const std::uint32_t colour = site.displayColour;
            // The label stands between apostrophes here, as it always has, wherever they hold it.
            Row row;
            row.Add(site.label.size() <= kMaxInRow && CanBeQuoted(site.label, '\'', true) ? InlineForm(site.label, '\'')
                                                                                          : label);
            row.Add(BondTypeWord(site.bondType)).Add(G(site.bondRadius)).Add(G(site.displayRadius));
            // Blue takes every bit above green, so that the reader (red | green << 8 | blue << 16)
            // gives back also a colour beyond 24 bits, such as the reader's own "no colour".
            row.Add(D(static_cast<int>(colour & 0xFF)))
                .Add(D(static_cast<int>((colour >> 8) & 0xFF)))
                .Add(D(static_cast<int>(colour >> 16)));
            displayRows.push_back(row.Finish());
        }
    }

    std::string out = "#### CIF created by Quarzel 2 ####\n\ndata_" + CifBlockName(input.title) + "\n\n";
    for (const auto& [name, lines] : items) out += lines;
    if (!symmetryRows.empty()) {
        out += TagLines({"symmetry_equiv_pos_as_xyz"});
        for (const std::string& row : symmetryRows) out += kIndent + ('\'' + row + '\'') + '\n';
    }
    if (!atomRows.empty()) {
        out += TagLines({"atom_site_label", "atom_site_type_symbol", "atom_site_fract_x", "atom_site_fract_y",
                         "atom_site_fract_z", "atom_site_U_iso_or_equiv", "atom_site_thermal_displace_type",
                         "atom_site_occupancy"});
        for (const std::string& row : atomRows) out += row;
    }
    if (!anisoRows.empty()) {
        out += TagLines({"atom_site_aniso_label", "atom_site_aniso_U_11", "atom_site_aniso_U_22",
                         "atom_site_aniso_U_33", "atom_site_aniso_U_12", "atom_site_aniso_U_13",
                         "atom_site_aniso_U_23"});
        for (const std::string& row : anisoRows) out += row;
    }
    if (!displayRows.empty()) {
        out += TagLines({"kerbos_atom_site_label", "kerbos_atom_bond_type", "kerbos_atom_bond_radius",
                         "kerbos_atom_display_radius", "kerbos_atom_display_colour_red",
                         "kerbos_atom_display_colour_green", "kerbos_atom_display_colour_blue"});
        for (const std::string& row : displayRows) out += row;
    }
    out += "\n_eof\n\n#### End of Crystallographic Information File ####\n";
    return WithCrLf(out);
}

int WriteCif(const std::string& path, const CifExportInput& input) {
    std::string problem;
    const std::optional<std::string> text = CifFileText(input, &problem);
    if (!text) {
        ::kerbos::LibraryMessage("Kerbos", "Cannot write " + path + ": " + problem + ".",
                                 platform::NotifyIcon::Warning);
        return 0;
    }
    // Through a temporary file beside the target: a write that fails leaves the old file whole.
    platform::file::AtomicFile file;
    if (!file.Open(path)) {
        ::kerbos::LibraryMessage("Kerbos", "Failed to Open File:\n" + path, platform::NotifyIcon::Warning);
        return 0;
    }
    if (file.Write(*text) && file.Commit()) return 1;
    ::kerbos::LibraryMessage("Kerbos", file.Error(), platform::NotifyIcon::Warning);
    return 0;
}

int ExportCif(const std::string& path, const CCrystal& crystal) { return WriteCif(path, CifExportInputFrom(crystal)); }

}  // namespace kerbos::cif
