// Where the benchmarks find the shared real CIF files, and the largest of them.
#ifndef KERBOS_BENCH_SHARED_CIF_H
#define KERBOS_BENCH_SHARED_CIF_H

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kerbos::bench {

// The shared real files live beside the repository (override with KERBOS_SHARED_CIF_DIR).
inline std::filesystem::path SharedCifDir() {
    if (const char* dir = std::getenv("KERBOS_SHARED_CIF_DIR")) return dir;
    return std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "shared" / "cif";
}

// The largest .cif file there, or an empty path when there is none.
inline std::filesystem::path LargestSharedCif() {
    std::filesystem::path largest;
    std::uintmax_t largestSize = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(SharedCifDir(), ec)) {
        if (entry.path().extension() != ".cif") continue;
        const std::uintmax_t size = entry.file_size(ec);
        if (!ec && size > largestSize) {
            largest = entry.path();
            largestSize = size;
        }
    }
    return largest;
}

}  // namespace kerbos::bench

#endif
