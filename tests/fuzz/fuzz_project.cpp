// Project files are read from disk as users keep them: arbitrary text must end in a clean
// ProjectFileError (or a RangeError from a checked array), never a crash, hang or huge allocation;
// and whatever bytes the file holds, the text read (title, labels) is UTF-8, complete or cut
// after whole characters, as far as the reader got.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "girovan/description/arrays.h"
#include "girovan/description/projectfile.h"
#include "girovan/description/state.h"
#include "platform/text/utf.h"

namespace {

bool IsUtf8(const std::string& text) { return platform::text::Utf16ToUtf8(platform::text::Utf8ToUtf16(text)) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    girovan::ProgramState state;
    state.SetNewProjectDefaults();
    try {
        girovan::ParseProject(state, std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.gyr");
    } catch (const girovan::ProjectFileError&) {
    } catch (const girovan::RangeError&) {
        __builtin_trap();  // the reader must never index outside the arrays it sized
    }
    if (!IsUtf8(state.Cryst.Title.str())) __builtin_trap();
    for (int i = 0; i < state.Cryst.AsymLabels.size(); ++i)
        if (!IsUtf8(state.Cryst.AsymLabels[i].str())) __builtin_trap();
    return 0;
}
