// The asymmetric unit: the sites of a structure in insertion order, with unique labels.
//
// Conventions:
//  - Indices are 0-based; index lookups give -1 for "not found".
//  - Narrow text is UTF-8; the W twins take UTF-16. Null text pointers count as empty.
#ifndef KERBOS_STRUCTURE_ASYMMUNIT_H
#define KERBOS_STRUCTURE_ASYMMUNIT_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "kerbos/kerbos_export.h"
#include "kerbos/structure/asymmsite.h"

// The sites of the asymmetric unit in insertion order. Labels are unique. References returned
// by GetSite stay valid until the next addition or deletion.
class KERBOS_API CAsymmUnit {
public:
    CAsymmUnit();
    // Copies the sites and makes this unit their owner.
    CAsymmUnit(const CAsymmUnit& other);
    CAsymmUnit& operator=(const CAsymmUnit& other);
    virtual ~CAsymmUnit();

    int GetNSites() const { return static_cast<int>(m_Sites.size()); }
    // i must lie in 0..GetNSites() - 1.
    CAsymmSite& GetSite(int i) { return m_Sites[static_cast<std::size_t>(i)]; }
    const CAsymmSite& GetSite(int i) const { return m_Sites[static_cast<std::size_t>(i)]; }
    int FindSite(const char* label) const;
    int FindSiteW(const char16_t* label) const;

    // Appends a copy owned by this unit; -1 when its label is empty or already in use.
    int AddSite(const CAsymmSite& site);
    // 1 when index i existed and was removed; the rest keep their order.
    int DeleteSite(int i);
    void DeleteAllSites();

    // The letters of a type text [mass number] letters [charge number] [sign] followed by the
    // smallest n >= 1 that makes a label not yet used; empty when the type does not split so.
    std::string GenerateLabel(const char* type) const;

private:
    friend class CAsymmSite;  // a relabelled site invalidates the label index

    void AdoptSites();
    // Rebuilds the label index when a change has made it invalid.
    void UpdateLabelIndex() const;

    std::vector<CAsymmSite> m_Sites;
    // Label -> index, so that lookups (one or more per atom operation) stay constant-time for
    // structures of thousands of sites; rebuilt on the next lookup after a change it does not
    // follow (deletion, relabelling, assignment).
    mutable std::unordered_map<std::string, int> m_LabelIndex;
    mutable bool m_LabelIndexValid = false;
    // Letters of a generated label -> a number at or below the smallest one still free for them
    // (GenerateLabel). Cleared when the index is rebuilt: only the changes the index does not
    // follow (deletion, relabelling, assignment) can free a number.
    mutable std::unordered_map<std::string, std::size_t> m_FreeNumberHints;
};

#endif
