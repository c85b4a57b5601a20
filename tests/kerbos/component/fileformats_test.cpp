// Import and export through the file-format registry with real components: the built library's
// CIF format and Atoms classes, and a fake format of "another maker" (fake_format/), each loaded
// by the component runtime from the paths a temporary registry gives.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fake_format/fakeformat.h"
#include "kerbos/ids.h"
#include "kerbos/structure/cifimport.h"
#include "kerbos/structure/cifwriter.h"
#include "kerbos/structure/fileformatregistry.h"
#include "platform/com/com.h"
#include "platform/notify/notify.h"
#include "platform/registry/registry.h"
#include "platform/registry_fixture.h"
#include "test_paths.h"

namespace {

namespace com = platform::com;
namespace reg = platform::registry;

constexpr const char* kFormats = "SOFTWARE\\Farrowdale\\quarzel\\FileFormats";
constexpr const char* kSettings = "SOFTWARE\\Farrowdale\\quarzel\\Settings";

constexpr const char* kQuartz =
    "data_quartz\n_cell_length_a 4.916\n_cell_length_b 4.916\n_cell_length_c 5.4054\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 120\n"
    "_symmetry_space_group_name_H-M 'P 32 2 1'\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\nSi1 Si 0.4697 0 0.6667\nO1 O 0.4135 0.2669 0.7858\n";

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Values as the fake format writes them.
std::string Joined(const std::vector<double>& values) {
    std::string text;
    for (double v : values) {
        char number[40];
        std::snprintf(number, sizeof number, "%.17g", v);
        text += (text.empty() ? "" : ",") + std::string(number);
    }
    return text;
}

// The engine's spelling of a Hall symbol.
std::string HallOf(const char* hall) {
    CSymmetry symmetry;
    EXPECT_EQ(symmetry.SetHallSymbol(hall), 1) << hall;
    return symmetry.GetHallSymbol();
}

void ExpectSameSites(const CCrystal& a, const CCrystal& b, const std::string& what) {
    const std::vector<SiteRecord> ra = a.GetSiteRecords();
    const std::vector<SiteRecord> rb = b.GetSiteRecords();
    ASSERT_EQ(ra.size(), rb.size()) << what;
    for (std::size_t i = 0; i < ra.size(); ++i) {
        const SiteRecord& p = ra[i];
        const SiteRecord& q = rb[i];
        EXPECT_EQ(p.label, q.label) << what;
        EXPECT_EQ(p.type, q.type) << what << ' ' << p.label;
        EXPECT_EQ(p.customBits, q.customBits) << what << ' ' << p.label;
        EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << what << ' ' << p.label;
        EXPECT_EQ(p.occupancy, q.occupancy) << what << ' ' << p.label;
        EXPECT_EQ(a.GetUtype(p.label.c_str()), b.GetUtype(q.label.c_str())) << what << ' ' << p.label;
        EXPECT_EQ(p.uiso, q.uiso) << what << ' ' << p.label;
        for (int k = 0; k < 6; ++k) EXPECT_EQ(p.uaniso[k], q.uaniso[k]) << what << ' ' << p.label;
        EXPECT_EQ(p.displayColour, q.displayColour) << what << ' ' << p.label;
        EXPECT_EQ(p.displayRadius, q.displayRadius) << what << ' ' << p.label;
        EXPECT_EQ(p.bondType, q.bondType) << what << ' ' << p.label;
        EXPECT_EQ(p.bondRadius, q.bondRadius) << what << ' ' << p.label;
    }
}

// Both hives in a temporary directory, warnings recorded, no dialog; the two components'
// classes registered by path.
class FormatsTest : public TempRegistry {
protected:
    void SetUp() override {
        TempRegistry::SetUp();
        m_files = std::filesystem::path(m_dir) / "files";
        std::filesystem::create_directories(m_files);
        m_previousDialog = kerbos::SetFileDialogHook({});
        m_previousNotify = platform::SetNotifyHandler(
            [this](const std::string& caption, const std::string& text, platform::NotifyIcon icon) {
                EXPECT_EQ(caption, "Kerbos");
                EXPECT_EQ(icon, platform::NotifyIcon::Warning);
                m_messages.push_back(text);
            });
    }
    void TearDown() override {
        com::FreeUnusedLibraries();
        platform::SetNotifyHandler(std::move(m_previousNotify));
        kerbos::SetFileDialogHook(std::move(m_previousDialog));
        TempRegistry::TearDown();
    }

