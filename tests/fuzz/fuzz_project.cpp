// Project files are read from disk as users keep them: arbitrary text must end in a clean
// ProjectFileError (or a RangeError from a checked array), never a crash, hang or huge allocation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "girovan/description/arrays.h"
#include "girovan/description/projectfile.h"
#include "girovan/description/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    girovan::ProgramState state;
    state.SetNewProjectDefaults();
    try {
        girovan::ParseProject(state, std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.gyr");
    } catch (const girovan::ProjectFileError&) {
    } catch (const girovan::RangeError&) {
        __builtin_trap();  // the reader must never index outside the arrays it sized
    }
    return 0;
}
