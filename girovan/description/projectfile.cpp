#include "girovan/description/projectfile.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <system_error>

#include "platform/file/atomicfile.h"
#include "platform/text/utf.h"

namespace girovan {

namespace {

std::string ErrorText(const std::string& path, int line, const std::string& reason) {
    std::string text = path;
    if (line > 0) text += ", line " + std::to_string(line);
    return text + ": " + reason;
}

// ---------------------------------------------------------------------------------------------
// Writing

void AppendFixed(std::string& out, double value, int decimals, int width) {
    char buffer[400];  // the widest finite double in fixed notation with 7 decimals fits
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string_view digits(buffer, ec == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
    // A value that rounds to zero is written without a sign ("0.00000", not "-0.00000").
    if (!digits.empty() && digits.front() == '-' && digits.find_first_not_of("-0.") == std::string_view::npos)
        digits.remove_prefix(1);
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), ' ');
    out += digits;
}

void AppendLineEnd(std::string& out) { out += kProjectLineEnd; }

// ---------------------------------------------------------------------------------------------
// Reading

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || IsLineEnd(c); }
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The rule of the CIF import, applied line by line: bytes that form valid UTF-8 are UTF-8,
// anything else is ISO 8859-1, one character a byte.
bool IsUtf8(std::string_view bytes) {
    bool ascii = true;
    for (const char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return true;
    return platform::text::Utf16ToUtf8(platform::text::Utf8ToUtf16(bytes)) == bytes;
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::u16string wide;
    wide.reserve(bytes.size());
    for (const char c : bytes) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    return platform::text::Utf16ToUtf8(wide);
}

// The 1-based line of byte `pos`, line ends counted as the reader counts them.
int LineOf(std::string_view text, std::size_t pos) {
    int line = 1;
    for (std::size_t k = 0; k < pos; ++k) {
        if (text[k] == '\n' || (text[k] == '\r' && (k + 1 >= text.size() || text[k + 1] != '\n'))) ++line;
    }
    return line;
}

// The largest project file read. An atom line takes about 100 bytes, so this holds some
// 160,000 atoms, far more than the optical calculation can take on (for 3,000 unit-cell atoms
// its complex 3N x 3N matrix alone needs 1.3 GB); and the per-atom arrays that the atom count
// on line 7 makes the reader allocate before the atoms are read (the count is bounded by what
// the rest of the file can hold, 19 bytes an atom) stay near 200 MB.
constexpr std::uint64_t kMaxProjectBytes = 16u << 20;

// The shortest text one atom line can take: ten one-character numbers with one separator each.
constexpr std::size_t kShortestAtomText = 19;

class Reader {
public:
    Reader(std::string_view text, const std::string& path) : m_text(text), m_path(path) {}

    // Up to `max` characters before the end of the current line, as UTF-8 (see IsUtf8, which
    // decides for the whole line); the line is not left.
    std::string Text(std::size_t max) {
        std::size_t lineEnd = m_lineStart;
        while (lineEnd < m_text.size() && !IsLineEnd(m_text[lineEnd])) ++lineEnd;
        const bool utf8 = IsUtf8(m_text.substr(m_lineStart, lineEnd - m_lineStart));
        const std::size_t start = m_pos;
        for (std::size_t count = 0; m_pos < lineEnd && count < max; ++count) {
            ++m_pos;
            if (utf8)
                while (m_pos < lineEnd && IsContinuationByte(m_text[m_pos])) ++m_pos;
        }
        const std::string_view taken = m_text.substr(start, m_pos - start);
        return utf8 ? std::string(taken) : Latin1ToUtf8(taken);
    }

    void SkipRestOfLine() {
        while (m_pos < m_text.size() && !IsLineEnd(m_text[m_pos])) ++m_pos;
        SkipLineEnd();
    }

    int Integer() {
        std::string_view token = Token();
        const std::string_view digits = WithoutPlus(token);
        int value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
            Fail("\"" + std::string(token) + "\" is not an integer");
        return value;
    }

    double Real() {
        std::string_view token = Token();
        const std::string_view digits = WithoutPlus(token);
        // A digit or a point must lead: from_chars would also take "inf" and "nan".
        std::string_view body = digits;
        if (!body.empty() && body.front() == '-') body.remove_prefix(1);
        if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.'))
            Fail("\"" + std::string(token) + "\" is not a number");
        double value = 0.0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec != std::errc() || end != digits.data() + digits.size())
            Fail("\"" + std::string(token) + "\" is not a number");
        return value;
    }

    std::size_t Remaining() const { return m_text.size() - m_pos; }
    int Line() const { return m_line; }

    [[noreturn]] void Fail(const std::string& reason) const { throw ProjectFileError(m_path, m_line, reason); }

private:
    void SkipLineEnd() {
        if (m_pos >= m_text.size()) return;
        if (m_text[m_pos] == '\r') {
            ++m_pos;
            if (m_pos < m_text.size() && m_text[m_pos] == '\n') ++m_pos;
        } else if (m_text[m_pos] == '\n') {
            ++m_pos;
        } else {
            return;
        }
        ++m_line;
        m_lineStart = m_pos;
    }

    std::string_view Token() {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) {
            if (IsLineEnd(m_text[m_pos]))
                SkipLineEnd();
            else
                ++m_pos;
        }
        if (m_pos >= m_text.size()) Fail("unexpected end of file");
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && !IsBlank(m_text[m_pos])) ++m_pos;
        return m_text.substr(start, m_pos - start);
    }

    // from_chars takes a leading minus but no plus.
    static std::string_view WithoutPlus(std::string_view token) {
        if (token.size() > 1 && token.front() == '+' && token[1] != '-' && token[1] != '+') token.remove_prefix(1);
        return token;
    }

    std::string_view m_text;
    const std::string& m_path;
    std::size_t m_pos = 0;
    std::size_t m_lineStart = 0;
    int m_line = 1;
};

}  // namespace