    static void RegisterClass(const CLSID& clsid, const std::string& name, const char* path) {
        com::ClassRegistration entry;
        entry.clsid = clsid;
        entry.description = name + " Class";
        entry.progId = "Kerbos." + name + ".1";
        entry.versionIndependentProgId = "Kerbos." + name;
        entry.modulePath = path;
        ASSERT_EQ(com::RegisterServerClass(reg::Key(reg::Root::ClassesRoot), entry), reg::kSuccess);
    }
    static void WriteFormat(const std::string& clsid, const std::string& filter, const std::string& extension,
                            std::uint32_t canImport = 1, std::uint32_t canExport = 1) {
        reg::Key key;
        ASSERT_EQ(reg::Key(reg::Root::LocalMachine).Create(std::string(kFormats) + "\\" + clsid, key), reg::kSuccess);
        ASSERT_EQ(key.SetText("Filter", filter), reg::kSuccess);
        ASSERT_EQ(key.SetText("Extension", extension), reg::kSuccess);
        ASSERT_EQ(key.SetNumber("CanImport", canImport), reg::kSuccess);
        ASSERT_EQ(key.SetNumber("CanExport", canExport), reg::kSuccess);
    }
    // The library's classes and the fake, and a FileFormats entry for each format.
    void RegisterFormats() {
        RegisterClass(CLSID_CIFFormat, "CIFFormat", KERBOS_LIBRARY_PATH);
        RegisterClass(CLSID_Atoms, "Atoms", KERBOS_LIBRARY_PATH);
        RegisterClass(CLSID_FakeFormat, "FakeFormat", FAKE_FORMAT_PATH);
        WriteFormat(com::GuidToString(CLSID_CIFFormat), "CIF File (*.CIF)|*.CIF|", "CIF");
        WriteFormat(com::GuidToString(CLSID_FakeFormat), "Fake (*.FAKE)|*.FAKE|", "FAKE");
    }

    std::string File(const std::string& name) const { return (m_files / name).string(); }
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string path = File(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path m_files;
    std::vector<std::string> m_messages;

private:
    kerbos::FileDialogHook m_previousDialog;
    platform::NotifyHandler m_previousNotify;
};

class Formats : public FormatsTest {
protected:
    void SetUp() override {
        FormatsTest::SetUp();
        RegisterFormats();
    }
};

// Every shared file: CCrystal::Import through the CIF component gives exactly what the direct
// reader gives (or fails with the same messages), and CCrystal::Export writes the same bytes.
TEST_F(Formats, SharedCifFilesImportAndExportAsTheDirectReaderAndWriterDo) {
    if (!std::filesystem::is_directory(KERBOS_SHARED_CIF_DIR)) GTEST_SKIP() << "no shared CIF files";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KERBOS_SHARED_CIF_DIR)) {
        if (entry.path().extension() != ".cif") continue;
        const std::string path = entry.path().string();
        const std::string name = entry.path().filename().string();
        ++files;

        m_messages.clear();
        CCrystal direct;
        const int read = kerbos::cif::ImportCif(path, direct);
        const std::vector<std::string> directMessages = m_messages;
        m_messages.clear();
        CCrystal viaRegistry;
        viaRegistry.SetTitle("before");
        ASSERT_EQ(viaRegistry.Import(path.c_str()), read) << name;
        EXPECT_EQ(m_messages, directMessages) << name;
        if (!read) {
            EXPECT_EQ(viaRegistry.GetTitle(), "before") << name;
            continue;
        }
        EXPECT_EQ(viaRegistry.GetTitle(), direct.GetTitle()) << name;
        EXPECT_EQ(viaRegistry.GetFormula(), direct.GetFormula()) << name;
        EXPECT_EQ(viaRegistry.GetComments(), direct.GetComments()) << name;
        EXPECT_EQ(viaRegistry.GetZ(), direct.GetZ()) << name;
        EXPECT_EQ(viaRegistry.GetSymmetry().GetHallSymbol(), direct.GetSymmetry().GetHallSymbol()) << name;
        double p[6], q[6];
        direct.GetCell(p, 0);
        viaRegistry.GetCell(q, 0);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(q[k], p[k]) << name << " cell " << k;
        ExpectSameSites(direct, viaRegistry, name);
        EXPECT_EQ(viaRegistry.GetNUnitCell(), direct.GetNUnitCell()) << name;

        const std::string expected = File("direct.cif");
        const std::string written = File("registry.cif");
        ASSERT_EQ(kerbos::cif::ExportCif(expected, direct), 1) << name;
        ASSERT_EQ(viaRegistry.Export(written.c_str()), 1) << name;
        EXPECT_EQ(ReadBytes(written), ReadBytes(expected)) << name;
    }
    EXPECT_GT(files, 0);
}

