#include "kerbos/structure/fileformatregistry.h"

#include <array>
#include <span>
#include <utility>

#include "kerbos/core/librarymessage.h"
#include "kerbos/core/textconv.h"
#include "kerbos/structure/cifimport.h"
#include "kerbos/structure/crystalhooks.h"
#include "platform/com/com.h"

namespace kerbos {
namespace {

namespace com = platform::com;
namespace reg = platform::registry;

constexpr const char* kFormatsKey = "SOFTWARE\\Farrowdale\\quarzel\\FileFormats";
constexpr const char* kSettingsKey = "SOFTWARE\\Farrowdale\\quarzel\\Settings";
constexpr const char* kAllFiles = "All Files (*.*)|*.*|";
// The four values of one format key are read in one request into a buffer of this many bytes.
constexpr std::size_t kFormatValuesSize = 1024;
// A setting is read through a path buffer (terminator included).
constexpr std::size_t kSettingSize = 260;
// The directory separator of this platform's paths.
constexpr char kDirectorySeparator = '/';

void Warn(const std::string& text) { ::kerbos::LibraryMessage("Kerbos", text, platform::NotifyIcon::Warning); }

FileDialogHook& DialogHook() {
    static FileDialogHook hook;
    return hook;
}

int IndexOf(const std::vector<std::string>& list, const std::string& text) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == text) return static_cast<int>(i);
    }
    return -1;
}

std::string ReadSetting(const reg::Key& settings, const char* name) {
    reg::Key key;
    std::string text;
    if (settings.Open(name, key) != reg::kSuccess) return {};
    if (key.GetText("", text, kSettingSize) != reg::kSuccess) return {};
    return text;
}

// The text of a failed call on object through interface iid: the error object the call left,
// when the object says that interface leaves one; otherwise the code's own text.
std::string ComErrorText(IUnknown* object, REFIID iid, HRESULT hr) {
    com::ComPtr<ISupportErrorInfo> support;
    if (object && SUCCEEDED(object->QueryInterface(ISupportErrorInfo::kIid, support.PutVoid())) &&
        support->InterfaceSupportsErrorInfo(iid) == S_OK) {
        return com::TakeErrorDescription(hr);
    }
    SetErrorInfo(0, nullptr);  // not ours to trust
    return com::HResultText(hr);
}

// The format component of a class identifier in registry text form, or null after a warning.
com::ComPtr<IFileFormat> CreateFormat(const std::string& clsidText) {
    CLSID clsid{};
    const std::u16string text = Utf8ToUtf16(clsidText);
    if (FAILED(CLSIDFromString(text.c_str(), &clsid))) {
        Warn("Can not obtain the requested File Format CLSID");
        return nullptr;
    }
    com::ComPtr<IClassFactory> factory;
    if (FAILED(CoGetClassObject(clsid, CLSCTX_SERVER, nullptr, IID_IClassFactory, factory.PutVoid())) || !factory) {
        Warn("Can not create the Requested Kerbos File Format class factory");
        return nullptr;
    }
    com::ComPtr<IFileFormat> format;
    if (FAILED(factory->CreateInstance(nullptr, IFileFormat::kIid, format.PutVoid())) || !format) {
        Warn("Can not create an instance of Kerbos File Format");
        return nullptr;
    }
    return format;
}

// A new, empty collection of the library's Atoms class, or null after a warning with the reason.
com::ComPtr<IAtoms> CreateAtomCollection() {
    CLSID clsid{};
    com::ComPtr<IAtoms> atoms;
    HRESULT hr = CLSIDFromProgID(u"Kerbos.Atoms", &clsid);
    if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IAtoms::kIid, atoms.PutVoid());
    if (FAILED(hr) || !atoms) {
        const std::string reason = com::LastLoaderError();
        Warn(reason.empty() ? com::HResultText(FAILED(hr) ? hr : E_NOINTERFACE) : reason);
        return nullptr;
    }
    return atoms;
}

const char16_t* Text(const com::Bstr& text) { return text.Get() ? text.Get() : u""; }

