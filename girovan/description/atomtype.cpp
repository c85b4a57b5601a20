/*
 * Reads an element type out of an atom label in one pass from left to right, and builds a short
 * ordered list of candidates from the typed text and two such readings.
 */
#include "girovan/description/atomtype.h"

#include <algorithm>

namespace girovan {

namespace {

constexpr std::size_t kTypeLabelLength = 19;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string TypeFromLabel(std::string_view label, int maxLetters) {
    const std::string_view s = label.substr(0, kTypeLabelLength);
    std::string type;
    std::size_t i = 0;
    while (i < s.size() && IsDigit(s[i])) type += s[i++];
    for (int letters = 0; letters < maxLetters && i < s.size() && IsLetter(s[i]); ++letters) type += s[i++];
    std::string digits;
    // Digits wait until a sign claims them, and those left waiting at the end are dropped. Letters
    // here are skipped without clearing the digits, so "Fe1A2+" gives "Fe12+".
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (IsDigit(c)) {
            digits += c;
        } else if (c == '+' || c == '-') {
            type += digits;
            type += c;
            digits.clear();
        }
    }
    return type;
}

std::vector<std::string> AtomTypeCandidates(std::string_view typed) {
    std::vector<std::string> candidates;
    const auto add = [&candidates](std::string text) {
        if (!text.empty() && std::find(candidates.begin(), candidates.end(), text) == candidates.end())
            candidates.push_back(std::move(text));
    };
    add(std::string(typed));
    add(TypeFromLabel(typed, 2));
    // "Co1" adds "C" here after "Co"; for "O" all three texts agree and one remains.
    add(TypeFromLabel(typed, 1));
    return candidates;
}

}  // namespace girovan
