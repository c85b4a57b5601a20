/*
 * Keeps the record of finished structures that lets a batch resume. The constructor locks the file
 * before it reads it, cuts off an unfinished tail and collects the names found; Append then only
 * adds to the file. Done() therefore stays as it was on opening, without the lines appended since.
 */
#include "girovan/cli/batchresults.h"

#include "platform/file/atomicfile.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace girovan::cli {
namespace {

std::string Reason() { return std::strerror(errno); }

}  // namespace

BatchResults::BatchResults(const std::string& path) : m_path(path) {
    // O_CLOEXEC keeps the descriptor out of executed programs, which would otherwise hold the lock
    // after this process has closed the file.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (m_fd < 0) throw BatchResultsError("--out: " + path + " cannot be opened: " + Reason());
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_fd);
        throw BatchResultsError("--out: " + path + " is being written by another batch");
    }
    std::string contents;
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        contents = text.str();
        if (in.bad()) {
            ::close(m_fd);
            throw BatchResultsError("--out: " + path + " cannot be read");
        }
    }
    const std::size_t end = contents.rfind('\n');
    // For "abc\nde" the last line end is at 3, so 4 bytes are kept and "de" goes; without any line
    // end nothing is kept.
    const std::size_t whole = end == std::string::npos ? 0 : end + 1;
    if (whole < contents.size()) {
        // The lock stays on the open file; the rename puts a new file in its place, so the
        // lines are appended through a descriptor of the new one.
        if (const std::string error = platform::file::WriteFileAtomically(path, contents.substr(0, whole));
            !error.empty()) {
            ::close(m_fd);
            throw BatchResultsError("--out: " + error);
        }
        // The new file carries no lock yet, so it is locked here before the old descriptor is
        // given up.
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (fd >= 0) ::close(fd);
            ::close(m_fd);
            throw BatchResultsError("--out: " + path + " cannot be opened again: " + Reason());
        }
        ::close(m_fd);
        m_fd = fd;
        m_droppedTorn = true;
        contents.resize(whole);
    }
    std::istringstream lines(contents);
    std::string line;
    while (std::getline(lines, line)) {
        // With exceptions turned off, bad JSON yields a discarded value, which is no object and
        // fails the test below.
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (record.is_object() && record.contains("input") && record["input"].is_string())
            m_done.insert(record["input"].get<std::string>());
    }
}

BatchResults::~BatchResults() {
    if (m_fd >= 0) ::close(m_fd);
}

void BatchResults::Append(const std::string& line) {
    const std::string text = line + '\n';
    // One write for the whole line: a file opened for appending takes it in one piece.
    std::size_t written = 0;
    // A write may take fewer bytes than asked: if 60 of 100 go through, the next one starts at
    // byte 60.
    while (written < text.size()) {
        const ssize_t n = ::write(m_fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw BatchResultsError("--out: " + m_path + " could not be written: " + Reason());
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace girovan::cli