// Adds one atom of the collection to the crystal, or skips it (a position of other than three
// values, no displacement values, or a collection that cannot give it).
void LoadAtom(IAtoms& atoms, ULONG index, CCrystal& crystal) {
    AtomArguments site;
    if (FAILED(GetAtomArguments(atoms, index, site))) return;
    std::vector<double> xyz;
    std::vector<double> u;
    if (FAILED(com::ReadDoubleArray(site.position, xyz)) || xyz.size() != 3) return;
    if (FAILED(com::ReadDoubleArray(site.displacement, u)) || u.empty()) return;

    const char16_t* name = Text(site.label);
    crystal.AddAtomW(name, Text(site.element), xyz[0], xyz[1], xyz[2]);
    switch (u.size()) {
        case 1:
            crystal.SetUtypeW(name, QzUTypeUiso, 0);
            crystal.SetUisoW(name, u[0], 0);
            break;
        case 6:
            crystal.SetUtypeW(name, QzUTypeUaniso, 0);
            crystal.SetUanisoW(name, u.data(), 0);
            break;
        case 7:
            crystal.SetUtypeW(name, QzUTypeUaniso, 0);
            crystal.SetUanisoW(name, u.data(), 0);
            crystal.SetUisoW(name, u[6], 0);
            break;
        case 8:
            crystal.SetUtypeW(name, u[7] > 0.0 ? QzUTypeUiso : QzUTypeUaniso, 0);
            crystal.SetUanisoW(name, u.data(), 0);
            crystal.SetUisoW(name, u[6], 0);
            break;
        default: break;  // as AddAtomW left it
    }
    if (site.occupancy >= 0.0 && site.occupancy < 1.0) crystal.SetOccupancyW(name, site.occupancy, 0);
    if (site.custom & SiteCustomColour) crystal.SetDisplayColourW(name, site.colour, 0);
    if (site.custom & SiteCustomDisplayRadius) crystal.SetDisplayRadiusW(name, site.displayRadius, 0);
    if (site.bondType != 0) crystal.SetBondTypeW(name, static_cast<char>(site.bondType), 0);
    if (site.custom & SiteRecordBondRadius) crystal.SetBondRadiusW(name, site.bondRadius, 0);
}

}  // namespace

FileDialogHook SetFileDialogHook(FileDialogHook hook) { return std::exchange(DialogHook(), std::move(hook)); }

FileFormatRegistry::FileFormatRegistry() : m_ImportFilter(kAllFiles), m_ExportFilter(kAllFiles) {
    // Machine-wide formats first, then those a per-user registration has written.
    for (const reg::Root root : {reg::Root::LocalMachine, reg::Root::CurrentUser}) {
        reg::Key formats;
        if (reg::Key(root).Open(kFormatsKey, formats) == reg::kSuccess) ReadFormats(formats);
    }
    m_ImportFilter += '|';
    m_ExportFilter += '|';

    reg::Key settings;
    if (reg::Key(reg::Root::CurrentUser).Open(kSettingsKey, settings) == reg::kSuccess) {
        m_DataDirectory = ReadSetting(settings, "DataDirectory");
        m_LastFormat = ReadSetting(settings, "LastFormat");
    }
}

FileFormatRegistry::~FileFormatRegistry() {
    // One atomic write of both settings; a registry that cannot be written is ignored.
    reg::Transaction transaction(reg::Root::CurrentUser);
    if (transaction.GetStatus() != reg::kSuccess) return;
    reg::Key settings;
    if (transaction.RootKey().Create(kSettingsKey, settings) != reg::kSuccess) return;
    reg::Key key;
    if (settings.Create("DataDirectory", key) == reg::kSuccess) key.SetText("", m_DataDirectory);
    if (settings.Create("LastFormat", key) == reg::kSuccess) key.SetText("", m_LastFormat);
    transaction.Commit();
}

