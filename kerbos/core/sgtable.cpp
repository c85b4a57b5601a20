#include "kerbos/core/sgtable.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

#include "kerbos/core/sgerror.h"

namespace kerbos {
namespace {

struct ClassicSymbolEntry {
    int Row;
    const char* Symbol;
};

#include "kerbos/core/generated/sgtable.inc"

constexpr int kMaxSymbolChars = 20;
constexpr int kMaxCodeChars = 5;
constexpr int kNumberOfGroups = 230;

// Locale-free character classes: the input is 8-bit text of any code page.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(char c) { return IsDigit(c) || IsLetter(c); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsMonoclinic(int number) { return number >= 3 && number <= 15; }

// Axis codes in the order they are tried; the list runs longest first, so the first entry that
// is a prefix of the text is the longest one.
struct AxisCodeEntry {
    const char* Text;
    const char* Canonical;
};

constexpr AxisCodeEntry kAxisCodes[] = {
    {"abc", "abc"},  {"ba-c", "ba-c"}, {"cab", "cab"},  {"-cba", "-cba"}, {"bca", "bca"}, {"a-cb", "a-cb"},
    {"bac", "ba-c"}, {"cba", "-cba"},  {"acb", "a-cb"}, {"-b", "-b"},     {"b-", "-b"},   {"bb", "-b"},
    {"-c", "-c"},    {"c-", "-c"},     {"bc", "-c"},    {"cb", "-c"},     {"-a", "-a"},   {"a-", "-a"},
    {"ba", "-a"},    {"ab", "-a"},     {"b", "b"},      {"c", "c"},       {"a", "a"},
};

// Case-insensitive prefix test; returns the prefix length or 0.
int PrefixLength(const char* text, const char* prefix) {
    int n = 0;
    for (; prefix[n]; ++n) {
        if (ToLower(text[n]) != prefix[n]) return 0;
    }
    return n;
}

bool ApplyAxisCode(const char*& text, SettingCode& result) {
    for (const AxisCodeEntry& entry : kAxisCodes) {
        const int n = PrefixLength(text, entry.Text);
        if (n > 0) {
            std::strcpy(result.AxisCode, entry.Canonical);
            text += n;
            return true;
        }
    }
    return false;
}

bool ApplyChoiceCharacter(char c, SettingCode& result) {
    switch (c) {
        case '1':
        case '2':
            result.OriginChoice = c;
            result.CellChoice = c;
            return true;
        case '3': result.CellChoice = c; return true;
        case 'S':
        case 's':
            result.OriginChoice = '1';
            result.OriginLetter = true;
            return true;
        case 'Z':
        case 'z':
            result.OriginChoice = '2';
            result.OriginLetter = true;
            return true;
        case 'H':
        case 'h': result.Basis = 'H'; return true;
        case 'R':
        case 'r': result.Basis = 'R'; return true;
        default: return false;
    }
}

// What the user asked for, after the symbol text has been taken apart.
struct Request {
    int Number = 0;                // from a number or a Schoenflies symbol; 0 for a Hermann-Mauguin symbol
    const char* Symbol = nullptr;  // compact Hermann-Mauguin symbol, or null
    SettingCode Code;
};

enum LabelMatch { kNoLabel = 0, kFirstLabel = 1, kSecondLabel = 2 };

bool IsLabelFiller(char c) { return c == '_' || c == ' '; }

const char* SkipFiller(const char* p, const char* end) {
    while (p < end && IsLabelFiller(*p)) ++p;
    return p;
}

// The three readings under which a label may be written by a user.
enum LabelReading {
    kBarAsMinusOrB,     // "-4" written "-4" or "b4"
    kBarAfterDigit,     // "-4" written "4-" or "4b"
    kCubicBarOptional,  // "-3" written "3" (groups 195..230)
};

// Compares the label [label, end) with the compact input, ignoring case and the label's
// underscores and blanks.
bool LabelMatchesAs(const char* label, const char* end, const char* input, LabelReading reading) {
    const char* l = SkipFiller(label, end);
    const char* s = input;
    while (l < end) {
        const char c = *l;
        const char* next = SkipFiller(l + 1, end);
        if (c == '-' && reading == kBarAsMinusOrB) {
            if (*s != '-' && ToLower(*s) != 'b') return false;
            ++s;
        } else if (c == '-' && reading == kBarAfterDigit && next < end && IsDigit(*next)) {
            if (s[0] != *next || (s[1] != '-' && ToLower(s[1]) != 'b')) return false;
            s += 2;
            next = SkipFiller(next + 1, end);
        } else if (c == '-' && reading == kCubicBarOptional && next < end && *next == '3') {
            if (*s == '-') ++s;
        } else {
            if (*s == '\0' || ToLower(c) != ToLower(*s)) return false;
            ++s;
        }
        l = next;
    }
    return *s == '\0';
}

bool LabelMatches(const char* label, const char* end, const char* input, int number) {
    // Every reading compares a leading lattice letter literally: a cheap early miss.
    if (label < end && IsLetter(*label) && ToLower(*label) != ToLower(*input)) return false;
    return LabelMatchesAs(label, end, input, kBarAsMinusOrB) || LabelMatchesAs(label, end, input, kBarAfterDigit) ||
           (number >= 195 && number <= 230 && LabelMatchesAs(label, end, input, kCubicBarOptional));
}

const char* ClassicSymbolOf(const T_TabSgName* row) {
    const int index = SettingsRowIndex(row);
    return index < 0 ? nullptr : SettingsClassicSymbol(index);
}

// Which of the row's first two labels (or its classic alias, which counts as the first) the
// compact symbol matches.
LabelMatch MatchRowLabels(const T_TabSgName& row, const char* symbol) {
    const char* labels = row.SgLabels;
    for (int which = kFirstLabel; which <= kSecondLabel; ++which) {
        const char* end = std::strstr(labels, " = ");
        if (!end) end = labels + std::strlen(labels);
        if (LabelMatches(labels, end, symbol, row.SgNumber)) return static_cast<LabelMatch>(which);
        if (*end == '\0') break;
        labels = end + 3;
    }
    if (const char* classic = ClassicSymbolOf(&row)) {
        if (LabelMatches(classic, classic + std::strlen(classic), symbol, row.SgNumber)) return kFirstLabel;
    }
    return kNoLabel;
}

bool SameOriginChoice(char requested, char row) {
    const bool requestedFirst = requested == ' ' || requested == '1';
    const bool rowFirst = row == ' ' || row == '1';
    return (requestedFirst && rowFirst) || (requested == '2' && row == '2');
}

// Triclinic and orthorhombic to cubic rows.
bool AcceptsOtherRow(const SettingCode& in, const SettingCode& row, LabelMatch match) {
    if (row.Basis != ' ') {
        return in.OriginChoice == ' ' && in.CellChoice == ' ' && in.AxisCode[0] == '\0' &&
               (in.Basis == row.Basis || (in.Basis == ' ' && row.Basis == 'H'));
    }
    if (in.Basis != ' ' || !SameOriginChoice(in.OriginChoice, row.OriginChoice)) return false;
    if (in.AxisCode[0] != '\0') {
        return std::strcmp(in.AxisCode, row.AxisCode) == 0 ||
               (row.AxisCode[0] == '\0' && std::strcmp(in.AxisCode, "abc") == 0);
    }
    return match != kNoLabel || row.AxisCode[0] == '\0';
}

bool AcceptsMonoclinicRow(const SettingCode& in, const SettingCode& row, LabelMatch match) {
    if (in.OriginLetter || in.Basis != ' ' || std::strlen(in.AxisCode) > 2) return false;
    const char* wanted = in.AxisCode[0] != '\0' ? in.AxisCode : (match == kSecondLabel ? row.AxisCode : "b");
    if (std::strcmp(row.AxisCode, wanted) != 0) return false;
    if (match == kSecondLabel && in.CellChoice == ' ') return true;
    const char cell = (in.CellChoice == ' ' && row.CellChoice == '1') ? '1' : in.CellChoice;
    return cell == row.CellChoice || (row.CellChoice == ' ' && cell == '1');
}

bool ParseRowCode(const T_TabSgName& row, SettingCode& code) {
    if (ParseSettingCode(row.Extension, code)) return true;
    SetSgError("Internal Error: Corrupt TabSgName");
    return false;
}

// Outcome of one scan: a row, nothing, or a corrupt row that ends the lookup.
struct ScanResult {
    const T_TabSgName* Row = nullptr;
    bool Corrupt = false;
};

// Scans the rows in order with the given compact symbol (null for a number request). With
// monoclinicOnly, stops at the first row numbered above 15 and skips groups 1 and 2.
ScanResult Scan(const T_TabSgName* rows, int nRows, const Request& request, const char* symbol, bool monoclinicOnly) {
    ScanResult result;
    for (int i = 0; i < nRows; ++i) {
        const T_TabSgName& row = rows[i];
        if (monoclinicOnly && row.SgNumber > 15) break;
        if (monoclinicOnly && !IsMonoclinic(row.SgNumber)) continue;
        LabelMatch match = kNoLabel;
        if (symbol) {
            match = MatchRowLabels(row, symbol);
            if (match == kNoLabel) continue;
        } else if (row.SgNumber != request.Number) {
            continue;
        }
        SettingCode rowCode;
        if (!ParseRowCode(row, rowCode)) {
            result.Corrupt = true;
            return result;
        }
        const bool accepted = IsMonoclinic(row.SgNumber) ? AcceptsMonoclinicRow(request.Code, rowCode, match)
                                                         : AcceptsOtherRow(request.Code, rowCode, match);
        if (accepted) {
            result.Row = &row;
            return result;
        }
    }
    return result;
}

bool MatchesSchoenflies(const char* entry, const char* symbol) {
    for (; *entry; ++entry, ++symbol) {
        if (*symbol == '\0') return false;
        if (*entry == '^') {
            if (IsAlnum(*symbol)) return false;
        } else if (ToLower(*entry) != ToLower(*symbol)) {
            return false;
        }
    }
    return *symbol == '\0';
}

// Number of a compact text made only of digits, 1..230; 0 otherwise.
int GroupNumberOf(const char* text) {
    int value = 0;
    for (const char* p = text; *p; ++p) {
        if (!IsDigit(*p)) return 0;
        value = value * 10 + (*p - '0');
        if (value > kNumberOfGroups) return 0;
    }
    return value;
}

// Copies text without white space and underscores into buffer (capacity max + 1); false when
// more than max characters remain.
bool Compact(const char* begin, const char* end, char* buffer, int max) {
    int n = 0;
    for (const char* p = begin; p < end; ++p) {
        if (IsBlank(*p) || *p == '_') continue;
        if (n == max) return false;
        buffer[n++] = *p;
    }
    buffer[n] = '\0';
    return true;
}

// Merges a choice from the symbol's suffix with one from the setting code; a blank takes the
// other, two different choices conflict.
bool MergeChoice(char fromSuffix, char& fromCode) {
    if (fromSuffix == ' ') return true;
    if (fromCode == ' ') {
        fromCode = fromSuffix;
        return true;
    }
    return fromCode == fromSuffix;
}

// Writes the compact symbol as a full monoclinic symbol for unique axis a, b or c:
// "P21/c" -> "P21/c11", "P121/c1", "P1121/c".
void FullMonoclinicSymbol(const char* symbol, char axis, char* out) {
    out[0] = symbol[0];
    out[1] = '\0';
    const char* rest = symbol + 1;
    if (axis == 'a') {
        std::strcat(out, rest);
        std::strcat(out, "11");
    } else if (axis == 'b') {
        std::strcat(out, "1");
        std::strcat(out, rest);
        std::strcat(out, "1");
    } else {
        std::strcat(out, "11");
        std::strcat(out, rest);
    }
}

}  // namespace

bool ParseSettingCode(const char* code, SettingCode& result) {
    result = SettingCode();
    if (!code) return false;
    const char* p = code;
    if (*p == '\0') return true;
    if (ApplyChoiceCharacter(*p, result)) {
        ++p;
        if (*p != '\0' && !ApplyAxisCode(p, result)) return false;
        return *p == '\0';
    }
    if (!ApplyAxisCode(p, result)) return false;
    if (*p != '\0' && ApplyChoiceCharacter(*p, result)) ++p;
    return *p == '\0';
}

const T_TabSgName* FindSettingEntryIn(const T_TabSgName* rows, int nRows, const char* text, char convention) {
    if (!text || !rows) return nullptr;
    switch (convention) {
        case ' ':
        case 'A':
        case 'I':
        case '1': break;
        default: return nullptr;
    }

    const char* colon = std::strchr(text, ':');
    const char* symbolEnd = colon ? colon : text + std::strlen(text);
    char symbol[kMaxSymbolChars + 1];
    char codeText[kMaxCodeChars + 1] = "";
    if (!Compact(text, symbolEnd, symbol, kMaxSymbolChars) || symbol[0] == '\0') return nullptr;
    if (colon && !Compact(colon + 1, colon + 1 + std::strlen(colon + 1), codeText, kMaxCodeChars)) return nullptr;

    // A basis or origin choice written straight after the symbol: "R-3R", "PnnnZ".
    char suffixOrigin = ' ';
    char suffixBasis = ' ';
    bool suffixLetter = false;
    int length = static_cast<int>(std::strlen(symbol));
    if (length >= 2) {
        switch (symbol[length - 1]) {
            case 'H':
            case 'h': suffixBasis = 'H'; break;
            case 'R':
            case 'r': suffixBasis = 'R'; break;
            case 'S':
            case 's':
                suffixOrigin = '1';
                suffixLetter = true;
                break;
            case 'Z':
            case 'z':
                suffixOrigin = '2';
                suffixLetter = true;
                break;
            default: break;
        }
        if (suffixBasis != ' ' || suffixOrigin != ' ') symbol[--length] = '\0';
    }

    Request request;
    if (IsLetter(symbol[0])) {
        for (int n = 1; n <= kNumberOfGroups; ++n) {
            if (MatchesSchoenflies(kSchoenflies[n - 1], symbol)) {
                request.Number = n;
                break;
            }
        }
        if (request.Number == 0) request.Symbol = symbol;
    } else {
        request.Number = GroupNumberOf(symbol);
        if (request.Number == 0) return nullptr;
    }

    SettingCode& code = request.Code;
    if (!ParseSettingCode(codeText, code)) return nullptr;
    if (!MergeChoice(suffixOrigin, code.OriginChoice) || !MergeChoice(suffixBasis, code.Basis)) return nullptr;
    if (code.OriginChoice != ' ' && code.Basis != ' ') return nullptr;
    code.OriginLetter = code.OriginLetter || suffixLetter;

    ScanResult found = Scan(rows, nRows, request, request.Symbol, false);
    if (found.Row || found.Corrupt || !request.Symbol || std::strlen(code.AxisCode) > 2) return found.Row;

    // Monoclinic symbols written short with the unique axis implied: try them as full symbols.
    char full[kMaxSymbolChars + 3];
    const char axisLetter = code.AxisCode[0] == '-' ? code.AxisCode[1] : code.AxisCode[0];
    FullMonoclinicSymbol(symbol, (axisLetter == 'a' || axisLetter == 'c') ? axisLetter : 'b', full);
    found = Scan(rows, nRows, request, full, true);
    if (found.Row || found.Corrupt || code.AxisCode[0] != '\0') return found.Row;

    FullMonoclinicSymbol(symbol, 'c', full);
    found = Scan(rows, nRows, request, full, true);
    if (found.Row || found.Corrupt) return found.Row;

    // An old style that appends the unique axis: "P21a" is P 21 1 1.
    const char last = ToLower(symbol[length - 1]);
    if (length - 1 < 2 || (last != 'a' && last != 'b' && last != 'c')) return nullptr;
    char stripped[kMaxSymbolChars + 1];
    std::memcpy(stripped, symbol, static_cast<size_t>(length - 1));
    stripped[length - 1] = '\0';
    FullMonoclinicSymbol(stripped, last, full);
    return Scan(rows, nRows, request, full, true).Row;
}

}  // namespace kerbos

