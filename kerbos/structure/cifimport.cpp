#include "kerbos/structure/cifimport.h"

#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <utility>

#include "kerbos/core/cell.h"
#include "kerbos/core/librarymessage.h"
#include "kerbos/core/sgengine.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/core/textconv.h"
#include "kerbos/structure/cifwriter.h"

namespace kerbos::cif {
namespace {

// The letters of a type text ("Ca2+" -> "Ca", "13C" -> "C") followed by the smallest number n >= 1
// that no label in used has yet; empty when the type has no letters.
// Uiso, Uovl, Umpe, Biso and Bovl describe isotropic sites; Uani, Bani and no word do not.
bool IsIsotropicType(int displaceType) {
    switch (displaceType) {
        case 1:
        case 2:
        case 3:
        case 5:
        case 6: return true;
        default: return false;
    }
}

std::string LabelFromType(const std::string& type, const std::set<std::string>& used) {
    std::size_t i = 0;
    while (i < type.size() && type[i] >= '0' && type[i] <= '9') ++i;
    std::string letters;
    while (i < type.size() && ((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) {
        letters += type[i++];
    }
    if (letters.empty()) return {};
    for (int n = 1;; ++n) {
        std::string label = letters + std::to_string(n);
        if (used.count(label) == 0) return label;
    }
}

// 1 / (8 pi^2): B = 8 pi^2 U.
constexpr double kUFromB = 0.125 / (std::numbers::pi * std::numbers::pi);

// Relative agreement that makes a cell rhombohedral in a file's own precision.
constexpr double kCellTolerance = 1e-4;

// The space-group numbers whose R-centred groups can be given on rhombohedral axes.
constexpr int kRhombohedralGroups[] = {146, 148, 155, 160, 161, 166, 167};

bool IsAbsent(const std::string& value) { return value.empty() || value == "?" || value == "."; }

// File bytes as text: UTF-8 when they are valid UTF-8, else one character per byte.
std::u16string FileText(const std::string& bytes) {
    std::u16string text = Utf8ToUtf16(bytes);
    if (Utf16ToUtf8(text) == bytes) return text;
    text.clear();
    for (unsigned char c : bytes) text.push_back(static_cast<char16_t>(c));
    return text;
}

std::string NarrowFileText(const std::string& bytes) { return Utf16ToUtf8(FileText(bytes)); }

double ItemNumber(const CifDataBlock& block, std::string_view tag) {
    const std::string& text = block.Item(tag);
    return text.empty() ? 0.0 : ParseValueWithSu(text).value;
}

bool Close(double p, double q) { return std::fabs(p - q) <= kCellTolerance * std::fmax(std::fabs(p), std::fabs(q)); }

// The symbol with ":R" appended when it names an R group without a setting and the file's cell
// (lengths in Angstrom, angles in degrees) is rhombohedral.
std::string WithRhombohedralAxes(const std::string& symbol, const double cell[6]) {
    if (symbol.find(':') != std::string::npos) return symbol;
    CSymmetry hexagonal;
    if (!hexagonal.SetHMSymbol(symbol.c_str())) return symbol;
    const int number = hexagonal.GetHMNumber();
    bool rGroup = false;
    for (int n : kRhombohedralGroups) rGroup = rGroup || n == number;
    if (!rGroup) return symbol;
    const bool rhombohedral = Close(cell[0], cell[1]) && Close(cell[0], cell[2]) && Close(cell[3], cell[4]) &&
                              Close(cell[3], cell[5]) && !Close(cell[3], 90.0);
    if (!rhombohedral) return symbol;
    const std::string candidate = symbol + ":R";
    CSymmetry axes;
    if (axes.SetHMSymbol(candidate.c_str()) && axes.GetHMNumber() == number) return candidate;
    return symbol;
}

// The group of the symmetry-operation loop: its Hall symbol, or nothing when the operations do
// not close into a crystallographic group, with *problem telling why. A text that is no coordinate
// triplet is dropped with the engine's own warning ("Invalid generator string."), as it always
// was; an operation that is one but cannot join the others (a threefold with a fourfold axis, a
// screw translation of 1/4 next to one of 1/3) makes the loop unusable, since keeping the rest
// would give a smaller group than the file describes.
std::optional<std::string> LoopGroup(const std::vector<SymmetryRow>& rows, std::string* problem) {
    CSymmetry symmetry;
    symmetry.DeleteAllGenerators();
    for (const SymmetryRow& row : rows) {
        T_RTMx op;
        const bool parsed = ParseXyzOperator(row.operation.c_str(), op, STBF) == 0;
        ClearSgError();
        if (!parsed) {
            symmetry.AddGenerator(row.operation.c_str(), 0);
            continue;
        }
        if (!symmetry.AddGenerator(op, 0)) {
            *problem = "'" + row.operation + "' does not fit with the operations before it";
            return std::nullopt;
        }
    }
    if (!symmetry.CompleteSymmetry()) {
        *problem = "the space group they describe cannot be identified";
        return std::nullopt;
    }
    return symmetry.GetHallSymbol();
}

// The group the Hermann-Mauguin item names (on rhombohedral axes where the cell is), or nothing.
std::optional<std::string> HMGroup(const std::string& hm, const double cell[6]) {
    CSymmetry symmetry;
    if (!symmetry.SetSpaceGroup(WithRhombohedralAxes(hm, cell).c_str())) return std::nullopt;
    return symmetry.GetHallSymbol();
}

std::string HallSymbolOf(const CifDataBlock& block, const double cell[6]) {
    std::string hall = block.Item("symmetry_space_group_name_Hall");
    if (!IsAbsent(hall)) {
        CSymmetry probe;
        if (!probe.SetHallSymbol(hall.c_str())) hall.clear();
    }
    if (IsAbsent(hall)) {
        const std::string& hm = block.Item("symmetry_space_group_name_H-M");
        if (!block.symmetryRows.empty()) {
            std::string problem;
            if (std::optional<std::string> fromLoop = LoopGroup(block.symmetryRows, &problem)) {
                hall = std::move(*fromLoop);
            } else {
                // Never a smaller group in silence: say so, then fall back as for a file without
                // a loop.
                const std::optional<std::string> fromHM = IsAbsent(hm) ? std::nullopt : HMGroup(hm, cell);
                const std::string instead = fromHM ? "The space group is taken from _symmetry_space_group_name_H-M '" +
                                                         hm + "' instead."
                                                   : std::string("The structure is read in P 1 instead.");
                ::kerbos::LibraryMessage("Kerbos",
                                         "The symmetry operations of the CIF do not form a crystallographic group: " +
                                             problem + ". " + instead,
                                         platform::NotifyIcon::Warning);
                hall = fromHM.value_or(std::string());
            }
        } else if (!hm.empty()) {
            CSymmetry symmetry;
            symmetry.SetSpaceGroup(WithRhombohedralAxes(hm, cell).c_str());
            hall = symmetry.GetHallSymbol();
        }
    }
    if (IsAbsent(hall)) hall = "P 1";
    return hall;
}

std::u16string CommentsOf(const CifDataBlock& block) {
    const std::string& own = block.Item("kerbos_comments");
    if (!own.empty()) return FileText(own);
    static constexpr const char* kItems[] = {"publ_contact_author_name", "publ_contact_author_email",
                                             "chemical_name_common",     "chemical_name_structure_type",
                                             "chemical_name_mineral",    "chemical_compound_source"};
    std::string comments;
    for (const char* tag : kItems) {
        const std::string& value = block.Item(tag);
        if (value.empty() || value == "?") continue;
        comments += tag;
        comments += ": ";
        comments += value;
        if (std::string_view(tag) != "chemical_compound_source") comments += '\n';
    }
    return FileText(comments);
}

char BondLetter(std::int32_t index) {
    switch (index) {
        case 1: return 'v';
        case 2: return 'i';
        case 3:
        case -1: return 'c';
        case 4: return 'm';
        default: return 0;  // "custom": the letter stays unset
    }
}

}  // namespace

// SetSpaceGroup tries Hermann-Mauguin labels first, and some Hall symbols are labels of another
// setting ("P 2" is P 1 2 1 as a label, P 1 1 2 as a Hall symbol); a zero change of basis makes
// the text no label while the Hall reading stays the same.
std::string HallGroupText(const std::string& hall) {
    CSymmetry asHall;
    if (!asHall.SetHallSymbol(hall.c_str())) return hall;
    CSymmetry asAny;
    asAny.SetSpaceGroup(hall.c_str());
    if (asAny.GetHallSymbol() == asHall.GetHallSymbol()) return hall;
    if (hall.find('(') == std::string::npos) {
        const std::string candidate = hall + " (0 0 0)";
        CSymmetry check;
        if (check.SetSpaceGroup(candidate.c_str()) && check.GetHallSymbol() == asHall.GetHallSymbol()) return candidate;
    }
    return hall;
}

CifImportResult TranslateCifDataBlock(const CifDataBlock& block) {
    CifImportResult result;

    result.title = FileText(block.name);
    result.formula = FileText(block.Item("chemical_formula_sum"));
    result.z = ReadDecimalInteger(block.Item("cell_formula_units_Z"));
    // The writer gives an empty title as an empty item ('') rather than as the block name "1".
    if (const auto title = block.items.find("kerbos_title"); title != block.items.end())
        result.title = FileText(title->second);

    result.comments = CommentsOf(block);

    static constexpr const char* kCellItems[6] = {"cell_length_a",    "cell_length_b",   "cell_length_c",
                                                  "cell_angle_alpha", "cell_angle_beta", "cell_angle_gamma"};
    double fileCell[6];
    for (int i = 0; i < 6; ++i) fileCell[i] = ItemNumber(block, kCellItems[i]);

    const std::string hall = HallSymbolOf(block, fileCell);
    result.hallSymbol = FileText(hall);

    CCell cell;
    cell.SetCellMaskFromSymmetry(HallGroupText(hall).c_str());
    cell.SetCellDegrees(fileCell[0], fileCell[1], fileCell[2], fileCell[3], fileCell[4], fileCell[5]);
    result.cell.assign(6, 0.0);
    cell.GetCell(result.cell.data(), 0);

    // Some database exports leave out _atom_site_label altogether; such a file would import no
    // atom at all. When no row has a label, each row gets one made from its type the way the
    // model labels an atom added without one (letters of the type, smallest free number).
    std::set<std::string> fileLabels;
    for (const AtomSiteRow& row : block.atomSites) {
        if (!row.label.empty()) fileLabels.insert(NarrowFileText(row.label));
    }
    const bool labelsFromTypes = fileLabels.empty();
    std::map<std::string, SiteRecord> records;
    std::map<std::string, bool> declaredIsotropic;
    for (const AtomSiteRow& row : block.atomSites) {
        std::string label;
        if (!row.label.empty()) {
            label = NarrowFileText(row.label);
        } else if (!labelsFromTypes) {
            continue;
        } else {
            label = LabelFromType(NarrowFileText(row.typeSymbol), fileLabels);
            if (label.empty()) continue;
            fileLabels.insert(label);
        }
        if (records.count(label) != 0) continue;
        SiteRecord record;
        record.customBits = 0;
        record.label = label;
        record.type = NarrowFileText(row.typeSymbol);
        record.x = row.x.value;
        record.y = row.y.value;
        record.z = row.z.value;
        record.occupancy = row.occupancy.value;
        record.uiso = row.u.value;
        // Every site starts isotropic with its U; an anisotropic row below gives it a tensor. A
        // site typed Uani or Bani (or not typed) that no row describes keeps its isotropic U,
        // instead of a "tensor" made of the unit multiplier in all six entries.
        record.isotropic = 1;
        declaredIsotropic[label] = IsIsotropicType(row.displaceType);
        records.emplace(std::move(label), std::move(record));
    }

    for (const AnisoRow& row : block.anisoRows) {
        const std::string label = NarrowFileText(row.label);
        auto it = records.find(label);
        if (it == records.end() || declaredIsotropic[label]) continue;
        // U_ij as given; B_ij (B = 8 pi^2 U) converted, whatever word the atom row used.
        const double m = row.fromB ? kUFromB : 1.0;
        const ValueWithSu* values[6] = {&row.u11, &row.u22, &row.u33, &row.u12, &row.u13, &row.u23};
        SiteRecord& record = it->second;
        record.isotropic = 0;
        for (int i = 0; i < 6; ++i) record.uaniso[i] = m * values[i]->value;
    }

    for (const DisplayRow& row : block.displayRows) {
        auto it = records.find(NarrowFileText(row.label));
        if (it == records.end()) continue;
        SiteRecord& record = it->second;
        record.customBits = SiteCustomColour | SiteRecordBondRadius | SiteCustomDisplayRadius;
        record.displayColour = row.colour;
        record.displayRadius = row.displayRadius;
        record.bondRadius = row.bondRadius;
        if (const char letter = BondLetter(row.bondType)) record.bondType = letter;
    }

    result.sites.reserve(records.size());
    for (auto& entry : records) result.sites.push_back(std::move(entry.second));
    return result;
}

void LoadImportResult(const CifImportResult& result, CCrystal& crystal) {
    crystal.SupressMaintainence(1);
    crystal.Empty();
    crystal.SetTitleW(result.title.c_str());
    crystal.SetFormulaW(result.formula.c_str());
    crystal.SetCommentsW(result.comments.c_str());
    crystal.SetSpaceGroup(HallGroupText(Utf16ToUtf8(result.hallSymbol)).c_str());
    crystal.SetZ(result.z);
    if (result.cell.size() == 6) crystal.SetCell(result.cell.data(), 0);

    for (const SiteRecord& record : result.sites) {
        const char* label = record.label.c_str();
        crystal.AddAtomA(label, record.type.c_str(), record.x, record.y, record.z);
        crystal.SetUtype(label, record.isotropic ? QzUTypeUiso : QzUTypeUaniso, 0);
        crystal.SetUaniso(label, record.uaniso, 0);
        crystal.SetUiso(label, record.uiso, 0);
        if (record.occupancy >= 0.0 && record.occupancy < 1.0) crystal.SetOccupancy(label, record.occupancy, 0);
        if (record.customBits & SiteCustomColour) crystal.SetDisplayColour(label, record.displayColour, 0);
        if (record.customBits & SiteCustomDisplayRadius) crystal.SetDisplayRadius(label, record.displayRadius, 0);
        if (record.bondType != 0) crystal.SetBondType(label, record.bondType, 0);
        if (record.customBits & SiteRecordBondRadius) crystal.SetBondRadius(label, record.bondRadius, 0);
    }
    crystal.SupressMaintainence(0);
}

std::optional<CifImportResult> ReadCifImportResult(const std::string& path, std::optional<std::string_view> blockName) {
    std::optional<CifDataBlock> block = ReadCifDataBlockFromFile(path, blockName);
    if (!block) return std::nullopt;
    return TranslateCifDataBlock(*block);
}

int ImportCif(const std::string& path, CCrystal& crystal, std::optional<std::string_view> blockName) {
    const std::optional<CifImportResult> result = ReadCifImportResult(path, blockName);
    if (!result) return 0;
    LoadImportResult(*result, crystal);
    return 1;
}

}  // namespace kerbos::cif
