// The file formats and editors of a crystal model live in other modules (the format registry and
// the Qt dialogs). They make themselves known by installing these hooks; CCrystal calls them and
// does the change bookkeeping itself.
//
// Conventions:
//  - importFile / exportFile: 1 success, 0 failure; the path may be empty (ask the user).
//    A successful import has loaded the structure into the crystal it was given.
//  - Dialog hooks return the dialog's result, 1 for OK. They receive the crystal and the part it
//    lets them edit in place (write the edited copy back only on OK or Apply); after OK the
//    crystal maintains with the bit of that part. An Apply inside the dialog maintains through
//    CCrystal::MaintainCrystal(bits) itself.
//  - busyCursor(true) / busyCursor(false) bracket each maintenance run.
//  - An empty member means "not available": file operations and dialogs then return 0.
#ifndef KERBOS_STRUCTURE_CRYSTALHOOKS_H
#define KERBOS_STRUCTURE_CRYSTALHOOKS_H

#include <functional>
#include <string>
#include <utility>

#include "kerbos/kerbos_export.h"

class CCell;
class CSymmetry;
class CAsymmUnit;
class CAsymmSite;
class CCrystal;

namespace kerbos {

struct CrystalHooks {
    std::function<int(CCrystal& crystal, const std::string& path)> importFile;
    std::function<int(const CCrystal& crystal, const std::string& path)> exportFile;
    std::function<long(CCrystal& crystal, CCell& cell)> cellDialog;
    std::function<long(CCrystal& crystal, CSymmetry& symmetry)> symmetryDialog;
    std::function<long(CCrystal& crystal, CAsymmUnit& unit)> asymmetricUnitDialog;
    std::function<long(CCrystal& crystal, CAsymmSite& site)> atomEditDialog;
    // Edits title, formula, Z and comments through the crystal's setters.
    std::function<long(CCrystal& crystal)> crystalInfoDialog;
    std::function<void(bool busy)> busyCursor;
};

// Installs the hooks and returns the previous ones.
KERBOS_API CrystalHooks SetCrystalHooks(CrystalHooks hooks);
KERBOS_API const CrystalHooks& GetCrystalHooks();

// Installs hooks for the lifetime of the guard, then puts the previous ones back.
class ScopedCrystalHooks {
public:
    explicit ScopedCrystalHooks(CrystalHooks hooks) : m_previous(SetCrystalHooks(std::move(hooks))) {}
    ~ScopedCrystalHooks() { SetCrystalHooks(std::move(m_previous)); }
    ScopedCrystalHooks(const ScopedCrystalHooks&) = delete;
    ScopedCrystalHooks& operator=(const ScopedCrystalHooks&) = delete;

private:
    CrystalHooks m_previous;
};

}  // namespace kerbos

#endif
