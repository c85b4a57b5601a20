// The file-format registry on its own: the lists read from both hives, the extension rule, the
// refusals and creation failures that come before any component runs, the remembered settings
// and the dialog hook. Import and export through real components: tests/kerbos/component.
#include "kerbos/structure/fileformatregistry.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/notify/notify.h"
#include "platform/registry/registry.h"
#include "platform/registry_fixture.h"

namespace {

namespace reg = platform::registry;
using kerbos::FileDialogKind;
using kerbos::FileFormatRegistry;

// Runs the registry of import and export formats against registry keys that each test writes for
// itself. A test stores format entries and settings first, then builds a FileFormatRegistry or
// calls a crystal's Import or Export, and compares the lists, return values and settings with what
// was stored. Messages do not reach the user: a handler installed by the fixture collects their
// texts, and a replaceable hook stands in for the file dialog. Settings are written back when a
// registry object is destroyed, so the tests close its scope before they read them again.
constexpr const char* kFormats = "SOFTWARE\\Farrowdale\\quarzel\\FileFormats";
constexpr const char* kSettings = "SOFTWARE\\Farrowdale\\quarzel\\Settings";
constexpr const char* kCifFilter = "CIF File (*.CIF)|*.CIF|";

// One FileFormats subkey with its four values (CanExport left out on request).
struct FormatEntry {
    // Becomes the name of the subkey as it stands, so a test can also register text that is no
    // class identifier.
    std::string clsid;
    // The closing bar lets filters be joined end to end; the finished list then adds one more bar
    // to mark its end.
    reg::Value filter = reg::Value::Text(kCifFilter);
    reg::Value extension = reg::Value::Text("CIF");
    // The flags are registry values and not plain integers, so that a test can store one under the
    // wrong type.
    reg::Value canImport = reg::Value::Number(1);
    reg::Value canExport = reg::Value::Number(1);
    // Comes last so that the short initialiser lists can leave it out and keep the default.
    bool omitCanExport = false;
};

class Registry : public TempRegistry {
protected:
    void SetUp() override {
        TempRegistry::SetUp();
        // An empty hook means no dialog. The hook that was set before is kept, because it belongs
        // to the whole process and must be put back for other tests.
        m_previousDialog = kerbos::SetFileDialogHook({});
        // The handler captures this fixture, so it must be replaced again in TearDown before the
        // fixture is gone.
        m_previousNotify = platform::SetNotifyHandler(
            [this](const std::string& caption, const std::string& text, platform::NotifyIcon icon) {
                // Caption and icon are checked here for every message, which leaves the tests to
                // compare only the texts.
                EXPECT_EQ(caption, "Kerbos");
                EXPECT_EQ(icon, platform::NotifyIcon::Warning);
                m_messages.push_back(text);
            });
    }
    void TearDown() override {
        // Undoes SetUp in reverse order; the temporary registry goes last.
        platform::SetNotifyHandler(std::move(m_previousNotify));
        kerbos::SetFileDialogHook(std::move(m_previousDialog));
        TempRegistry::TearDown();
    }

    static void Write(reg::Root root, const FormatEntry& e) {
        reg::Key key;
        // A failed ASSERT leaves only this helper; the calling test runs on, though it is already
        // marked as failed.
        ASSERT_EQ(reg::Key(root).Create(std::string(kFormats) + "\\" + e.clsid, key), reg::kSuccess);
        ASSERT_EQ(key.SetValue("Filter", e.filter), reg::kSuccess);
        ASSERT_EQ(key.SetValue("Extension", e.extension), reg::kSuccess);
        ASSERT_EQ(key.SetValue("CanImport", e.canImport), reg::kSuccess);
        // Skipping the write leaves the value absent, which is a different case from a flag stored
        // as 0.
        if (!e.omitCanExport) {
            ASSERT_EQ(key.SetValue("CanExport", e.canExport), reg::kSuccess);
        }
    }
    // Each setting has a subkey of its own, and its content is that key's unnamed default value.
    static void WriteSetting(const char* name, const reg::Value& value) {
        reg::Key key;
        ASSERT_EQ(reg::Key(reg::Root::CurrentUser).Create(std::string(kSettings) + "\\" + name, key), reg::kSuccess);
        ASSERT_EQ(key.SetValue("", value), reg::kSuccess);
    }
    static std::string Setting(const char* name) {
        std::string text;
        // The status is not passed on, so a test that must know whether the key exists asks Exists
        // instead.
        reg::ReadText(reg::Root::CurrentUser, std::string(kSettings) + "\\" + name, "", text);
        return text;
    }