void FileFormatRegistry::ReadFormats(const reg::Key& formats) {
    static constexpr std::array<std::string_view, 4> kValueNames = {"Filter", "Extension", "CanImport", "CanExport"};
    reg::KeyInfo info;
    if (formats.QueryInfo(info) != reg::kSuccess) return;
    for (std::uint32_t index = 0; index < info.subKeyCount; ++index) {
        std::string clsid;
        if (formats.EnumSubKey(index, clsid) != reg::kSuccess) break;
        reg::Key format;
        if (formats.Open(clsid, format) != reg::kSuccess) continue;
        std::vector<reg::Value> values;
        if (format.GetValues(kValueNames, values, kFormatValuesSize) != reg::kSuccess) continue;
        const auto text = [&](std::size_t i) {
            return values[i].kind == reg::ValueKind::Text ? values[i].text : std::string();
        };
        const auto flag = [&](std::size_t i) {
            return values[i].kind == reg::ValueKind::Number && values[i].number != 0;
        };
        const std::string filter = text(0);
        const std::string extension = text(1);
        if (flag(2)) {
            if (m_ImportFilter.find(filter) == std::string::npos) m_ImportFilter += filter;
            m_ImportClsids.push_back(clsid);
            m_ImportExtensions.push_back(extension);
        }
        if (flag(3)) {
            if (m_ExportFilter.find(filter) == std::string::npos) m_ExportFilter += filter;
            m_ExportClsids.push_back(clsid);
            m_ExportExtensions.push_back(extension);
        }
    }
}

std::string FileFormatRegistry::ExtensionOf(std::string_view path) {
    const std::size_t point = path.rfind('.');
    if (point == std::string_view::npos) return {};
    std::string extension(path.substr(point + 1));
    for (char& c : extension) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return extension;
}

std::string FileFormatRegistry::AskForPath(const char* title, const std::string& filter, FileDialogKind kind) {
    const FileDialogHook hook = DialogHook();
    if (!hook) return {};
    std::string path = hook(title, filter, m_DataDirectory, kind);
    if (!path.empty()) {
        const std::size_t separator = path.rfind(kDirectorySeparator);
        if (separator != std::string::npos) m_DataDirectory = path.substr(0, separator);
    }
    return path;
}

int FileFormatRegistry::Import(CCrystal& crystal, const std::string& requested) {
    const std::string path = requested.empty() ? AskForPath("Import Crystal", m_ImportFilter, FileDialogKind::Open)
                                               : requested;
    if (path.empty()) return 0;
    const std::string extension = ExtensionOf(path);
    const int index = IndexOf(m_ImportExtensions, extension);
    if (index < 0) {
        Warn("Extension \"" + extension + "\" can not be imported");
        return 0;
    }
    const com::ComPtr<IFileFormat> format = CreateFormat(m_ImportClsids[static_cast<std::size_t>(index)]);
    if (!format) return 0;

    const com::Bstr widePath(path);
    com::Bstr title;
    com::Bstr formula;
    com::Bstr comments;
    LONG z = 0;
    com::Bstr hall;
    com::Variant cell;
    com::ComPtr<IDispatch> sites;
    LONG ok = 0;
    const HRESULT hr = format->ImportFile(widePath.Get(), title.Receive(), formula.Receive(), comments.Receive(), &z,
                                          hall.Receive(), cell.Receive(), sites.Put(), &ok);
    if (FAILED(hr)) {
        Warn(ComErrorText(format.Get(), IFileFormat::kIid, hr));
        return 0;
    }
    if (ok == 0) return 0;

    crystal.SupressMaintainence(1);
    crystal.Empty();
    crystal.SetTitleW(Text(title));
    crystal.SetFormulaW(Text(formula));
    crystal.SetCommentsW(Text(comments));
    // The group as the CIF loader sets it, so that a Hall symbol is never read as the
    // Hermann-Mauguin label of another setting.
    crystal.SetSpaceGroup(cif::HallGroupText(Utf16ToUtf8(hall.View())).c_str());
    crystal.SetZ(z);
    std::vector<double> parameters;
    if (SUCCEEDED(com::ReadDoubleArray(cell, parameters)) && parameters.size() == 6)
        crystal.SetCell(parameters.data(), 0);
    com::ComPtr<IAtoms> atoms;
    if (sites) sites.As(atoms);
    ULONG count = 0;
    if (atoms && SUCCEEDED(atoms->GetCount(&count))) {
        for (ULONG i = 0; i < count; ++i) LoadAtom(*atoms, i, crystal);
    }
    crystal.SupressMaintainence(0);
    return 1;
}

