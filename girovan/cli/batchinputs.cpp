/*
 * Turns the one source argument of a batch into an ordered list of name and path pairs.
 * ListBatchInputs asks the file system what the source is and hands it to FolderInputs or
 * ListInputs. No structure is opened on the way, so a listed file that is missing goes unnoticed
 * here.
 */
#include "girovan/cli/batchinputs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

namespace girovan::cli {
namespace {

namespace fs = std::filesystem;

bool IsStructureFile(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".cif" || extension == ".gyr";
}

std::vector<BatchInput> FolderInputs(const std::string& folder) {
    std::vector<BatchInput> inputs;
    std::error_code ec;
    fs::directory_iterator entries(folder, ec);
    if (ec) throw BatchInputError("--batch: the folder " + folder + " cannot be read: " + ec.message());
    for (const fs::directory_entry& entry : entries) {
        std::error_code entryEc;
        // With an error code passed in, an entry whose type cannot be found counts as not regular
        // and is skipped without an exception.
        if (!IsStructureFile(entry.path()) || !entry.is_regular_file(entryEc)) continue;
        inputs.push_back({entry.path().filename().string(), entry.path().string()});
    }
    // Directory iteration has no set order. The comparison is by bytes, so "B.cif" comes before
    // "a.cif".
    std::sort(inputs.begin(), inputs.end(), [](const BatchInput& a, const BatchInput& b) { return a.name < b.name; });
    return inputs;
}

std::vector<BatchInput> ListInputs(const std::string& list) {
    std::ifstream in(list);
    if (!in) throw BatchInputError("--batch: the list " + list + " cannot be read");
    const fs::path base = fs::path(list).parent_path();
    std::vector<BatchInput> inputs;
    std::set<std::string> seen;
    std::string line;
    while (std::getline(in, line)) {
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
        while (!line.empty() && blank(line.back())) line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        const std::string name = line.substr(first);
        // Spellings are compared, not files: "a.cif" and "./a.cif" both stay.
        if (!seen.insert(name).second) continue;
        const fs::path path(name);
        // "a.cif" in runs/list.txt becomes "runs/a.cif"; for a bare "list.txt" the base is empty
        // and the path stays "a.cif".
        inputs.push_back({name, (path.is_absolute() ? path : base / path).string()});
    }
    if (in.bad()) throw BatchInputError("--batch: the list " + list + " cannot be read");
    return inputs;
}

}  // namespace

std::vector<BatchInput> ListBatchInputs(const std::string& source) {
    std::error_code ec;
    const fs::file_status status = fs::status(source, ec);
    if (fs::is_directory(status)) return FolderInputs(source);
    if (fs::is_regular_file(status)) return ListInputs(source);
    if (ec || !fs::exists(status)) throw BatchInputError("--batch: no such folder or list: " + source);
    throw BatchInputError("--batch: " + source + " is neither a folder nor a list of files");
}

}  // namespace girovan::cli