    // Texts in the order they were raised. Tests compare the whole list, so an unexpected extra
    // message fails as well.
    std::vector<std::string> m_messages;

private:
    kerbos::FileDialogHook m_previousDialog;
    platform::NotifyHandler m_previousNotify;
};

// Seven entries differ in one respect each. Three pass for import (A, B and the per-user one) and
// three for export (A, C and F); D and E appear in neither list.
TEST_F(Registry, ListsFollowTheFlagsMachineEntriesFirstAndEachFilterOnce) {
    // Subkeys enumerate alphabetically: A.. before B.. and so on.
    Write(reg::Root::LocalMachine, {"{A0000000-0000-0000-0000-000000000001}"});
    // A flag of 7 counts as set, so it need not be exactly 1. Filter and extension repeat those of
    // A, to show which lists drop duplicates.
    Write(reg::Root::LocalMachine, {"{B0000000-0000-0000-0000-000000000002}", reg::Value::Text(kCifFilter),
                                    reg::Value::Text("CIF"), reg::Value::Number(7), reg::Value::Number(0)});
    Write(reg::Root::LocalMachine, {"{C0000000-0000-0000-0000-000000000003}", reg::Value::Text("XYZ (*.XYZ)|*.XYZ|"),
                                    reg::Value::Text("XYZ"), reg::Value::Number(0), reg::Value::Number(1)});
    // Ignored entirely: CanExport missing; values over 1024 bytes together.
    Write(reg::Root::LocalMachine, {"{D0000000-0000-0000-0000-000000000004}", reg::Value::Text("D (*.D)|*.D|"),
                                    reg::Value::Text("D"), reg::Value::Number(1), reg::Value::Number(1), true});
    // The filter alone has 1020 bytes and would fit; the other values of the entry take the sum
    // past 1024.
    Write(reg::Root::LocalMachine,
          {"{E0000000-0000-0000-0000-000000000005}", reg::Value::Text(std::string(1020, 'f')), reg::Value::Text("E")});
    // Flags count only as numbers, texts only as texts.
    Write(reg::Root::LocalMachine, {"{F0000000-0000-0000-0000-000000000006}", reg::Value::Number(5),
                                    reg::Value::Text("F"), reg::Value::Text("1"), reg::Value::Number(1)});
    // Per-user registration: after every machine entry, even though it sorts first.
    Write(reg::Root::CurrentUser, {"{00000000-0000-0000-0000-000000000007}", reg::Value::Text("U (*.U)|*.U|"),
                                   reg::Value::Text("U"), reg::Value::Number(1), reg::Value::Number(0)});

    const FileFormatRegistry registry;
    EXPECT_EQ(registry.GetImportClsids(), (std::vector<std::string>{"{A0000000-0000-0000-0000-000000000001}",
                                                                    "{B0000000-0000-0000-0000-000000000002}",
                                                                    "{00000000-0000-0000-0000-000000000007}"}));
    // Runs parallel to the class list, so CIF stays twice: position 0 belongs to A and position 1
    // to B.
    EXPECT_EQ(registry.GetImportExtensions(), (std::vector<std::string>{"CIF", "CIF", "U"}));
    // Three import entries give only two filters after "All Files", since A and B share one. A
    // position in the filter is therefore no index into the class list.
    EXPECT_EQ(registry.GetImportFilter(), "All Files (*.*)|*.*|CIF File (*.CIF)|*.CIF|U (*.U)|*.U||");
    EXPECT_EQ(registry.GetExportClsids(), (std::vector<std::string>{"{A0000000-0000-0000-0000-000000000001}",
                                                                    "{C0000000-0000-0000-0000-000000000003}",
                                                                    "{F0000000-0000-0000-0000-000000000006}"}));
    EXPECT_EQ(registry.GetExportExtensions(), (std::vector<std::string>{"CIF", "XYZ", "F"}));
    // F adds no filter here, although it stands in both export lists above.
    EXPECT_EQ(registry.GetExportFilter(), "All Files (*.*)|*.*|CIF File (*.CIF)|*.CIF|XYZ (*.XYZ)|*.XYZ||");
}

TEST_F(Registry, WithoutFormatsEveryExtensionIsRefused) {
    const FileFormatRegistry empty;
    EXPECT_EQ(empty.GetImportFilter(), "All Files (*.*)|*.*||");
    EXPECT_EQ(empty.GetExportFilter(), "All Files (*.*)|*.*||");
    EXPECT_TRUE(empty.GetImportClsids().empty());

    // Through the crystal's own Import and Export: the library routes them to the registry.
    CCrystal crystal;
    // One atom is present beforehand, so that the count below shows a refused import leaves the
    // crystal's content alone.
    crystal.AddAtomA("Si1", "Si", 0.1, 0.2, 0.3);
    EXPECT_EQ(crystal.Import("/data/quartz.cif"), 0);
    EXPECT_EQ(crystal.Export("/data/quartz.cif"), 0);
    EXPECT_EQ(crystal.GetNAsymmUnit(), 1);
    EXPECT_EQ(m_messages, (std::vector<std::string>{"Extension \"CIF\" can not be imported",
                                                    "Extension \"CIF\" can not be exported"}));
}

// Folder separators do not stop the search for the last point. In /data/set1.2/quartz that point
// lies in the folder name, and the result is 2/QUARTZ. A path without a point and one ending in a
// point both give an empty extension.
TEST_F(Registry, TheExtensionIsEverythingAfterTheLastPointUpperCased) {
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"/data/quartz.cif", "CIF"},
        {"/data/quartz.Cif", "CIF"},
        {"/data/quartz.tar.cif", "CIF"},
        {"/data/quartz", ""},
        {"/data/set1.2/quartz", "2/QUARTZ"},
        {"/data/quartz.", ""},
        {"/data/qu\xc3\xa4rz.\xc3\xa4x", "\xc3\xa4X"},  // only ASCII letters change
    };
    for (const auto& c : cases) EXPECT_EQ(FileFormatRegistry::ExtensionOf(c.path), c.extension) << c.path;
}

