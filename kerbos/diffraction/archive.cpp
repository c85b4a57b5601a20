/*
 * Stores and loads integers, doubles, strings and raw bytes in little-endian form, using either a
 * stream or a buffer in memory. A factory method fixes the direction, and the typed methods all
 * pass through WriteBytes or ReadBytes, where direction and errors are checked. The first error
 * sticks: later writes do nothing and later reads give zeros, so a caller can run a whole sequence
 * and check once at the end. The data carries no type marks, so values must be read in the order
 * they were written.
 */
#include "kerbos/diffraction/archive.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>
#include <utility>

namespace {

// Lowest byte first on any machine: 0x1234 with size 2 becomes 34 12.
void PutLE(std::uint8_t* out, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t GetLE(const std::uint8_t* in, int size) {
    std::uint64_t value = 0;
    // Each byte is widened before the shift, as shifting a plain int by 32 or more would be
    // undefined.
    for (int i = 0; i < size; ++i) value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return value;
}

// Strings are read in pieces so that a corrupt length cannot demand a huge allocation before
// the data runs out.
constexpr std::size_t kStringChunk = 1 << 16;

}  // namespace

CArchive::CArchive(bool storing, std::ostream* out, std::istream* in) : m_Storing(storing), m_Out(out), m_In(in) {}

CArchive CArchive::ForStoring() { return CArchive(true, nullptr, nullptr); }

// Only the stream's address is kept, so the stream must outlive the archive; the same holds for
// loading from a stream.
CArchive CArchive::ForStoring(std::ostream& out) { return CArchive(true, &out, nullptr); }

CArchive CArchive::ForLoading(std::vector<std::uint8_t> bytes) {
    CArchive ar(false, nullptr, nullptr);
    ar.m_Buffer = std::move(bytes);
    return ar;
}

CArchive CArchive::ForLoading(std::istream& in) { return CArchive(false, nullptr, &in); }

int CArchive::IsStoring() const { return m_Storing ? 1 : 0; }

int CArchive::IsLoading() const { return m_Storing ? 0 : 1; }

CArchive::Error CArchive::GetError() const { return m_Error; }

int CArchive::IsOk() const { return m_Error == Error::None ? 1 : 0; }

void CArchive::SetError(Error error) {
    // The first error is kept because later ones are usually just its consequences.
    if (m_Error == Error::None) m_Error = error;
}

const char* CArchive::ErrorText(Error error) {
    switch (error) {
        case Error::None: return "no error";
        case Error::EndOfFile: return "unexpected end of archive";
        case Error::BadIndex: return "archive content not recognised";
        case Error::BadSchema: return "archive version not supported";
        case Error::WrongMode: return "archive used in the wrong direction";
        case Error::StreamError: return "archive stream error";
    }
    return "unknown archive error";
}

// When storing to a stream the data goes past this buffer, so it stays empty.
const std::vector<std::uint8_t>& CArchive::Bytes() const { return m_Buffer; }

void CArchive::WriteBytes(const void* data, std::size_t size) {
    if (!m_Storing) SetError(Error::WrongMode);
    if (m_Error != Error::None || size == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (m_Out) {
        m_Out->write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(size));
        if (!*m_Out) SetError(Error::StreamError);
    } else {
        m_Buffer.insert(m_Buffer.end(), p, p + size);
    }
}

void CArchive::WriteInt32(std::int32_t value) {
    std::uint8_t b[4];
    // Going through the unsigned type gives negative values a defined byte pattern: -2 is stored
    // as FE FF FF FF.
    PutLE(b, static_cast<std::uint32_t>(value), 4);
    WriteBytes(b, 4);
}

void CArchive::WriteReal(double value) {
    static_assert(sizeof(double) == 8);
    std::uint64_t bits;
    // Copies the bit pattern, so the value comes back exactly, with no rounding through text.
    std::memcpy(&bits, &value, 8);
    std::uint8_t b[8];
    PutLE(b, bits, 8);
    WriteBytes(b, 8);
}

// The length takes 1, 3 or 7 bytes, with all-ones values announcing a longer form: 254 is FE, 255
// is FF FF 00, and 65535 is FF FF FF FF FF 00 00.
void CArchive::WriteString(std::string_view text) {
    const std::size_t n = text.size();
    std::uint8_t head[7];
    int headSize;
    if (n < 0xFF) {
        head[0] = static_cast<std::uint8_t>(n);
        headSize = 1;
    } else if (n < 0xFFFF) {
        head[0] = 0xFF;
        PutLE(head + 1, n, 2);
        headSize = 3;
    } else if (n <= 0xFFFFFFFFu) {
        head[0] = 0xFF;
        PutLE(head + 1, 0xFFFF, 2);
        PutLE(head + 3, n, 4);
        headSize = 7;
    } else {
        // WriteBytes is not reached on this path, so the check for the wrong direction is made
        // here.
        SetError(m_Storing ? Error::StreamError : Error::WrongMode);
        return;
    }
    WriteBytes(head, static_cast<std::size_t>(headSize));
    WriteBytes(text.data(), n);
}

// Returns 1 only if all bytes arrived. On failure the whole target is zeroed, including any part
// already read, so callers never see uninitialised or partial data.
int CArchive::ReadBytes(void* data, std::size_t size) {
    auto* p = static_cast<std::uint8_t*>(data);
    if (m_Storing) SetError(Error::WrongMode);
    if (m_Error == Error::None) {
        if (m_In) {
            m_In->read(reinterpret_cast<char*>(p), static_cast<std::streamsize>(size));
            if (static_cast<std::size_t>(m_In->gcount()) == size) return 1;
            SetError(m_In->eof() ? Error::EndOfFile : Error::StreamError);
        } else {
            // m_ReadPos never exceeds the buffer size, so the subtraction cannot wrap, whereas
            // adding a huge size to m_ReadPos could.
            if (m_Buffer.size() - m_ReadPos >= size) {
                // An empty vector may have a null data pointer, which memcpy must not be given
                // even for zero bytes.
                if (size) std::memcpy(p, m_Buffer.data() + m_ReadPos, size);
                m_ReadPos += size;
                return 1;
            }
            m_ReadPos = m_Buffer.size();
            SetError(Error::EndOfFile);
        }
    }
    if (size) std::memset(p, 0, size);
    return 0;
}

std::int32_t CArchive::ReadInt32() {
    std::uint8_t b[4];
    // The result needs no check: after a failure the bytes are zero, and so is the returned value.
    ReadBytes(b, 4);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(GetLE(b, 4)));
}

double CArchive::ReadReal() {
    std::uint8_t b[8];
    ReadBytes(b, 8);
    const std::uint64_t bits = GetLE(b, 8);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

std::string CArchive::ReadString() {
    std::uint8_t b[4];
    ReadBytes(b, 1);
    std::size_t n = b[0];
    // After a failed read b[0] is 0, so the longer length forms are not tried.
    if (n == 0xFF) {
        ReadBytes(b, 2);
        n = static_cast<std::size_t>(GetLE(b, 2));
        if (n == 0xFFFF) {
            ReadBytes(b, 4);
            n = static_cast<std::size_t>(GetLE(b, 4));
        }
    }
    std::string text;
    while (m_Error == Error::None && text.size() < n) {
        // A length of 100000 is read as 65536 and then 34464 bytes; the loop ends at the first
        // failed piece.
        const std::size_t piece = std::min(kStringChunk, n - text.size());
        const std::size_t at = text.size();
        text.resize(at + piece);
        ReadBytes(text.data() + at, piece);
    }
    // A string cut short is dropped whole, so the caller gets either the full text or an empty
    // one.
    if (m_Error != Error::None) text.clear();
    return text;
}