int FileFormatRegistry::Export(const CCrystal& crystal, const std::string& requested) {
    const std::string path = requested.empty() ? AskForPath("Export Crystal", m_ExportFilter, FileDialogKind::Save)
                                               : requested;
    if (path.empty()) return 0;
    const std::string extension = ExtensionOf(path);
    const int index = IndexOf(m_ExportExtensions, extension);
    if (index < 0) {
        Warn("Extension \"" + extension + "\" can not be exported");
        return 0;
    }
    const com::ComPtr<IFileFormat> format = CreateFormat(m_ExportClsids[static_cast<std::size_t>(index)]);
    if (!format) return 0;

    const com::Bstr title(crystal.GetTitleW());
    const com::Bstr formula(crystal.GetFormulaW());
    const com::Bstr comments(crystal.GetCommentsW());
    const com::Bstr hall(crystal.GetSymmetry().GetHallSymbolW());
    double parameters[6];
    crystal.GetCell(parameters, 0);
    const com::Variant cell{std::span<const double>(parameters)};
    const com::ComPtr<IAtoms> atoms = CreateAtomCollection();
    if (!atoms) return 0;
    for (const SiteRecord& record : crystal.GetSiteRecords()) {
        if (const HRESULT hr = AddSiteRecord(*atoms, record); FAILED(hr)) {
            Warn(ComErrorText(atoms.Get(), IAtoms::kIid, hr));
            return 0;
        }
    }

    const com::Bstr widePath(path);
    LONG ok = 0;
    const HRESULT hr = format->ExportFile(widePath.Get(), title.Get(), formula.Get(), comments.Get(), crystal.GetZ(),
                                          hall.Get(), cell, atoms.Get(), &ok);
    if (FAILED(hr)) {
        Warn(ComErrorText(format.Get(), IFileFormat::kIid, hr));
        return 0;
    }
    return ok;
}

HRESULT AddSiteRecord(IAtoms& atoms, const SiteRecord& record) {
    const double xyz[3] = {record.x, record.y, record.z};
    double u[8];
    for (int i = 0; i < 6; ++i) u[i] = record.uaniso[i];
    u[6] = record.uiso;
    u[7] = record.isotropic ? 1.0 : -1.0;
    const double dispersion[2] = {record.dispersionCorrection.real(), record.dispersionCorrection.imag()};
    const double neutron[2] = {record.neutronSFactor.real(), record.neutronSFactor.imag()};
    const com::Variant position{std::span<const double>(xyz)};
    const com::Variant displacement{std::span<const double>(u)};
    const com::Variant sFactor{std::span<const double>(record.xRaySFactor)};
    const com::Variant dispCorr{std::span<const double>(dispersion)};
    const com::Variant nsFactor{std::span<const double>(neutron)};
    const com::Bstr label(record.label);
    const com::Bstr element(record.type);
    return atoms.AddAtom(static_cast<ULONG>(record.customBits), label.Get(), element.Get(), position, record.occupancy,
                         displacement, sFactor, dispCorr, nsFactor, record.bondRadius, record.displayRadius,
                         record.displayColour, static_cast<std::int16_t>(static_cast<unsigned char>(record.bondType)));
}

void InstallFileFormatHooks() {
    CrystalHooks hooks = GetCrystalHooks();
    hooks.importFile = [](CCrystal& crystal, const std::string& path) {
        FileFormatRegistry registry;
        return registry.Import(crystal, path);
    };
    hooks.exportFile = [](const CCrystal& crystal, const std::string& path) {
        FileFormatRegistry registry;
        return registry.Export(crystal, path);
    };
    SetCrystalHooks(std::move(hooks));
}

namespace {

// Installs the hooks when the library is loaded.
struct HookInstaller {
    HookInstaller() { InstallFileFormatHooks(); }
} const kHookInstaller;

}  // namespace

}  // namespace kerbos
