#include "kerbos/cli/crystalfile.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "kerbos/structure/cifimport.h"
#include "kerbos/structure/cifreader.h"
#include "kerbos/structure/crystal.h"
#include "platform/file/atomicfile.h"

namespace kerbos::cli {
namespace {

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Why a file was not read, for the message: nothing when it could not be opened at all (the
// short message has always said that), else what kept the reader from it.
std::string ReadFailure(const std::string& file) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(status)) return {};
    if (!std::filesystem::is_regular_file(status)) return ": not a regular file";
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (!ec && size > cif::kMaxCifFileBytes)
        return ": larger than " + std::to_string(cif::kMaxCifFileBytes >> 20) + " MiB, the most a CIF may have";
    return {};
}

}  // namespace

bool ReadCrystalFile(const std::string& command, const std::string& file, const std::optional<std::string>& block,
                     CCrystal& crystal, std::string& stage, std::ostream& err) {
    // The checks below speak before the library would: its own warnings (message-box texts)
    // then only come for damaged symmetry operations, through the default handler to stderr.
    std::string error;
    const std::optional<std::string> contents = platform::file::ReadRegularFile(file, cif::kMaxCifFileBytes, error);
    if (!contents) {
        err << command << ": cannot read '" << file << "'" << ReadFailure(file) << "\n";
        return false;
    }
    const std::vector<std::string> blocks = cif::ListCifBlocks(*contents);
    if (blocks.empty()) {
        err << command << ": '" << file << "' has no data block with atom sites\n";
        return false;
    }
    if (block) {
        bool known = false;
        for (const std::string& name : blocks) known = known || name == *block;
        if (!known) {
            err << command << ": '" << file << "' has no data block '" << *block
                << "' with atom sites; its blocks with atom sites: " << Joined(blocks) << '\n';
            return false;
        }
    } else if (blocks.size() > 1) {
        err << command << ": '" << file << "' holds " << blocks.size()
            << " data blocks with atom sites; choose one with --block NAME: " << Joined(blocks) << '\n';
        return false;
    }

    stage = "importing '" + file + "'";
    if (!cif::ImportCif(file, crystal, block ? std::optional<std::string_view>(*block) : std::nullopt)) {
        err << command << ": '" << file << "' could not be imported\n";
        return false;
    }
    if (crystal.GetNAsymmUnit() == 0) {
        err << command << ": '" << file << "' has no labelled atom sites that name an element\n";
        return false;
    }
    return true;
}

}  // namespace kerbos::cli
