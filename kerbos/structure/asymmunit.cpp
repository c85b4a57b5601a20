#include "kerbos/structure/asymmunit.h"

#include <string>
#include <string_view>
#include <vector>

#include "kerbos/core/textconv.h"

namespace {

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Narrow(const char16_t* text) { return Utf16ToUtf8(text); }

}  // namespace

CAsymmUnit::CAsymmUnit() = default;

CAsymmUnit::CAsymmUnit(const CAsymmUnit& other) : m_Sites(other.m_Sites) { AdoptSites(); }

CAsymmUnit& CAsymmUnit::operator=(const CAsymmUnit& other) {
    if (this != &other) {
        m_Sites = other.m_Sites;
        m_LabelIndexValid = false;
        AdoptSites();
    }
    return *this;
}

CAsymmUnit::~CAsymmUnit() = default;

void CAsymmUnit::AdoptSites() {
    for (CAsymmSite& site : m_Sites) site.m_Owner = this;
}

void CAsymmUnit::UpdateLabelIndex() const {
    if (m_LabelIndexValid) return;
    m_LabelIndex.clear();
    for (std::size_t i = 0; i < m_Sites.size(); ++i) m_LabelIndex.emplace(m_Sites[i].m_Label, static_cast<int>(i));
    // The change that invalidated the index may have freed a number.
    m_FreeNumberHints.clear();
    m_LabelIndexValid = true;
}

int CAsymmUnit::FindSite(const char* label) const {
    if (!label) return -1;
    UpdateLabelIndex();
    const auto it = m_LabelIndex.find(label);
    return it == m_LabelIndex.end() ? -1 : it->second;
}

int CAsymmUnit::FindSiteW(const char16_t* label) const { return FindSite(Narrow(label).c_str()); }

int CAsymmUnit::AddSite(const CAsymmSite& site) {
    if (site.m_Label.empty() || FindSite(site.m_Label.c_str()) >= 0) return -1;
    const std::size_t capacity = m_Sites.capacity();
    m_Sites.push_back(site);
    // Sites copied by a reallocation have lost their owner; otherwise only the new one lacks it.
    if (m_Sites.capacity() != capacity) {
        AdoptSites();
    } else {
        m_Sites.back().m_Owner = this;
    }
    const int index = static_cast<int>(m_Sites.size()) - 1;
    if (m_LabelIndexValid) m_LabelIndex.emplace(m_Sites.back().m_Label, index);
    return index;
}

int CAsymmUnit::DeleteSite(int i) {
    if (i < 0 || i >= GetNSites()) return 0;
    m_Sites.erase(m_Sites.begin() + i);
    m_LabelIndexValid = false;
    AdoptSites();
    return 1;
}

void CAsymmUnit::DeleteAllSites() {
    m_Sites.clear();
    m_LabelIndexValid = false;
}

std::string CAsymmUnit::GenerateLabel(const char* type) const {
    // [mass number] letters [charge number] [sign], nothing after.
    const char* p = type ? type : "";
    while (IsAsciiDigit(*p)) ++p;
    std::string letters;
    while (IsAsciiLetter(*p)) letters += *p++;
    while (IsAsciiDigit(*p)) ++p;
    if (*p == '+' || *p == '-') ++p;
    // Trailing blanks are no part of the type: hosts that keep labels in fixed-width fields
    // (project files pad them to four characters) hand them on as type texts, and the atom
    // must not be refused for it.
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '\0' || letters.empty()) return std::string();
    // The smallest free n is searched from the last one found for these letters: while sites
    // are only added it can only grow, so generating the labels of many atoms of one element
    // costs one lookup each rather than a pass over all sites.
    UpdateLabelIndex();
    std::size_t& n = m_FreeNumberHints[letters];
    if (n == 0) n = 1;
    while (m_LabelIndex.count(letters + std::to_string(n)) != 0) ++n;
    return letters + std::to_string(n);
}
