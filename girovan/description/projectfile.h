// Project files (.gyr): one crystal description as plain text, one record per line.
//
//   1  Title (0..80 characters)
//   2  OptRotation  EllipsoidsOut  EllipsoidAxes  Renormalise as 0/1, two blanks apart
//   3  SpaceGroup
//   4  CellA CellB CellC CellAlpha CellBeta CellGamma, fixed 4 decimals (width 4), three blanks
//   5  EwaldR EwaldRS, fixed 7 decimals (width 7), two blanks
//   6  Lambda, MeanIndex (fixed 5 decimals, width 5, three blanks apart), three blanks,
//      DirU DirV DirW four blanks apart
//   7  NAsym
//   8..7+NAsym  label (not padded), three blanks, x y z occupancy and the polarisability
//      components 11 22 33 23 13 12, fixed 5 decimals (width 5), two blanks apart
//
// Conventions:
//  - Numbers are written and read with "." as the decimal point whatever the process locale
//    (std::to_chars / std::from_chars); a fixed-point field is padded with leading blanks to its
//    width and grows beyond it when needed; integers are written in the shortest form.
//  - Text is written as UTF-8. Read text is taken line by line: a line whose bytes form valid
//    UTF-8 is UTF-8, any other line is ISO 8859-1 (one character a byte), as the files of the
//    single-byte code page were; so title, space group and labels come back as the characters
//    they were written with. A NUL byte anywhere in the file fails at its line before anything
//    is read.
//  - Lines end with kProjectLineEnd (LF on Linux, CR LF on Windows); the reader accepts LF,
//    CR LF and CR.
//  - Reading: a number is the run of characters other than blank, tab, CR and LF after any of
//    those (so it may stand on a following line); after the numbers of a line the rest of the
//    line is skipped. Title, space group and label are taken by position: the first 80
//    characters of line 1, the whole of line 3, exactly the first 4 characters of an atom line
//    (a shorter label comes back padded with the blanks that follow it); characters, not
//    bytes, so that no character is ever cut in two. A switch is true
//    exactly when it reads 1. EwaldRS from line 5 is replaced by the cube root of the volume of
//    the cell just read. CurAsymAtom is the atom being read (1 before the atoms). The
//    crystal component is not involved.
//  - Files are read only when they are regular files of at most 16 MiB (projectfile.cpp says
//    why), and written through a temporary file renamed into place (platform/file), so a save
//    that fails leaves the old file as it was.
//  - Failures throw ProjectFileError, whose text names the file and, for damaged content, the
//    line: "<path>, line <n>: <reason>"; a file that cannot be read or written gives the text
//    of platform/file, e.g. "Cannot read <path>: No such file or directory",
//    "<path> is not a regular file", "<path> is larger than 16777216 bytes",
//    "Cannot write <path>: File too large". Everything read before the failure stays in the state;
//    the per-atom arrays are sized from line 7 before the atoms are read. A count on line 7
//    larger than the atom lines present fails at the end of the file, except that a count too
//    large for the rest of the file to hold even in its shortest form (19 characters an atom)
//    fails at line 7 before anything is sized; a negative count fails at line 7 as well.
#ifndef GIROVAN_DESCRIPTION_PROJECTFILE_H
#define GIROVAN_DESCRIPTION_PROJECTFILE_H

#include "girovan/description/state.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace girovan {

#ifdef _WIN32
inline constexpr std::string_view kProjectLineEnd = "\r\n";
#else
inline constexpr std::string_view kProjectLineEnd = "\n";
#endif

// An input or output error of a project file. line() is the 1-based line at which damaged
// content was detected, 0 when the error is not about the content (file cannot be opened,
// read or written).
class ProjectFileError : public std::runtime_error {
public:
    ProjectFileError(const std::string& path, int line, const std::string& reason);
    // A file that cannot be read or written; `message` is the whole text and names the path.
    ProjectFileError(const std::string& path, const std::string& message);
    const std::string& path() const { return m_path; }
    int line() const { return m_line; }

private:
    std::string m_path;
    int m_line;
};

// The text of the project file of `state`.
std::string FormatProject(const ProgramState& state);

// Creates or replaces `path` with FormatProject(state); a failure leaves an existing file as it
// was.
void WriteProject(const ProgramState& state, const std::string& path);

// Reads project text into `state`; `path` only names the source in errors.
void ParseProject(ProgramState& state, std::string_view text, const std::string& path);

// Reads the project file `path` into `state`.
void ReadProject(ProgramState& state, const std::string& path);

}  // namespace girovan

#endif
