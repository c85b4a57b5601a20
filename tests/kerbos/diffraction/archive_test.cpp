/*
 * Checks the byte format and the error handling of CArchive by writing values, comparing the raw
 * bytes and loading them again. The storing and loading archives are linked just by those bytes,
 * held in memory or in a stream, so values must be read in the order they were written. An error
 * stays with the archive once it is set, and from then on reads give zero and writes add nothing.
 */
#include "kerbos/diffraction/archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Archive, NumbersAreLittleEndian) {
    CArchive out = CArchive::ForStoring();
    out.WriteInt32(-2);
    out.WriteInt32(0x01020304);
    out.WriteReal(1.0);
    out.WriteReal(-0.0);
    // Low byte first: -2 becomes FE FF FF FF, and 1.0 ends in F0 3F. In -0.0 the sign bit alone is
    // set, which is the closing 0x80.
    const Bytes expected = {0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0,
                            0,    0,    0xF0, 0x3F, 0,    0,    0,    0,    0, 0, 0, 0x80};
    EXPECT_EQ(out.Bytes(), expected);

    CArchive in = CArchive::ForLoading(out.Bytes());
    EXPECT_EQ(in.ReadInt32(), -2);
    EXPECT_EQ(in.ReadInt32(), 0x01020304);
    EXPECT_EQ(in.ReadReal(), 1.0);
    // -0.0 compares equal to 0.0, so the sign bit has to be tested itself.
    EXPECT_TRUE(std::signbit(in.ReadReal()));
    EXPECT_EQ(in.IsOk(), 1);
}

TEST(Archive, CountedStringsUseTheLengthEscapes) {
    struct Case {
        std::size_t length;
        Bytes head;
    };
    // FF announces a 16-bit length and FF FF FF a 32-bit one: 300 is 0x012C, stored as 2C 01. A
    // length of 65535 would look like the second escape, so it already takes the long form.
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0x2C, 0x01}},
        {65534, {0xFF, 0xFE, 0xFF}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'a');
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);

        CArchive out = CArchive::ForStoring();
        out.WriteString(text);
        // The number behind the string shows that the reader consumed exactly the string's bytes.
        out.WriteInt32(7);
        ASSERT_EQ(out.Bytes().size(), c.head.size() + c.length + 4);
        EXPECT_EQ(Bytes(out.Bytes().begin(), out.Bytes().begin() + static_cast<long>(c.head.size())), c.head);

        std::stringstream stream;  // the stream form writes and reads the same bytes
        CArchive sout = CArchive::ForStoring(stream);
        sout.WriteString(text);
        sout.WriteInt32(7);
        EXPECT_EQ(stream.str(), std::string(out.Bytes().begin(), out.Bytes().end()));
        EXPECT_TRUE(sout.Bytes().empty());

        CArchive in = CArchive::ForLoading(out.Bytes());
        EXPECT_EQ(in.ReadString(), text);
        EXPECT_EQ(in.ReadInt32(), 7);
        CArchive sin = CArchive::ForLoading(stream);
        EXPECT_EQ(sin.ReadString(), text);
        EXPECT_EQ(sin.ReadInt32(), 7);
        EXPECT_EQ(in.IsOk() && sin.IsOk(), true);
    }
}

TEST(Archive, TheFirstErrorSticks) {
    // A 32-bit length far beyond the data: the read ends at the data, not in a huge allocation.
    const Bytes corrupt = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'};
    // The escapes lead to the length 0x7FFFFFFF, with two characters behind it.
    CArchive in = CArchive::ForLoading(corrupt);
    EXPECT_EQ(in.ReadString(), "");
    EXPECT_EQ(in.GetError(), CArchive::Error::EndOfFile);
    in.SetError(CArchive::Error::BadSchema);
    EXPECT_EQ(in.GetError(), CArchive::Error::EndOfFile);
    EXPECT_EQ(in.ReadInt32(), 0);

    // Two bytes, half of what a 32-bit number needs.
    std::istringstream stream(std::string("\x01\x02", 2));
    CArchive sin = CArchive::ForLoading(stream);
    EXPECT_EQ(sin.ReadInt32(), 0);
    EXPECT_EQ(sin.GetError(), CArchive::Error::EndOfFile);

    CArchive wrong = CArchive::ForLoading(Bytes{1, 2, 3, 4});
    wrong.WriteInt32(1);
    EXPECT_EQ(wrong.GetError(), CArchive::Error::WrongMode);
    EXPECT_EQ(wrong.ReadInt32(), 0);  // nothing is read after an error

    CArchive store = CArchive::ForStoring();
    store.WriteInt32(1);
    EXPECT_EQ(store.ReadInt32(), 0);
    EXPECT_EQ(store.GetError(), CArchive::Error::WrongMode);
    store.WriteInt32(2);
    EXPECT_EQ(store.Bytes().size(), 4u);  // nor written
    EXPECT_STRNE(CArchive::ErrorText(CArchive::Error::BadIndex), CArchive::ErrorText(CArchive::Error::BadSchema));
}

}  // namespace