// IMP can only be imported and EXP only exported, so each serves as the refused case in one
// direction and as the creation failure in the other.
TEST_F(Registry, RefusalsAndCreationFailuresBeforeAnyComponentRuns) {
    Write(reg::Root::LocalMachine, {"{A0000000-0000-0000-0000-000000000001}", reg::Value::Text("I (*.IMP)|*.IMP|"),
                                    reg::Value::Text("IMP"), reg::Value::Number(1), reg::Value::Number(0)});
    Write(reg::Root::LocalMachine, {"{B0000000-0000-0000-0000-000000000002}", reg::Value::Text("E (*.EXP)|*.EXP|"),
                                    reg::Value::Text("EXP"), reg::Value::Number(0), reg::Value::Number(1)});
    // Both flags default to 1, so the entry passes the extension check; it fails only when its
    // name has to serve as a class identifier.
    Write(reg::Root::LocalMachine,
          {"not a class identifier", reg::Value::Text("B (*.BAD)|*.BAD|"), reg::Value::Text("BAD")});
    const struct {
        const char* path;
        bool import;
        const char* message;
    } cases[] = {
        {"/data/quartz", true, "Extension \"\" can not be imported"},
        {"/data/set1.2/quartz", true, "Extension \"2/QUARTZ\" can not be imported"},
        {"/data/quartz.exp", true, "Extension \"EXP\" can not be imported"},
        {"/data/quartz.imp", false, "Extension \"IMP\" can not be exported"},
        {"/data/quartz.bad", true, "Can not obtain the requested File Format CLSID"},
        // Registered as a format, but no class of that identifier is registered.
        {"/data/quartz.imp", true, "Can not create the Requested Kerbos File Format class factory"},
        {"/data/quartz.exp", false, "Can not create the Requested Kerbos File Format class factory"},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so the comparison below demands exactly one message from each
        // call.
        m_messages.clear();
        CCrystal crystal;
        FileFormatRegistry registry;
        EXPECT_EQ(c.import ? registry.Import(crystal, c.path) : registry.Export(crystal, c.path), 0) << c.path;
        EXPECT_EQ(m_messages, std::vector<std::string>{c.message}) << c.path;
    }
}

