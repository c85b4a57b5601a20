// The registry of file-format components, through which CCrystal::Import and CCrystal::Export
// reach the formats: one short-lived FileFormatRegistry per call reads the list of registered
// formats, picks the component by the file's extension, runs it through IFileFormat and loads
// its result into the crystal (or hands the crystal to it), then writes the remembered settings
// back.
//
// Registry layout (keys below the software root; narrow text is UTF-8):
//   SOFTWARE\Farrowdale\quarzel\FileFormats\{clsid}   one key per format component, named by
//       its class identifier in registry text form, with the values
//       Filter (text, "CIF File (*.CIF)|*.CIF|"), Extension (text, upper case, no point: "CIF"),
//       CanImport and CanExport (numbers, non-zero: yes). A key lacking one of the four, or whose
//       four values take more than 1024 bytes together, is ignored.
//   SOFTWARE\Farrowdale\quarzel\Settings\DataDirectory   default value: the directory of the
//       last file chosen in an import or export dialog (per user).
//   SOFTWARE\Farrowdale\quarzel\Settings\LastFormat      default value: carried through
//       unchanged (per user).
// The formats are read from the machine hive first and then from the same key of the user hive:
// a library registered per user (KERBOS_REGISTER_PER_USER=1, see platform/registry/registry.h)
// writes its CIF entry there. Machine entries come first, so for one extension a machine-wide
// format wins over a per-user one.
//
// Conventions:
//  - Import returns 1 when the structure was loaded, else 0 (crystal unchanged). Export returns
//    the component's ok flag, 0 on any failure.
//  - The extension of a path is the text after its last "." (the whole path counts, directory
//    names included), upper-cased; the first registered format with exactly that extension is
//    used.
//  - Warnings go to kerbos::LibraryMessage with the caption "Kerbos" and the warning icon.
//  - Cell angles cross IFileFormat in radians, lengths in Angstrom.
#ifndef KERBOS_STRUCTURE_FILEFORMATREGISTRY_H
#define KERBOS_STRUCTURE_FILEFORMATREGISTRY_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kerbos/ifileformat.h"
#include "kerbos/kerbos_export.h"
#include "kerbos/structure/crystal.h"
#include "platform/registry/registry.h"

namespace kerbos {

enum class FileDialogKind { Open, Save };

// Shows an open or save dialog (title, pipe-form filter, initial directory or empty) and returns
// the chosen full path, or empty when cancelled. The dialog hides its read-only check box, asks
// before overwriting, and has no default extension or initial file name.
using FileDialogHook = std::function<std::string(const std::string& title, const std::string& filter,
                                                 const std::string& initialDirectory, FileDialogKind kind)>;

// Installs the dialog through which a call with an empty path asks for one; returns the previous
// hook. Without a hook such a call returns 0.
KERBOS_API FileDialogHook SetFileDialogHook(FileDialogHook hook);

class KERBOS_API FileFormatRegistry {
public:
    // Reads the format lists and the two settings.
    FileFormatRegistry();
    // Writes the data directory and the last format back.
    virtual ~FileFormatRegistry();
    FileFormatRegistry(const FileFormatRegistry&) = delete;
    FileFormatRegistry& operator=(const FileFormatRegistry&) = delete;

    // Empty path: the "Import Crystal" dialog asks for one.
    int Import(CCrystal& crystal, const std::string& path);
    // Empty path: the "Export Crystal" dialog asks for one.
    int Export(const CCrystal& crystal, const std::string& path);

    const std::vector<std::string>& GetImportClsids() const { return m_ImportClsids; }
    const std::vector<std::string>& GetImportExtensions() const { return m_ImportExtensions; }
    const std::string& GetImportFilter() const { return m_ImportFilter; }
    const std::vector<std::string>& GetExportClsids() const { return m_ExportClsids; }
    const std::vector<std::string>& GetExportExtensions() const { return m_ExportExtensions; }
    const std::string& GetExportFilter() const { return m_ExportFilter; }
    const std::string& GetDataDirectory() const { return m_DataDirectory; }
    const std::string& GetLastFormat() const { return m_LastFormat; }

    // The upper-cased text after the last "." of path; empty without a point.
    static std::string ExtensionOf(std::string_view path);

private:
    void ReadFormats(const platform::registry::Key& formats);
    std::string AskForPath(const char* title, const std::string& filter, FileDialogKind kind);

    std::vector<std::string> m_ImportClsids;
    std::vector<std::string> m_ImportExtensions;
    std::string m_ImportFilter;
    std::vector<std::string> m_ExportClsids;
    std::vector<std::string> m_ExportExtensions;
    std::string m_ExportFilter;
    std::string m_DataDirectory;
    std::string m_LastFormat;
};

// Adds one site to an atom collection with the arrays of IAtoms: position (3), the eight-value
// displacement form, the nine form-factor coefficients, dispersion correction and neutron
// scattering length (2 each).
KERBOS_API HRESULT AddSiteRecord(IAtoms& atoms, const SiteRecord& record);

// Makes CCrystal::Import and CCrystal::Export run a FileFormatRegistry. The library installs
// these hooks when it is loaded; a host that replaces the crystal hooks wholesale calls this
// again afterwards.
KERBOS_API void InstallFileFormatHooks();

}  // namespace kerbos

#endif