ProjectFileError::ProjectFileError(const std::string& path, int line, const std::string& reason)
    : std::runtime_error(ErrorText(path, line, reason)), m_path(path), m_line(line) {}

ProjectFileError::ProjectFileError(const std::string& path, const std::string& message)
    : std::runtime_error(message), m_path(path), m_line(0) {}

std::string FormatProject(const ProgramState& state) {
    const TCryst& c = state.Cryst;
    std::string out;
    out += c.Title.str();
    AppendLineEnd(out);

    const bool switches[] = {state.OptRotation, state.EllipsoidsOut, state.EllipsoidAxes, state.Renormalise};
    for (std::size_t k = 0; k < 4; ++k) {
        if (k > 0) out += "  ";
        out += switches[k] ? '1' : '0';
    }
    AppendLineEnd(out);

    out += platform::text::Utf16ToUtf8(c.SpaceGroup);
    AppendLineEnd(out);

    const double cell[] = {c.CellA, c.CellB, c.CellC, c.CellAlpha, c.CellBeta, c.CellGamma};
    for (std::size_t k = 0; k < 6; ++k) {
        if (k > 0) out += "   ";
        AppendFixed(out, cell[k], 4, 4);
    }
    AppendLineEnd(out);

    AppendFixed(out, state.EwaldR, 7, 7);
    out += "  ";
    AppendFixed(out, state.EwaldRS, 7, 7);
    AppendLineEnd(out);

    AppendFixed(out, c.Lambda, 5, 5);
    out += "   ";
    AppendFixed(out, c.MeanIndex, 5, 5);
    out += "   " + std::to_string(c.DirU) + "    " + std::to_string(c.DirV) + "    " + std::to_string(c.DirW);
    AppendLineEnd(out);

    out += std::to_string(c.NAsym);
    AppendLineEnd(out);

    for (int i = 1; i <= c.NAsym; ++i) {
        out += c.AsymLabels[i].str();
        out += "   ";
        const double values[] = {c.AsymPos[1][i],      c.AsymPos[2][i],      c.AsymPos[3][i],      c.AsymPos[4][i],
                                 c.AsymPolar[1][1][i], c.AsymPolar[2][2][i], c.AsymPolar[3][3][i], c.AsymPolar[2][3][i],
                                 c.AsymPolar[1][3][i], c.AsymPolar[1][2][i]};
        for (std::size_t k = 0; k < 10; ++k) {
            if (k > 0) out += "  ";
            AppendFixed(out, values[k], 5, 5);
        }
        AppendLineEnd(out);
    }
    return out;
}

