// Files written so that nothing is lost: the new contents go to a temporary file in the target's
// folder, which replaces the target (rename) only once it is complete and flushed to disk. A
// write that fails on the way (disk full, file-size limit, no permission) leaves the old file as
// it was and removes the temporary one. And files read with limits: only regular files, and
// never more than a stated size.
//
// Conventions:
//  - Paths are narrow (UTF-8) file-system paths.
//  - Errors come back as text for a person, naming the path and the cause, e.g.
//    "Cannot write /data/q.cif: No space left on device"; an empty text means success.
//  - A replaced file keeps its permission bits; a new one gets 0666 less the umask, as a plain
//    open() would give it. Writing to a symbolic link replaces the file it points to and leaves
//    the link in place.
#ifndef PLATFORM_FILE_ATOMICFILE_H
#define PLATFORM_FILE_ATOMICFILE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform_export.h"

namespace platform::file {

// A file being written. Nothing is visible at `path` until Commit() succeeds; destroying the
// object without a successful Commit() removes the temporary file.
class PLATFORM_API AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file beside `path`. False (with Error()) when it cannot.
    bool Open(const std::string& path);
    // Appends; false after the first failure (later writes do nothing).
    bool Write(std::string_view data);
    // Flushes, closes and renames over the target. False (with Error()) when any step or any
    // earlier Write failed; the target is then untouched.
    bool Commit();
    // Removes the temporary file without touching the target.
    void Discard();

    const std::string& Error() const { return m_error; }
    // The file that Commit() replaces (a link's target when Open() was given a link).
    const std::string& Path() const { return m_path; }

private:
    bool Fail(const char* what, int error);

    std::string m_path;
    std::string m_tempPath;
    std::string m_error;
    int m_fd = -1;
};

// Writes `contents` to `path` through an AtomicFile; the error text, empty on success.
PLATFORM_API std::string WriteFileAtomically(const std::string& path, std::string_view contents);

// True when both paths name the same existing file (the same device and inode, so links and
// different spellings of one path count as the same).
PLATFORM_API bool SameFile(const std::string& a, const std::string& b);

// Reads a whole file that must be a regular file of at most `maxBytes` bytes. On failure
// returns nothing and sets `error` ("... is not a regular file", "... is larger than N bytes",
// "Cannot read ...: <cause>").
PLATFORM_API std::optional<std::string> ReadRegularFile(const std::string& path, std::uint64_t maxBytes,
                                                        std::string& error);

}  // namespace platform::file

#endif
