// A dynamic-loader audit module (LD_AUDIT) that hides every Qt library from the process it is
// given to: the loader finds no file named libQt*, whether a program needs it or asks for it
// with dlopen. A process started with it behaves as on a machine without Qt.
#include <link.h>

#include <cstdint>
#include <cstring>

extern "C" {

unsigned int la_version(unsigned int) { return LAV_CURRENT; }

char* la_objsearch(const char* name, std::uintptr_t*, unsigned int) {
    const char* slash = std::strrchr(name, '/');
    const char* file = slash != nullptr ? slash + 1 : name;
    if (std::strncmp(file, "libQt", 5) == 0) return nullptr;
    return const_cast<char*>(name);
}

}  // extern "C"
