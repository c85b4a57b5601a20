// A temporary registry for a test: both hives in a fresh directory through KERBOS_REGISTRY_DIR,
// per-user registration off, removed afterwards. Tests never touch the real registry.
#ifndef TESTS_PLATFORM_REGISTRY_FIXTURE_H
#define TESTS_PLATFORM_REGISTRY_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry/registry.h"

class TempRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kerbos-registry-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        setenv("KERBOS_REGISTRY_DIR", m_dir.c_str(), 1);
        unsetenv("KERBOS_MACHINE_REGISTRY");
        unsetenv("KERBOS_USER_REGISTRY");
        unsetenv("KERBOS_REGISTER_PER_USER");
    }
    void TearDown() override {
        unsetenv("KERBOS_REGISTRY_DIR");
        unsetenv("KERBOS_REGISTER_PER_USER");
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    std::string MachineFile() const { return m_dir + "/machine.reg"; }
    std::string UserFile() const { return m_dir + "/user.reg"; }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

    std::string m_dir;
};

#endif