const T_TabSgName* SettingsTable() { return kerbos::kSettingRows; }

const T_TabSgName* SettingsRow(int i) { return (i >= 0 && i < nTabSgName) ? &kerbos::kSettingRows[i] : nullptr; }

int SettingsRowIndex(const T_TabSgName* row) {
    const T_TabSgName* begin = kerbos::kSettingRows;
    const T_TabSgName* end = begin + nTabSgName;
    // std::less gives a total order even for pointers outside the table.
    if (!row || std::less<const T_TabSgName*>()(row, begin) || !std::less<const T_TabSgName*>()(row, end)) {
        return -1;
    }
    return static_cast<int>(row - begin);
}

const char* SchoenfliesSymbol(int number) {
    return (number >= 1 && number <= kerbos::kNumberOfGroups) ? kerbos::kSchoenflies[number - 1] : nullptr;
}

const char* SettingsClassicSymbol(int i) {
    // The entries are sorted by row.
    const auto* begin = std::begin(kerbos::kClassicSymbols);
    const auto* end = std::end(kerbos::kClassicSymbols);
    const auto* entry = std::lower_bound(begin, end, i,
                                         [](const kerbos::ClassicSymbolEntry& e, int row) { return e.Row < row; });
    return (entry != end && entry->Row == i) ? entry->Symbol : nullptr;
}

const T_TabSgName* FindSettingEntry(const char* text, char convention) {
    return kerbos::FindSettingEntryIn(kerbos::kSettingRows, nTabSgName, text, convention);
}
