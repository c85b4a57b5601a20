#include "kerbos/structure/cifwriter.h"

#include <clocale>
#include <cstdio>
#include <locale.h>
#include <initializer_list>
#include <map>
#include <string>

#include "kerbos/core/cell.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/core/librarymessage.h"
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

// Writes pieces of text with every LF as CR LF and remembers the first failure.
class CifFile {
public:
    explicit CifFile(platform::file::AtomicFile& file) : m_file(file) {}

    bool Write(std::string_view text) {
        if (!m_ok) return false;
        m_buffer.clear();
        for (char c : text) {
            if (c == '\n') m_buffer += '\r';
            m_buffer += c;
        }
        m_ok = m_file.Write(m_buffer);
        return m_ok;
    }

    // Puts the file in place; true when every write and the commit succeeded. After a failure
    // the file at the path is the one that was there before.
    bool Close() { return m_ok && m_file.Commit(); }

private:
    platform::file::AtomicFile& m_file;
    std::string m_buffer;
    bool m_ok = true;
};

std::string ItemLine(const std::string& name, const std::string& value) {
    std::string line = "_" + name;
    if (name.size() < 38) line.append(39 - name.size(), ' ');
    const char delimiter = CifValueDelimiter(value);
    line += ' ';
    line += delimiter;
    line += value;
    line += delimiter;
    line += '\n';
    return line;
}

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
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) name += c;
    }
    return name.empty() ? std::string("1") : name;
}

char CifValueDelimiter(std::string_view value) {
    if (!value.empty() && (value.front() == '\'' || value.front() == '"')) return ' ';
    if (value.find(' ') == std::string_view::npos) return ' ';
    return value.find('\'') != std::string_view::npos ? '"' : '\'';
}

int WriteCif(const std::string& path, const CifExportInput& input) {
    const CLocaleScope cLocale;

    // The items, ordered by name in ascending code-unit order, and the rows of the loops.
    std::map<std::string, std::string> items;
    std::vector<std::string> symmetryRows;
    items["audit_creation_method"] = "'Quarzel 2'";
    if (!input.formula.empty()) items["chemical_formula_sum"] = input.formula;
    if (!input.hallSymbol.empty()) {
        items["symmetry_space_group_name_Hall"] = input.hallSymbol;
        CSymmetry symmetry;
        symmetry.SetHallSymbol(input.hallSymbol.c_str());
        const std::string hm = symmetry.GetHMSymbol(1);
        if (!hm.empty()) items["symmetry_space_group_name_H-M"] = hm;
        symmetryRows = symmetry.GetAllEquivalentPositionStrings();
    }
    CCell cell;
    cell.SetCell(input.cell, 0);
    double degrees[6];
    cell.GetCell(degrees, 1);
    static constexpr const char* kCellItems[6] = {"cell_length_a",    "cell_length_b",   "cell_length_c",
                                                  "cell_angle_alpha", "cell_angle_beta", "cell_angle_gamma"};
    for (int i = 0; i < 6; ++i) items[kCellItems[i]] = G(degrees[i]);
    items["cell_volume"] = G(cell.CellVolume());
    if (input.z > 0) items["cell_formula_units_Z"] = LD(input.z);
    if (!input.title.empty()) items["kerbos_title"] = input.title;
    if (!input.comments.empty()) items["kerbos_comments"] = input.comments;

    std::vector<std::string> atomRows;
    std::vector<std::string> anisoRows;
    std::vector<std::string> displayRows;
    for (const SiteRecord& site : input.sites) {
        atomRows.push_back(kIndent + site.label + ' ' + site.type + ' ' + G(site.x) + ' ' + G(site.y) + ' ' +
                           G(site.z) + ' ' + G(site.uiso) + ' ' + (site.isotropic ? "Uiso" : "Uani") + ' ' +
                           G(site.occupancy) + '\n');
        if (!site.isotropic) {
            std::string row = kIndent + site.label;
            for (double u : site.uaniso) row += ' ' + G(u);
            anisoRows.push_back(row + '\n');
        }
        if (site.customBits != 0) {
            const std::uint32_t colour = site.displayColour;
            displayRows.push_back(kIndent + ('\'' + site.label + '\'') + ' ' + BondTypeWord(site.bondType) + ' ' +
                                  G(site.bondRadius) + ' ' + G(site.displayRadius) + ' ' +
                                  D(static_cast<int>(colour & 0xFF)) + ' ' + D(static_cast<int>((colour >> 8) & 0xFF)) +
                                  ' ' + D(static_cast<int>((colour >> 16) & 0xFF)) + '\n');
        }
    }

    platform::file::AtomicFile target;
    if (!target.Open(path)) {
        ::kerbos::LibraryMessage("Kerbos", "Failed to Open File:\n" + path, platform::NotifyIcon::Warning);
        return 0;
    }
    CifFile file(target);
    auto writeAll = [&]() {
        if (!file.Write("#### CIF created by Quarzel 2 ####\n\ndata_" + CifBlockName(input.title) + "\n\n")) return;
        for (const auto& [name, value] : items) {
            if (!file.Write(ItemLine(name, value))) return;
        }
        if (!symmetryRows.empty()) {
            if (!file.Write(TagLines({"symmetry_equiv_pos_as_xyz"}))) return;
            for (const std::string& row : symmetryRows) {
                if (!file.Write(kIndent + ('\'' + row + '\'') + '\n')) return;
            }
        }
        if (!atomRows.empty()) {
            if (!file.Write(TagLines({"atom_site_label", "atom_site_type_symbol", "atom_site_fract_x",
                                      "atom_site_fract_y", "atom_site_fract_z", "atom_site_U_iso_or_equiv",
                                      "atom_site_thermal_displace_type", "atom_site_occupancy"})))
                return;
            for (const std::string& row : atomRows) {
                if (!file.Write(row)) return;
            }
        }
        if (!anisoRows.empty()) {
            if (!file.Write(TagLines({"atom_site_aniso_label", "atom_site_aniso_U_11", "atom_site_aniso_U_22",
                                      "atom_site_aniso_U_33", "atom_site_aniso_U_12", "atom_site_aniso_U_13",
                                      "atom_site_aniso_U_23"})))
                return;
            for (const std::string& row : anisoRows) {
                if (!file.Write(row)) return;
            }
        }
        if (!displayRows.empty()) {
            if (!file.Write(TagLines({"kerbos_atom_site_label", "kerbos_atom_bond_type", "kerbos_atom_bond_radius",
                                      "kerbos_atom_display_radius", "kerbos_atom_display_colour_red",
                                      "kerbos_atom_display_colour_green", "kerbos_atom_display_colour_blue"})))
                return;
            for (const std::string& row : displayRows) {
                if (!file.Write(row)) return;
            }
        }
        file.Write("\n_eof\n\n#### End of Crystallographic Information File ####\n");
    };
    writeAll();
    if (file.Close()) return 1;
    ::kerbos::LibraryMessage("Kerbos", target.Error(), platform::NotifyIcon::Warning);
    return 0;
}

int ExportCif(const std::string& path, const CCrystal& crystal) { return WriteCif(path, CifExportInputFrom(crystal)); }

}  // namespace kerbos::cif
