// A binary archive through which the library's model classes store and load themselves
// (their Serialize operation).
//
// Conventions:
//  - One archive either stores or loads, chosen when it is made. It works over its own byte
//    buffer or over a caller's stream, which must outlive it.
//  - Integers are 32-bit two's complement, little-endian; reals are IEEE 754 binary64,
//    little-endian. A counted string is its length, then its bytes without a terminator: the
//    length is one byte when below 255; else the byte 0xFF and a 16-bit length when below
//    0xFFFF; else 0xFF, the 16-bit 0xFFFF and a 32-bit length.
//  - Nothing throws. The first failure is kept as the archive's error kind; once an error is
//    set, writes do nothing and reads give 0 or an empty string. A Serialize operation reports
//    malformed content through SetError (BadIndex for a wrong signature, BadSchema for a
//    version it does not know).
#ifndef KERBOS_DIFFRACTION_ARCHIVE_H
#define KERBOS_DIFFRACTION_ARCHIVE_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "kerbos/kerbos_export.h"

class KERBOS_API CArchive {
public:
    enum class Error {
        None,
        EndOfFile,    // loading ran past the end of the data
        BadIndex,     // the content is not what the reader expects (wrong signature)
        BadSchema,    // the content has a version the reader does not know
        WrongMode,    // a write on a loading archive or a read on a storing one
        StreamError,  // the stream failed, or a string too long for the format
    };

    // Storing into the archive's own buffer (see Bytes).
    static CArchive ForStoring();
    // Storing to out.
    static CArchive ForStoring(std::ostream& out);
    // Loading from a copy of bytes.
    static CArchive ForLoading(std::vector<std::uint8_t> bytes);
    // Loading from in.
    static CArchive ForLoading(std::istream& in);

    int IsStoring() const;
    int IsLoading() const;

    Error GetError() const;
    int IsOk() const;
    // Keeps the first error; Error::None clears nothing.
    void SetError(Error error);
    static const char* ErrorText(Error error);

    // What a buffer-backed storing archive has written (empty for a stream-backed one).
    const std::vector<std::uint8_t>& Bytes() const;

    void WriteInt32(std::int32_t value);
    void WriteReal(double value);
    void WriteString(std::string_view text);
    void WriteBytes(const void* data, std::size_t size);

    std::int32_t ReadInt32();
    double ReadReal();
    std::string ReadString();
    // 1 when all size bytes were read; otherwise the archive is in error and data is zeroed.
    int ReadBytes(void* data, std::size_t size);

private:
    CArchive(bool storing, std::ostream* out, std::istream* in);

    bool m_Storing;
    Error m_Error = Error::None;
    std::ostream* m_Out = nullptr;
    std::istream* m_In = nullptr;
    std::vector<std::uint8_t> m_Buffer;
    std::size_t m_ReadPos = 0;
};

#endif
