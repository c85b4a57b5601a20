// Whether a real VRML reader reads a written scene: tovrmlx3d, where it is installed, run on the
// file. It exits 0 even on a parse error, so only its silence on stderr proves the file clean.
#ifndef TESTS_SUPPORT_VRMLVIEWER_H
#define TESTS_SUPPORT_VRMLVIEWER_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace viewer_check {

inline bool HaveProgram(const char* name) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// What tovrmlx3d writes on stderr while reading the file; empty when the file reads cleanly.
inline std::string ViewerComplaints(const std::filesystem::path& file) {
    const std::string command = "tovrmlx3d '" + file.string() + "' 2>&1 >/dev/null";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

}  // namespace viewer_check

// Checks a written scene with tovrmlx3d when it is installed.
#define EXPECT_VIEWER_READS(path)                                        \
    do {                                                                 \
        if (viewer_check::HaveProgram("tovrmlx3d")) {                    \
            EXPECT_EQ(viewer_check::ViewerComplaints(path), "") << path; \
        }                                                                \
    } while (0)

#endif
