#include "platform/file/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::file {

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t NewFileMode() {
    // umask() can only be read by setting it; put it straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Fail(const char* what, int error) {
    if (m_error.empty()) m_error = std::string(what) + " " + m_path + ": " + std::strerror(error);
    return false;
}

bool AtomicFile::Open(const std::string& path) {
    Discard();
    m_path = path;
    m_error.clear();
    // A link keeps pointing where it did: the file it names is the one replaced.
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            m_path = resolved;
            std::free(resolved);
        }
    }
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        m_error = "Cannot write " + path + ": not a regular file";
        return false;
    }
    // A hidden name beside the target, so that the rename stays inside one file system.
    std::string pattern = FolderOf(m_path) + "/." + FileNameOf(m_path) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    m_fd = ::mkstemp(name.data());
    if (m_fd < 0) return Fail("Cannot write", errno);
    m_tempPath = name.data();
    // mkstemp makes the file private; give it the mode the target has or would get.
    const mode_t mode = ::stat(m_path.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    if (::fchmod(m_fd, mode) != 0) return Fail("Cannot write", errno);
    return true;
}

bool AtomicFile::Write(std::string_view data) {
    if (m_fd < 0 || !m_error.empty()) return false;
    while (!data.empty()) {
        const ssize_t n = ::write(m_fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail("Cannot write", errno);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool AtomicFile::Commit() {
    if (m_fd < 0) {
        if (m_error.empty()) m_error = "Cannot write " + m_path + ": the file was not opened";
        return false;
    }
    if (!m_error.empty()) {
        Discard();
        return false;
    }
    if (::fsync(m_fd) != 0) Fail("Cannot write", errno);
    if (::close(m_fd) != 0) Fail("Cannot write", errno);
    m_fd = -1;
    if (m_error.empty() && ::rename(m_tempPath.c_str(), m_path.c_str()) != 0) Fail("Cannot replace", errno);
    if (!m_error.empty()) {
        Discard();
        return false;
    }
    m_tempPath.clear();
    // The rename itself is on disk once the folder is.
    const int folder = ::open(FolderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void AtomicFile::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

std::string WriteFileAtomically(const std::string& path, std::string_view contents) {
    AtomicFile file;
    if (file.Open(path) && file.Write(contents) && file.Commit()) return std::string();
    return file.Error();
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::string& error) {
    error.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "Cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + " is not a regular file";
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    }
    std::string contents;
    contents.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "Cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        // The file may grow while it is read; the limit holds all the same.
        if (contents.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
            return std::nullopt;
        }
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return contents;
}

}  // namespace platform::file