TEST_F(Formats, AForeignCollectionIsLoadedByTheArrayRules) {
    CCrystal crystal;
    ASSERT_EQ(crystal.Import(File("atoms.fake").c_str()), 1);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(crystal.GetTitle(), "Fake title");
    EXPECT_EQ(crystal.GetFormula(), "Si O2");
    EXPECT_EQ(crystal.GetComments(), "from the fake");
    EXPECT_EQ(crystal.GetZ(), 3);
    // "P 2" read as the Hall symbol it is (P 1 1 2), which keeps gamma = 100 degrees; read as
    // the label P 1 2 1 it would have forced gamma to 90.
    EXPECT_EQ(crystal.GetSymmetry().GetHallSymbol(), HallOf("P 2"));
    double cell[6];
    crystal.GetCell(cell, 0);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(cell[k], kFakeCell[k], 1e-12) << k;

    // A site added the plain way, for the values AddAtomW leaves.
    CCrystal plain;
    plain.AddAtomA("Si6", "Si", 0.1, 0.2, 0.8);
    const std::vector<double> six = {0.01, 0.02, 0.03, 0.004, 0.005, 0.006};
    const struct {
        const char* label;
        int utype;
        double uiso;
        bool uaniso;  // the six values above were set (else AddAtomW's)
        double occupancy;
    } sites[] = {
        {"Si1", QzUTypeUiso, 0.02, false, 1.0},  // occupancy 1 keeps the default
        {"Si2", QzUTypeUaniso, plain.GetUiso("Si6"), true, 0.5},
        {"Si3", QzUTypeUaniso, 0.07, true, 0.0},
        {"Si4", QzUTypeUiso, 0.08, true, 1.0},    // 1.5 ignored
        {"Si5", QzUTypeUaniso, 0.09, true, 1.0},  // -0.1 ignored
        {"Si6", plain.GetUtype("Si6"), plain.GetUiso("Si6"), false, 0.25},
    };
    ASSERT_EQ(crystal.GetNAsymmUnit(), 8) << "Bad1 (two coordinates) and Bad2 (no displacement) are skipped";
    EXPECT_EQ(crystal.GetAtomIndex("Bad1"), -1);
    EXPECT_EQ(crystal.GetAtomIndex("Bad2"), -1);
    for (const auto& s : sites) {
        EXPECT_EQ(crystal.GetUtype(s.label), s.utype) << s.label;
        EXPECT_EQ(crystal.GetUiso(s.label), s.uiso) << s.label;
        EXPECT_EQ(crystal.GetOccupancy(s.label), s.occupancy) << s.label;
        double u[6];
        crystal.GetUaniso(s.label, u);
        double fresh[6];
        plain.GetUaniso("Si6", fresh);
        EXPECT_EQ(std::vector<double>(u, u + 6), s.uaniso ? six : std::vector<double>(fresh, fresh + 6)) << s.label;
    }

    SiteRecord o1, o2, plainO;
    ASSERT_EQ(crystal.GetSiteRecord(crystal.GetAtomIndex("O1"), o1), 1);
    ASSERT_EQ(crystal.GetSiteRecord(crystal.GetAtomIndex("O2"), o2), 1);
    CCrystal oxygen;
    oxygen.AddAtomA("O9", "O", 0, 0, 0);
    ASSERT_EQ(oxygen.GetSiteRecord(0, plainO), 1);
    EXPECT_EQ(o1.customBits, SiteCustomColour | SiteCustomDisplayRadius);
    EXPECT_EQ(o1.displayColour, 0x0000FFu);
    EXPECT_EQ(o1.displayRadius, 0.75);
    EXPECT_EQ(o1.bondType, 'x');
    EXPECT_EQ(o1.bondRadius, 1.25);
    // Without custom bits only the bond type (not 0) is applied.
    EXPECT_EQ(o2.customBits, 0);
    EXPECT_EQ(o2.displayColour, plainO.displayColour);
    EXPECT_EQ(o2.bondType, 'v');
    EXPECT_EQ(o2.bondRadius, plainO.bondRadius);
}

