// The CIF format component called directly (no registry): what ImportFile hands out and what
// ExportFile writes, against the reader and writer it wraps.
#include "kerbos/component/cifformat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "atomrecord.h"
#include "kerbos/component/atoms.h"
#include "kerbos/structure/cifimport.h"
#include "kerbos/structure/cifwriter.h"
#include "kerbos/structure/fileformatregistry.h"
#include "platform/com/com.h"
#include "platform/notify/notify.h"

namespace {

namespace com = platform::com;
using com::Bstr;
using com::ComPtr;
using com::Variant;

// Two sites whose occupancy and U values differ (Si1 has 1 and 0.0066, O1 has 0.5 and 0.0123), so
// swapped sites or a filled-in default show up in the comparisons.
constexpr const char* kQuartz =
    "data_quartz\n_chemical_formula_sum 'Si O2'\n_cell_formula_units_Z 3\n"
    "_cell_length_a 4.916\n_cell_length_b 4.916\n_cell_length_c 5.4054\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 120\n"
    "_symmetry_space_group_name_H-M 'P 32 2 1'\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\n_atom_site_occupancy\n_atom_site_U_iso_or_equiv\n"
    "Si1 Si 0.4697 0 0.6667 1 0.0066\nO1 O 0.4135 0.2669 0.7858 0.5 0.0123\n";

// Reads in binary mode, so line endings count in a comparison. A file that cannot be opened gives
// an empty string and no error, so a caller has to establish separately that the file was written.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What ImportFile hands out. The numbers start other than what a refusal gives, to show that
// the call writes them.
struct Imported {
    // The declaration order matters: ImportHandsOutTheReadersResult unpacks the members by
    // position, so moving one binds its name to another value there.
    Bstr title, formula, comments, hall;
    LONG z = 7, ok = 7;
    Variant cell;
    ComPtr<IDispatch> sites;
};

// Gives each test its own directory and a format component made by the creator function.
class CifFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time from sharing
        // files, which TearDown would otherwise delete under one another.
        m_dir = std::filesystem::temp_directory_path() /
                ("cifformat_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // m_format without checking it. TearDown still runs and removes the directory.
        ASSERT_EQ(kerbos::component::CreateCIFFormat(nullptr, IFileFormat::kIid, m_format.PutVoid()), S_OK);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (m_dir / name).string();
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path goes to a reader.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Returns the HRESULT of the call itself; whether the file could be read is told separately in
    // got.ok. Pass a fresh Imported for each call, so that its starting values can show what was
    // written.
    HRESULT Import(const std::string& path, Imported& got) {
        return m_format->ImportFile(Bstr(path).Get(), got.title.Receive(), got.formula.Receive(),
                                    got.comments.Receive(), &got.z, got.hall.Receive(), got.cell.Receive(),
                                    got.sites.Put(), &got.ok);
    }

    std::filesystem::path m_dir;
    ComPtr<IFileFormat> m_format;
};

TEST_F(CifFormatTest, ImportHandsOutTheReadersResult) {
    const std::string path = Write("quartz.cif", kQuartz);
    // The reader run directly on the same file gives the expected values, so the test checks the
    // handing over and not the parsing.
    const std::optional<kerbos::cif::CifImportResult> expected = kerbos::cif::ReadCifImportResult(path);
    ASSERT_TRUE(expected);

    Imported got;
    ASSERT_EQ(Import(path, got), S_OK);
    auto& [title, formula, comments, hall, z, ok, cell, sites] = got;
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(title.View(), expected->title);
    // The quotes around 'Si O2' in the file delimit the value and are not part of it.
    EXPECT_EQ(formula.Utf8(), "Si O2");
    EXPECT_EQ(z, 3);
    EXPECT_EQ(hall.View(), expected->hallSymbol);
    std::vector<double> parameters;
    ASSERT_EQ(com::ReadDoubleArray(cell, parameters), S_OK);
    // Compared without a tolerance: the component has to pass on the reader's doubles unchanged.
    EXPECT_EQ(parameters, expected->cell);

    ComPtr<IAtoms> atoms;
    // The sites come out as a plain IDispatch and have to answer for IAtoms as well.
    ASSERT_EQ(sites.As(atoms), S_OK);
    ULONG count = 0;
    ASSERT_EQ(atoms->GetCount(&count), S_OK);
    // Fatal on a mismatch, because the loop below uses count to index expected->sites.
    ASSERT_EQ(count, expected->sites.size());
    // Loading order, with occupancy and the eight-value displacement of each record.
    for (ULONG i = 0; i < count; ++i) {
        AtomRecord site;
        ASSERT_EQ(site.Read(*atoms, i), S_OK);
        const SiteRecord& record = expected->sites[i];
        EXPECT_EQ(site.label.Utf8(), record.label);
        EXPECT_EQ(site.occupancy, record.occupancy);
        std::vector<double> values;
        ASSERT_EQ(com::ReadDoubleArray(site.displacement, values), S_OK);
        ASSERT_EQ(values.size(), 8u);
        // Layout of the eight values: 0 to 5 hold the anisotropic terms, 6 the isotropic value,
        // and 7 the kind, 1 for isotropic and -1 for anisotropic.
        EXPECT_EQ(values[6], record.uiso);
        EXPECT_EQ(values[7], record.isotropic ? 1.0 : -1.0);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(values[static_cast<std::size_t>(k)], record.uaniso[k]);
    }
}

TEST_F(CifFormatTest, AnUnreadableFileIsOkZeroWithTheReadersMessage) {
    // Declared before the handler, which holds a reference to it, so it outlives the handler.
    std::vector<std::string> messages;
    const platform::ScopedNotifyHandler record(
        [&](const std::string&, const std::string& text, platform::NotifyIcon) { messages.push_back(text); });
    const std::string noSites = Write("nosites.cif", "data_x\n_cell_length_a 4\n");
    for (const std::string& path : {(m_dir / "absent.cif").string(), noSites}) {
        // Made anew in each pass; otherwise the zeros from the first file would still be there for
        // the second and prove nothing.
        Imported got;
        // A file that cannot be read is not a failed call: the HRESULT stays S_OK and only ok
        // tells of it.
        ASSERT_EQ(Import(path, got), S_OK);
        EXPECT_EQ(got.ok, 0) << path;
        EXPECT_EQ(got.z, 0);
        EXPECT_TRUE(got.title.Empty());
        EXPECT_EQ(got.cell.vt, VT_EMPTY);
        EXPECT_FALSE(got.sites);
    }
    EXPECT_EQ(messages.size(), 1u) << "only the file without sites is reported";
}

TEST_F(CifFormatTest, ExportWritesWhatTheWriterWritesForTheSameStructure) {
    CCrystal crystal;
    ASSERT_EQ(kerbos::cif::ImportCif(Write("quartz.cif", kQuartz), crystal), 1);
    // Changes one property on each site, before the export input is taken, so that the input is
    // built from a crystal with settings that the CIF text does not have.
    crystal.SetDisplayColour("O1", 0x00123456, 0);
    crystal.SetBondRadius("Si1", 1.3, 0);
    // Both exports start from this one input, so a difference between the two files comes from the
    // component's path.
    const kerbos::cif::CifExportInput input = kerbos::cif::CifExportInputFrom(crystal);
    const std::string expected = (m_dir / "writer.cif").string();
    ASSERT_EQ(kerbos::cif::WriteCif(expected, input), 1);

    ComPtr<IAtoms> atoms;
    ASSERT_EQ(kerbos::component::CreateAtoms(nullptr, IAtoms::kIid, atoms.PutVoid()), S_OK);
    // Adds the records in the input's order, as the files are compared byte by byte and a
    // different site order would show.
    for (const SiteRecord& site : input.sites) ASSERT_EQ(kerbos::AddSiteRecord(*atoms, site), S_OK);
    const Variant cell{std::span<const double>(input.cell)};
    const std::string out = (m_dir / "format.cif").string();
    LONG ok = 0;
    ASSERT_EQ(m_format->ExportFile(Bstr(out).Get(), Bstr(input.title).Get(), Bstr(input.formula).Get(),
                                   Bstr(input.comments).Get(), input.z, Bstr(input.hallSymbol).Get(), cell, atoms.Get(),
                                   &ok),
              S_OK);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(ReadBytes(out), ReadBytes(expected));

    // No collection: a structure without sites.
    ASSERT_EQ(m_format->ExportFile(Bstr(out).Get(), nullptr, nullptr, nullptr, 0, Bstr("P 1").Get(), cell, nullptr,
                                   &ok),
              S_OK);
    EXPECT_EQ(ok, 1);
    // Reads the path of the first export again, so this looks at what the second call left there.
    EXPECT_EQ(ReadBytes(out).find("_atom_site_label"), std::string::npos);
}

TEST_F(CifFormatTest, ExportRefusesABadCellOrCollectionWithAnErrorObject) {
    // One value short of a full cell, to show that an array of the wrong length is refused as well
    // as a value that is no array.
    const double five[5] = {4, 4, 4, 1.5, 1.5};
    // A valid cell for the last case, so that only the atoms argument is left to refuse.
    const double six[6] = {4, 4, 4, 1.5, 1.5, 1.5};
    const struct {
        Variant cell;
        // Not owned. The last case lends the format component itself: a live object, but not an
        // IAtoms collection.
        IUnknown* atoms;
        const char* text;
    } cases[] = {
        {Variant(std::span<const double>(five)), nullptr,
         "The cell must be an array of six values (a, b, c, alpha, beta, gamma)"},
        {Variant(4.0), nullptr, "The cell must be an array of six values (a, b, c, alpha, beta, gamma)"},
        {Variant(std::span<const double>(six)), m_format.Get(), "The atoms are not an IAtoms collection"},
    };
    // COM clients ask this interface whether a failed call on IFileFormat leaves an error object
    // worth reading.
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(m_format.As(support), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IFileFormat::kIid), S_OK);
    const std::string out = (m_dir / "never.cif").string();
    for (const auto& c : cases) {
        // Starts at 7 so that the 0 expected below has to be written by the refused call.
        LONG ok = 7;
        EXPECT_EQ(m_format->ExportFile(Bstr(out).Get(), nullptr, nullptr, nullptr, 0, nullptr, c.cell, c.atoms, &ok),
                  E_INVALIDARG);
        EXPECT_EQ(ok, 0);
        // Read straight after the failed call, since a later call can replace the error object.
        EXPECT_EQ(com::TakeErrorDescription(E_INVALIDARG), c.text);
    }
    // The three cases share this path, so one check shows that none of the refusals created the
    // file.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CifFormatTest, BothInterfacesAreOnePointerAndTheDescriptionsNumberTheirMembers) {
    ComPtr<ICIFFormat> cif;
    ASSERT_EQ(m_format.As(cif), S_OK);
    // ICIFFormat extends IFileFormat, so the object can serve both through one pointer; equal
    // addresses confirm that it does.
    EXPECT_EQ(static_cast<IFileFormat*>(cif.Get()), m_format.Get());

