// A file-size limit for the tests of failed writes: while a FileSizeLimit lives, no file of the
// process can grow beyond the given size, so a write past it fails (EFBIG) the way a full disk
// would stop it. The signal that would end the process instead is ignored meanwhile.
#ifndef TESTS_GUI_FILELIMIT_H
#define TESTS_GUI_FILELIMIT_H

#include <sys/resource.h>

#include <csignal>

namespace guitest {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_active = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        if (!m_active) return;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_old;
        small.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        if (m_active) ::setrlimit(RLIMIT_FSIZE, &m_old);
        if (m_handler != SIG_ERR) std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set (the test should then fail, not pass unchecked).
    bool Active() const { return m_active; }

private:
    struct rlimit m_old {};
    void (*m_handler)(int) = SIG_ERR;
    bool m_active = false;
};

}  // namespace guitest

#endif