TEST_F(Formats, ASuccessfulImportEmptiesTheCrystalFirst) {
    CCrystal crystal;
    crystal.SetSpaceGroup("F m -3 m");
    crystal.SetCellDegrees(10, 10, 10, 90, 90, 90);
    crystal.AddAtomA("Fe1", "Fe", 0, 0, 0);
    // Five cell values: the cell stays as Empty left it; no collection: no atoms.
    ASSERT_EQ(crystal.Import(File("nocell.fake").c_str()), 1);
    EXPECT_EQ(crystal.GetNAsymmUnit(), 0);
    EXPECT_EQ(crystal.GetSymmetry().GetHallSymbol(), HallOf("P 2"));
    double cell[6], fresh[6];
    crystal.GetCell(cell, 0);
    CCrystal empty;
    empty.GetCell(fresh, 0);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(cell[k], fresh[k]) << k;
}

TEST_F(Formats, FailuresLeaveTheCrystalAsItWas) {
    CCrystal crystal;
    crystal.SetTitle("kept");
    crystal.AddAtomA("Fe1", "Fe", 0, 0, 0);
    const struct {
        const char* file;
        bool import;
        std::vector<std::string> messages;
    } cases[] = {
        {"fail.fake", true, {kFakeImportError}},  // a COM error shows its own text
        {"refuse.fake", true, {}},                // ok 0: the component has said what it had to
        {"fail.fake", false, {kFakeExportError}},
    };
    for (const auto& c : cases) {
        m_messages.clear();
        const std::string path = File(c.file);
        EXPECT_EQ(c.import ? crystal.Import(path.c_str()) : crystal.Export(path.c_str()), 0) << c.file;
        EXPECT_EQ(m_messages, c.messages) << c.file;
        EXPECT_EQ(crystal.GetTitle(), "kept");
        EXPECT_EQ(crystal.GetNAsymmUnit(), 1);
    }
}

TEST_F(Formats, ExportHandsTheCrystalAndAnAtomsCollectionOfItsSites) {
    // Without atoms: an empty collection (not none).
    CCrystal crystal;
    crystal.SetTitle("Empty one");
    crystal.SetZ(4);
    ASSERT_EQ(crystal.Export(File("empty.fake").c_str()), 1);
    double cell[6];
    crystal.GetCell(cell, 0);
    const std::string cellText = Joined(std::vector<double>(cell, cell + 6));
    EXPECT_EQ(ReadBytes(File("empty.fake")),
              "title=Empty one\nformula=\ncomments=\nZ=4\nhall=" + crystal.GetSymmetry().GetHallSymbol() +
                  "\ncell=" + cellText + "\natoms=0\n");

    // With atoms: every site in site order with the eight-value displacement.
    crystal.AddAtomA("Si1", "Si", 0.5, 0.25, 0.125);
    crystal.SetUiso("Si1", 0.02, 0);
    crystal.AddAtomA("O1", "O", 0.25, 0, 0);
    crystal.SetUtype("O1", QzUTypeUaniso, 0);
    const double u[6] = {0.01, 0.02, 0.03, 0.004, 0.005, 0.006};
    crystal.SetUaniso("O1", u, 0);
    crystal.SetDisplayColour("O1", 0x00123456, 0);
    ASSERT_EQ(crystal.Export(File("two.fake").c_str()), 1);
    std::istringstream lines(ReadBytes(File("two.fake")));
    std::vector<std::vector<std::string>> atoms;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("atom=", 0) != 0) continue;
        std::istringstream fields(line.substr(5));
        atoms.emplace_back();
        for (std::string field; fields >> field;) atoms.back().push_back(field);
    }
    ASSERT_EQ(atoms.size(), 2u);
    // custom label element position occupancy displacement sFactor dispCorr nsFactor bondRadius
    // displayRadius colour bondType
    ASSERT_EQ(atoms[0].size(), 13u);
    ASSERT_EQ(atoms[1].size(), 13u);
    const auto displacement = [&](const char* label) {
        double v[6];
        crystal.GetUaniso(label, v);
        std::vector<double> values(v, v + 6);
        values.push_back(crystal.GetUiso(label));
        values.push_back(crystal.GetUtype(label) == QzUTypeUiso ? 1.0 : -1.0);
        return Joined(values);
    };
    EXPECT_EQ(atoms[0][1], "Si1");
    EXPECT_EQ(atoms[0][3], "0.5,0.25,0.125");
    EXPECT_EQ(atoms[0][5], displacement("Si1"));
    EXPECT_TRUE(atoms[0][5].ends_with(",0.02,1")) << atoms[0][5];
    EXPECT_EQ(std::count(atoms[0][6].begin(), atoms[0][6].end(), ','), 8) << "nine form-factor values";
    EXPECT_EQ(atoms[1][0], std::to_string(SiteCustomColour));
    EXPECT_EQ(atoms[1][1], "O1");
    EXPECT_EQ(atoms[1][2], "O");
    EXPECT_EQ(atoms[1][5], displacement("O1"));
    EXPECT_TRUE(atoms[1][5].starts_with(Joined(std::vector<double>(u, u + 6)))) << atoms[1][5];
    EXPECT_TRUE(atoms[1][5].ends_with(",-1")) << atoms[1][5];
    EXPECT_EQ(atoms[1][11], std::to_string(0x00123456));
}

