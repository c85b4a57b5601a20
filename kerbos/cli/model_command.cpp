// kerbos model: the structure model of a CIF file's crystal (atoms in Angstrom on orthogonal
// axes, the bonds found with a tolerance, the atoms and bonds repeated over a block of cells),
// printed as a summary or as JSON, or written as a VRML or binary glTF scene.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kerbos/cli/commandline.h"
#include "kerbos/cli/commands.h"
#include "kerbos/model/gltfexport.h"
#include "kerbos/model/modelview.h"
#include "kerbos/model/structuremodel.h"
#include "kerbos/structure/cifimport.h"
#include "kerbos/structure/cifreader.h"
#include "kerbos/structure/crystal.h"
#include "platform/file/atomicfile.h"

namespace kerbos::cli {
namespace {

constexpr const char* kUsageLines =
    "usage: kerbos model FILE [--block NAME] [--tolerance T] [--replication A1 A2 B1 B2 C1 C2] [--json]\n"
    "                    [--vrml OUT.wrl [--interactive]] [--gltf OUT.glb [--ellipsoids]]\n";
constexpr const char* kDescription =
    "Builds the structure model of the crystal in the CIF file FILE: the atoms of one unit cell,\n"
    "the bonds between atoms closer than the sum of their bonding radii times T (default 1.05),\n"
    "and the atoms and bonds repeated over the cells A1..A2, B1..B2, C1..C2 (default: the stored\n"
    "drawing settings, at first 0 1 0 1 0 1). Prints counts and the shortest bond of each pair\n"
    "of elements, or with --json every atom and bond; --vrml and --gltf write the scene.";
const std::string kUsage = std::string(kUsageLines) + kDescription + "\n";

// Bounds that keep the bond search and the replication finite: the bond dialog's range reaches
// 1.57; a block of cells is at most kMaxCells cells and reaches at most kMaxCellIndex.
constexpr double kMaxTolerance = 3.0;
constexpr double kMaxCellIndex = 100.0;
constexpr double kMaxCells = 1000.0;

std::optional<double> Number(const std::string& text) {
    double value = 0.0;
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string G(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string Hex(colour c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.Red(), c.Green(), c.Blue());
    return text;
}

nlohmann::json Point(const vector3D& p) { return nlohmann::json::array({p.x, p.y, p.z}); }

nlohmann::json AtomsJson(const std::vector<modelAtom>& atoms) {
    nlohmann::json list = nlohmann::json::array();
    for (const modelAtom& atom : atoms)
        list.push_back({{"label", atom.label},
                        {"x", atom.position.x},
                        {"y", atom.position.y},
                        {"z", atom.position.z},
                        {"colour", Hex(atom.atomColour)},
                        {"display_radius", atom.displayRadius},
                        {"bonding_radius", atom.bondingRadius}});
    return list;
}

nlohmann::json BondsJson(const std::vector<modelBond>& bonds) {
    nlohmann::json list = nlohmann::json::array();
    for (const modelBond& bond : bonds)
        list.push_back({{"from", bond.startAtom.label},
                        {"to", bond.endAtom.label},
                        {"length", bond.GetLength()},
                        {"start", Point(bond.startPoint)},
                        {"end", Point(bond.endPoint)}});
    return list;
}

void PrintSummary(const CCrystal& crystal, const CStructureModel& model, const CModelView& view, std::ostream& out) {
    out << "atoms: " << model.GetAtoms().size() << '\n'
        << "bonds: " << model.GetBonds().size() << '\n'
        << "bond tolerance: " << G(model.GetBondTolerance()) << '\n';
    double r[6];
    view.GetReplication().GetReplication(r);
    out << "replication:";
    for (double value : r) out << ' ' << G(value);
    out << '\n' << "view atoms: " << view.GetAtoms().size() << '\n' << "view bonds: " << view.GetBonds().size() << '\n';
    // The shortest bond of each pair of element types, the pair in alphabetical order.
    std::map<std::pair<std::string, std::string>, const modelBond*> shortest;
    for (const modelBond& bond : model.GetBonds()) {
        std::string first = crystal.GetAtomType(bond.startAtom.label.c_str());
        std::string second = crystal.GetAtomType(bond.endAtom.label.c_str());
        if (second < first) std::swap(first, second);
        const modelBond*& best = shortest[{first, second}];
        if (!best || bond.GetLength() < best->GetLength()) best = &bond;
    }
    if (!shortest.empty()) out << "shortest bonds:\n";
    for (const auto& [pair, bond] : shortest) {
        char length[32];
        std::snprintf(length, sizeof length, "%.4f", bond->GetLength());
        out << "  " << pair.first << '-' << pair.second << ' ' << length << " (" << bond->label << ")\n";
    }
}

struct Request {
    std::string file;
    std::optional<std::string> block;
    std::optional<double> tolerance;
    std::optional<std::vector<double>> replication;
    bool json = false;
    std::optional<std::string> vrml;
    bool interactive = false;
    std::optional<std::string> gltf;
    bool ellipsoids = false;
};

// Checks the numbers of the request; the message of the first one out of range.
std::string CheckNumbers(const Request& request) {
    if (request.tolerance && !(*request.tolerance >= 0.0 && *request.tolerance <= kMaxTolerance))
        return "--tolerance " + G(*request.tolerance) + " is outside 0.." + G(kMaxTolerance);
    if (request.replication) {
        const std::vector<double>& r = *request.replication;
        double cells = 1.0;
        for (int axis = 0; axis < 3; ++axis) {
            for (int k = 0; k < 2; ++k)
                if (std::fabs(r[static_cast<std::size_t>(2 * axis + k)]) > kMaxCellIndex)
                    return "--replication values must lie within -" + G(kMaxCellIndex) + ".." + G(kMaxCellIndex);
            cells *= std::fabs(r[static_cast<std::size_t>(2 * axis + 1)] - r[static_cast<std::size_t>(2 * axis)]) + 1.0;
        }
        if (cells > kMaxCells) return "--replication spans more than " + G(kMaxCells) + " cells";
    }
    return {};
}

int Run(const Request& request, std::string& stage, std::ostream& out, std::ostream& err) {
    const std::string& file = request.file;
    std::string error;
    const std::optional<std::string> contents = platform::file::ReadRegularFile(file, cif::kMaxCifFileBytes, error);
    if (!contents) {
        err << "kerbos model: " << error << '\n';
        return 1;
    }
    const std::vector<std::string> blocks = cif::ListCifBlocks(*contents);
    if (blocks.empty()) {
        err << "kerbos model: '" << file << "' has no data block with atom sites\n";
        return 1;
    }
    if (request.block) {
        if (std::find(blocks.begin(), blocks.end(), *request.block) == blocks.end()) {
            err << "kerbos model: '" << file << "' has no data block '" << *request.block << "' with atom sites\n";
            return 1;
        }
    } else if (blocks.size() > 1) {
        err << "kerbos model: '" << file << "' holds " << blocks.size()
            << " data blocks with atom sites; choose one with --block NAME\n";
        return 1;
    }
    stage = "importing '" + file + "'";
    CCrystal crystal;
    const std::optional<std::string_view> block = request.block ? std::optional<std::string_view>(*request.block)
                                                                : std::nullopt;
    if (!cif::ImportCif(file, crystal, block)) {
        err << "kerbos model: '" << file << "' could not be imported\n";
        return 1;
    }
    if (crystal.GetNAsymmUnit() == 0) {
        err << "kerbos model: '" << file << "' has no labelled atom sites that name an element\n";
        return 1;
    }

    stage = "building the model";
    CStructureModel model;
    if (request.tolerance) model.SetBondTolerance(*request.tolerance);
    model.ConnectToCrystal(crystal);
    CModelView view;
    if (request.replication) {
        const std::vector<double>& r = *request.replication;
        view.SetReplication(r[0], r[1], r[2], r[3], r[4], r[5]);
    }
    view.ConnectToModel(model);

    if (request.vrml) {
        stage = "writing '" + *request.vrml + "'";
        if (!view.ExportVRML(*request.vrml, request.interactive, error)) {
            err << "kerbos model: " << error << '\n';
            return 1;
        }
    }
    if (request.gltf) {
        stage = "writing '" + *request.gltf + "'";
        if (!kerbos::model::ExportGlb(view, *request.gltf, request.ellipsoids, error)) {
            err << "kerbos model: " << error << '\n';
            return 1;
        }
    }
    if (request.json) {
        stage = "printing the model";
        // The edge vectors too, so that a reader can place the bonds' translations.
        const nlohmann::json cell = {{"a", Point(model.Get_a())},
                                     {"b", Point(model.Get_b())},
                                     {"c", Point(model.Get_c())}};
        const nlohmann::json document = {{"cell", cell},
                                         {"atoms", AtomsJson(model.GetAtoms())},
                                         {"bonds", BondsJson(model.GetBonds())},
                                         {"view_atoms", AtomsJson(view.GetAtoms())},
                                         {"view_bonds", BondsJson(view.GetBonds())}};
        out << document.dump(1) << '\n';
    } else if (!request.vrml && !request.gltf) {
        stage = "printing the model";
        PrintSummary(crystal, model, view, out);
    }
    return 0;
}

}  // namespace

int RunModel(const Arguments& args, std::ostream& out, std::ostream& err) {
    CLI::App app("Builds the structure model of a CIF file's crystal and writes its scene.", "kerbos model");
    app.formatter(std::make_shared<HelpFormatter>(kUsageLines, 26));
    app.footer(kDescription);
    CLI::Option* words = app.add_option(
                                "FILE", [](const CLI::results_t&) { return true; }, "the CIF file to read")
                             ->expected(0, CLI::detail::expected_max_vector_size)
                             ->allow_extra_args();
    Request request;
    const auto takeWords = [&] {
        request.file.clear();
        for (const std::string& word : PlainWords(*words)) {
            if (!request.file.empty()) throw UsageError("unexpected argument '" + word + "'");
            request.file = word;
        }
    };
    AddHelpFlag(app, takeWords);
    AddTextOption(app, "--block", request.block, "NAME", "the data block to read when FILE holds several crystals",
                  takeWords);
    app.add_option(
           "--tolerance",
           [&](const CLI::results_t& values) {
               takeWords();
               if (IsEndMarker(values.front())) throw UsageError("--tolerance needs a value");
               const std::string text = Unwrapped(values.front());
               request.tolerance = Number(text);
               if (!request.tolerance) throw UsageError("--tolerance '" + text + "' is not a number");
               return true;
           },
           "bond tolerance: the factor on the sum of bonding radii (default 1.05)")
        ->option_text("T")
        ->trigger_on_parse();
    app.add_option(
           "--replication",
           [&](const CLI::results_t& values) {
               takeWords();
               std::vector<double> ranges;
               for (const std::string& value : values) {
                   if (IsEndMarker(value)) throw UsageError("--replication needs six numbers");
                   const std::string text = Unwrapped(value);
                   const std::optional<double> number = Number(text);
                   if (!number) throw UsageError("--replication '" + text + "' is not a number");
                   ranges.push_back(*number);
               }
               if (ranges.size() != 6) throw UsageError("--replication needs six numbers");
               request.replication = ranges;
               return true;
           },
           "the cells to draw: fractional ranges along a, b and c")
        ->option_text("A1 A2 B1 B2 C1 C2")
        ->expected(6)
        ->trigger_on_parse();
    app.add_flag("--json", request.json, "print every atom and bond as JSON");
    AddTextOption(app, "--vrml", request.vrml, "OUT.wrl", "write the scene as VRML 2.0", takeWords);
    app.add_flag("--interactive", request.interactive, "with --vrml: add the clickable axes glyph");
    AddTextOption(app, "--gltf", request.gltf, "OUT.glb", "write the scene as binary glTF 2.0", takeWords);
    app.add_flag("--ellipsoids", request.ellipsoids, "with --gltf: draw displacement ellipsoids");
    std::vector<std::string> parseWords = ParseWords(app, args, 6);
    try {
        app.parse(parseWords);
        takeWords();
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const std::runtime_error& e) {
        err << "kerbos model: " << e.what() << '\n' << kUsage;
        return 2;
    }
    const auto usage = [&](const std::string& message) {
        err << "kerbos model: " << message << '\n' << kUsage;
        return 2;
    };
    if (request.file.empty()) return usage("missing FILE");
    if (request.interactive && !request.vrml) return usage("--interactive needs --vrml");
    if (request.ellipsoids && !request.gltf) return usage("--ellipsoids needs --gltf");
    if (const std::string message = CheckNumbers(request); !message.empty()) return usage(message);
    for (const std::optional<std::string>& output : {request.vrml, request.gltf})
        if (output && platform::file::SameFile(request.file, *output)) {
            err << "kerbos model: '" << *output << "' names the input FILE; write the scene to another file\n";
            return 1;
        }

    std::string stage = "reading '" + request.file + "'";
    try {
        return Run(request, stage, out, err);
    } catch (const std::bad_alloc&) {
        err << "kerbos model: out of memory while " << stage << '\n';
    } catch (const std::exception& e) {
        err << "kerbos model: " << e.what() << " while " << stage << '\n';
    }
    return 1;
}

}  // namespace kerbos::cli