void WriteProject(const ProgramState& state, const std::string& path) {
    const std::string error = platform::file::WriteFileAtomically(path, FormatProject(state));
    if (!error.empty()) throw ProjectFileError(path, error);
}

void ParseProject(ProgramState& state, std::string_view text, const std::string& path) {
    // A NUL byte cannot stand in a line of text (and would end the text it fell into when
    // handed on to the crystal component), so the file is refused before anything is read.
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) throw ProjectFileError(path, LineOf(text, nul), "the line holds a NUL byte");

    TCryst& c = state.Cryst;
    Reader in(text, path);
    c.CurAsymAtom = 1;

    c.Title = in.Text(80);
    in.SkipRestOfLine();

    state.OptRotation = in.Integer() == 1;
    state.EllipsoidsOut = in.Integer() == 1;
    state.EllipsoidAxes = in.Integer() == 1;
    state.Renormalise = in.Integer() == 1;
    in.SkipRestOfLine();

    c.SpaceGroup = platform::text::Utf8ToUtf16(in.Text(std::string_view::npos));
    in.SkipRestOfLine();

    for (double* field : {&c.CellA, &c.CellB, &c.CellC, &c.CellAlpha, &c.CellBeta, &c.CellGamma}) *field = in.Real();
    in.SkipRestOfLine();

    state.EwaldR = in.Real();
    state.EwaldRS = in.Real();
    in.SkipRestOfLine();

    c.Lambda = in.Real();
    c.MeanIndex = in.Real();
    c.DirU = in.Integer();
    c.DirV = in.Integer();
    c.DirW = in.Integer();
    in.SkipRestOfLine();
    state.EwaldRS = CubeRootOfVolume(CellVolumeOf(c));

    const int count = in.Integer();
    if (count < 0) in.Fail("atom count " + std::to_string(count) + " is negative");
    if (static_cast<std::size_t>(count) > in.Remaining() / kShortestAtomText + 1)
        in.Fail("atom count " + std::to_string(count) + " is more than the rest of the file holds");
    c.NAsym = count;
    state.SizeArrays();
    in.SkipRestOfLine();

    for (int i = 1; i <= c.NAsym; ++i) {
        c.CurAsymAtom = i;
        c.AsymLabels[i] = in.Text(4);
        for (int k = 1; k <= 4; ++k) c.AsymPos[k][i] = in.Real();
        static constexpr int kComponents[6][2] = {{1, 1}, {2, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}};
        for (const auto& ij : kComponents) c.AsymPolar[ij[0]][ij[1]][i] = in.Real();
        c.AsymPolar[3][2][i] = c.AsymPolar[2][3][i];
        c.AsymPolar[3][1][i] = c.AsymPolar[1][3][i];
        c.AsymPolar[2][1][i] = c.AsymPolar[1][2][i];
        in.SkipRestOfLine();
    }
}

void ReadProject(ProgramState& state, const std::string& path) {
    std::string error;
    const std::optional<std::string> text = platform::file::ReadRegularFile(path, kMaxProjectBytes, error);
    if (!text) throw ProjectFileError(path, error);
    ParseProject(state, *text, path);
}

}  // namespace girovan