TEST_F(Formats, RegisteredClassesThatCannotServeAsAFormat) {
    // The fake library does not serve this class; the Atoms class has no IFileFormat.
    const CLSID notServed = com::MakeGuid("{0FA4E2B1-5C3D-4E6F-8A9B-1C2D3E4F5A62}");
    RegisterClass(notServed, "NotServed", FAKE_FORMAT_PATH);
    WriteFormat(com::GuidToString(notServed), "N (*.NS)|*.NS|", "NS");
    WriteFormat(com::GuidToString(CLSID_Atoms), "A (*.ATM)|*.ATM|", "ATM");
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"quartz.ns", "Can not create the Requested Kerbos File Format class factory"},
        {"quartz.atm", "Can not create an instance of Kerbos File Format"},
    };
    for (const auto& c : cases) {
        m_messages.clear();
        CCrystal crystal;
        EXPECT_EQ(crystal.Import(File(c.file).c_str()), 0) << c.file;
        EXPECT_EQ(crystal.Export(File(c.file).c_str()), 0) << c.file;
        EXPECT_EQ(m_messages, (std::vector<std::string>{c.message, c.message})) << c.file;
    }
}

TEST_F(Formats, OfTwoFormatsWithOneExtensionTheFirstEnumeratedIsUsed) {
    // The CIF format's key now also claims FAKE; the fake's key enumerates first.
    WriteFormat(com::GuidToString(CLSID_CIFFormat), "CIF File (*.CIF)|*.CIF|", "FAKE");
    CCrystal crystal;
    ASSERT_EQ(crystal.Import(File("atoms.fake").c_str()), 1);
    EXPECT_EQ(crystal.GetTitle(), "Fake title");
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(Formats, TheChosenFilesDirectoryBecomesTheNextDialogsStart) {
    const std::string quartz = Write("set1/quartz.cif", kQuartz);
    std::vector<std::string> starts;
    kerbos::SetFileDialogHook(
        [&](const std::string&, const std::string& filter, const std::string& directory, kerbos::FileDialogKind kind) {
            starts.push_back(directory);
            EXPECT_EQ(kind, kerbos::FileDialogKind::Open);
            EXPECT_EQ(filter, "All Files (*.*)|*.*|Fake (*.FAKE)|*.FAKE|CIF File (*.CIF)|*.CIF||");
            return quartz;
        });
    CCrystal crystal;
    ASSERT_EQ(crystal.Import(""), 1);
    EXPECT_EQ(crystal.GetTitle(), "quartz");
    ASSERT_EQ(crystal.Import(nullptr), 1);
    EXPECT_EQ(starts, (std::vector<std::string>{"", File("set1")}));
    std::string stored;
    ASSERT_EQ(reg::ReadText(reg::Root::CurrentUser, std::string(kSettings) + "\\DataDirectory", "", stored),
              reg::kSuccess);
    EXPECT_EQ(stored, File("set1"));
}

// The library's own registration, per user: its CIF entry lands in the user hive, which the
// registry reads after the machine hive.
TEST_F(FormatsTest, ThePerUserRegistrationOfTheLibraryIsFound) {
    setenv("KERBOS_REGISTER_PER_USER", "1", 1);
    void* library = dlopen(KERBOS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK) << com::TakeErrorDescription(E_FAIL);
    const std::string cifKey = std::string(kFormats) + "\\" + com::GuidToString(CLSID_CIFFormat);
    EXPECT_TRUE(reg::Key(reg::Root::CurrentUser).Exists(cifKey));
    EXPECT_FALSE(reg::Key(reg::Root::LocalMachine).Exists(cifKey));

    CCrystal crystal;
    const std::string path = Write("quartz.cif", kQuartz);
    EXPECT_EQ(crystal.Import(path.c_str()), 1);
    EXPECT_EQ(crystal.GetNUnitCell(), 9);
    const std::string out = File("out.cif");
    EXPECT_EQ(crystal.Export(out.c_str()), 1);
    CCrystal again;
    EXPECT_EQ(kerbos::cif::ImportCif(out, again), 1);
    EXPECT_EQ(again.GetNUnitCell(), 9);
    EXPECT_TRUE(m_messages.empty());
    dlclose(library);
}

}  // namespace