TEST_F(Registry, SettingsAreReadThroughAPathBufferAndAlwaysWrittenBack) {
    WriteSetting("DataDirectory", reg::Value::Text("/data/xtal"));
    WriteSetting("LastFormat", reg::Value::Text("CIF"));
    {
        // The inner scope matters: the destructor writes the settings, and the checks after it
        // read what was written.
        const FileFormatRegistry registry;
        EXPECT_EQ(registry.GetDataDirectory(), "/data/xtal");
        EXPECT_EQ(registry.GetLastFormat(), "CIF");
    }
    EXPECT_EQ(Setting("DataDirectory"), "/data/xtal");
    EXPECT_EQ(Setting("LastFormat"), "CIF");

    // 259 characters and a terminator fit; one more does not; a number is no text.
    WriteSetting("DataDirectory", reg::Value::Text(std::string(259, 'd')));
    // With its terminator this text needs 261 characters, one more than the buffer holds.
    WriteSetting("LastFormat", reg::Value::Text(std::string(260, 'l')));
    {
        const FileFormatRegistry registry;
        EXPECT_EQ(registry.GetDataDirectory(), std::string(259, 'd'));
        EXPECT_EQ(registry.GetLastFormat(), "");
    }
    // The write-back stores the value as it was read, so the empty text has replaced the 260
    // characters.
    EXPECT_EQ(Setting("LastFormat"), "");

    // A missing Settings key is created on the way out.
    ASSERT_EQ(reg::Key(reg::Root::CurrentUser).DeleteTree(kSettings), reg::kSuccess);
    { const FileFormatRegistry registry; }
    // Existence is tested and not content, because a setting that was never read is written as an
    // empty text.
    EXPECT_TRUE(reg::Key(reg::Root::CurrentUser).Exists(std::string(kSettings) + "\\DataDirectory"));
    EXPECT_TRUE(reg::Key(reg::Root::CurrentUser).Exists(std::string(kSettings) + "\\LastFormat"));
}

// Three calls follow one another, and each starts from the directory the one before left in the
// registry. The directory is remembered once a file is chosen, even if its format is then refused.
TEST_F(Registry, AnEmptyPathAsksTheDialogWhoseChoiceSetsTheDataDirectory) {
    Write(reg::Root::LocalMachine, {"{A0000000-0000-0000-0000-000000000001}", reg::Value::Text("I (*.IMP)|*.IMP|"),
                                    reg::Value::Text("IMP"), reg::Value::Number(1), reg::Value::Number(0)});
    WriteSetting("DataDirectory", reg::Value::Text("/data/start"));
    struct Call {
        std::string title, filter, initialDirectory;
        FileDialogKind kind;
    };
    std::vector<Call> calls;
    // The hook captures this by reference, so each step sets the next answer without installing a
    // new hook.
    std::string answer;
    kerbos::SetFileDialogHook(
        [&](const std::string& title, const std::string& filter, const std::string& directory, FileDialogKind kind) {
            calls.push_back({title, filter, directory, kind});
            return answer;
        });

    CCrystal crystal;
    answer = "";  // cancelled: nothing said, nothing changed
    EXPECT_EQ(crystal.Import(""), 0);
    EXPECT_EQ(Setting("DataDirectory"), "/data/start");

    answer = "/data/xtal/set1/a.txt";  // chosen, but no format takes it
    // A null path is treated like an empty one. The directory is the part before the last slash:
    // /data/xtal/set1/a.txt gives /data/xtal/set1.
    EXPECT_EQ(crystal.Import(nullptr), 0);
    EXPECT_EQ(Setting("DataDirectory"), "/data/xtal/set1");

    answer = "a.txt";  // no directory part: the data directory stays
    EXPECT_EQ(crystal.Export(""), 0);
    EXPECT_EQ(Setting("DataDirectory"), "/data/xtal/set1");

    // Must stop the test on failure, since the lines below index into the list.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].title, "Import Crystal");
    EXPECT_EQ(calls[0].filter, "All Files (*.*)|*.*|I (*.IMP)|*.IMP||");
    EXPECT_EQ(calls[0].initialDirectory, "/data/start");
    EXPECT_EQ(calls[0].kind, FileDialogKind::Open);
    // Still the first directory, because the cancelled dialog changed nothing.
    EXPECT_EQ(calls[1].initialDirectory, "/data/start");
    EXPECT_EQ(calls[2].title, "Export Crystal");
    // The only registered format has CanExport 0, so just the general filter remains.
    EXPECT_EQ(calls[2].filter, "All Files (*.*)|*.*||");
    EXPECT_EQ(calls[2].initialDirectory, "/data/xtal/set1");
    EXPECT_EQ(calls[2].kind, FileDialogKind::Save);
    EXPECT_EQ(m_messages, (std::vector<std::string>{"Extension \"TXT\" can not be imported",
                                                    "Extension \"TXT\" can not be exported"}));

    // Without a dialog an empty path simply fails.
    kerbos::SetFileDialogHook({});
    m_messages.clear();
    // Unlike a refused extension, a missing choice returns 0 without a message.
    EXPECT_EQ(crystal.Import(""), 0);
    EXPECT_TRUE(m_messages.empty());
}

}  // namespace