    const std::vector<com::InterfaceInfo>& interfaces = kerbos::component::FileFormatInterfaces();
    ASSERT_EQ(interfaces.size(), 3u);
    const struct {
        IID iid;
        const char* name;
        std::vector<const char*> members;
    } expected[] = {
        {IFileFormat::kIid, "IFileFormat", {"ImportFile", "ExportFile"}},
        {ICIFFormat::kIid, "ICIFFormat", {}},
        {IAtoms::kIid, "IAtoms", {"GetCount", "GetAtom", "AddAtom", "Empty"}},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(interfaces[i].iid, expected[i].iid);
        EXPECT_EQ(interfaces[i].name, expected[i].name);
        ASSERT_EQ(interfaces[i].methods.size(), expected[i].members.size()) << expected[i].name;
        for (std::size_t m = 0; m < interfaces[i].methods.size(); ++m) {
            // Identifiers count from 1 in member order: ImportFile is 1 and ExportFile 2, while
            // Empty, the fourth member of IAtoms, is 4.
            EXPECT_EQ(interfaces[i].methods[m].id, static_cast<DISPID>(m + 1));
            EXPECT_EQ(interfaces[i].methods[m].name, expected[i].members[m]);
        }
    }
    // ICIFFormat lists no members of its own, so its description has to name the parent that has
    // them.
    EXPECT_EQ(interfaces[1].parent, "IFileFormat");
}

}  // namespace
