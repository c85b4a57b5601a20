#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/notify/notify.h"
#include "registry_fixture.h"

namespace {

using namespace platform::registry;

class Registry : public TempRegistry {};

Key MustCreate(Root root, std::string_view path) {
    Key key;
    EXPECT_EQ(Key(root).Create(path, key), kSuccess) << path;
    return key;
}

TEST_F(Registry, KeysMatchWithoutCaseAndKeepTheCaseOfTheirCreation) {
    const Key created = MustCreate(Root::LocalMachine, "SOFTWARE\\Farrowdale\\quarzel");
    bool isNew = true;
    Key again;
    ASSERT_EQ(Key(Root::LocalMachine).Create("software\\FARROWDALE\\Quarzel", again, &isNew), kSuccess);
    EXPECT_FALSE(isNew);

    Key opened;
    ASSERT_EQ(Key(Root::LocalMachine).Open("Software\\farrowdale", opened), kSuccess);
    std::vector<std::string> names;
    ASSERT_EQ(opened.SubKeyNames(names), kSuccess);
    EXPECT_EQ(names, std::vector<std::string>{"quarzel"});
    EXPECT_NE(ReadFile(MachineFile()).find("[SOFTWARE\\Farrowdale\\quarzel]\n"), std::string::npos);

    EXPECT_EQ(Key(Root::LocalMachine).Open("SOFTWARE\\Other", opened), kNotFound);
    EXPECT_FALSE(Key(Root::CurrentUser).Exists("SOFTWARE"));  // the other hive
    constexpr std::string_view kBadPaths[] = {"a\\\\b", "\\a", "a\\"};
    for (const std::string_view bad : kBadPaths) {
        EXPECT_EQ(Key(Root::LocalMachine).Create(bad, opened), kInvalidParameter) << bad;
    }
    EXPECT_EQ(Key(Root::LocalMachine).Create(std::string(256, 'k'), opened), kInvalidParameter);
    EXPECT_EQ(Key().Open("x", opened), kInvalidHandle);
}

TEST_F(Registry, ValuesAreTypedAndTheDefaultValueIsUnnamed) {
    const Key key = MustCreate(Root::CurrentUser, "SOFTWARE\\Farrowdale\\quarzel\\Settings\\DataDirectory");
    std::string text;
    EXPECT_EQ(key.GetText("", text), kNotFound);  // an unset default value reads as missing
    ASSERT_EQ(key.SetText("", "/home/a/xtal"), kSuccess);
    ASSERT_EQ(key.SetText("Filter", "CIF File (*.CIF)|*.CIF|"), kSuccess);
    ASSERT_EQ(key.SetNumber("CanImport", 1), kSuccess);
    ASSERT_EQ(key.SetNumber("CANIMPORT", 4294967295u), kSuccess);  // same value, other case

    std::uint32_t number = 0;
    EXPECT_EQ(key.GetText("", text), kSuccess);
    EXPECT_EQ(text, "/home/a/xtal");
    EXPECT_EQ(key.GetNumber("canimport", number), kSuccess);
    EXPECT_EQ(number, 4294967295u);
    EXPECT_EQ(key.GetText("CanImport", text), kUnsupportedType);
    EXPECT_EQ(key.GetNumber("Filter", number), kUnsupportedType);
    EXPECT_EQ(key.GetText("Filter", text, 23), kMoreData);  // 23 characters and a terminator
    EXPECT_EQ(key.GetText("Filter", text, 24), kSuccess);

    EXPECT_EQ(key.DeleteValue("filter"), kSuccess);
    EXPECT_EQ(key.DeleteValue("Filter"), kNotFound);
    EXPECT_EQ(key.DeleteValue(""), kSuccess);
    EXPECT_EQ(key.GetText("", text), kNotFound);

    std::string read;
    EXPECT_EQ(ReadText(Root::CurrentUser, "Software\\Farrowdale\\quarzel\\Settings\\DataDirectory", "", read),
              kNotFound);
    ASSERT_EQ(WriteText(Root::CurrentUser, "Software\\Farrowdale\\Radiation", "Target", "Cu"), kSuccess);
    EXPECT_EQ(ReadText(Root::CurrentUser, "software\\farrowdale\\radiation", "target", read), kSuccess);
    EXPECT_EQ(read, "Cu");
}

TEST_F(Registry, SubkeysAndValuesEnumerateInStableAlphabeticalOrder) {
    const Key formats = MustCreate(Root::LocalMachine, "SOFTWARE\\Farrowdale\\quarzel\\FileFormats");
    for (const char* name : {"{b}", "{A}", "{c-long-name}", "{B2}"}) {
        Key sub;
        ASSERT_EQ(formats.Create(name, sub), kSuccess);
    }
    ASSERT_EQ(formats.SetText("", "File Formats"), kSuccess);
    ASSERT_EQ(formats.SetNumber("Zeta", 7), kSuccess);
    ASSERT_EQ(formats.SetText("alpha", "abc"), kSuccess);

    const std::vector<std::string> expected = {"{A}", "{B2}", "{b}", "{c-long-name}"};  // '2' < '}'

    std::vector<std::string> seen;
    std::string name;
    std::uint32_t i = 0;
    for (Status s; (s = formats.EnumSubKey(i, name)) == kSuccess; ++i) seen.push_back(name);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(formats.EnumSubKey(i, name), kNoMoreItems);

    Value value;
    ASSERT_EQ(formats.EnumValue(0, name, &value), kSuccess);
    EXPECT_EQ(name, "");
    EXPECT_EQ(value, Value::Text("File Formats"));
    ASSERT_EQ(formats.EnumValue(1, name), kSuccess);
    EXPECT_EQ(name, "alpha");
    ASSERT_EQ(formats.EnumValue(2, name, &value), kSuccess);
    EXPECT_EQ(value, Value::Number(7));
    EXPECT_EQ(formats.EnumValue(3, name), kNoMoreItems);

    KeyInfo info;
    ASSERT_EQ(formats.QueryInfo(info), kSuccess);
    EXPECT_EQ(info.subKeyCount, 4u);
    EXPECT_EQ(info.maxSubKeyNameLength, 13u);
    EXPECT_EQ(info.valueCount, 3u);
    EXPECT_EQ(info.maxValueNameLength, 5u);
    EXPECT_EQ(info.maxValueSize, 13u);  // "File Formats" and its terminator
}

TEST_F(Registry, DeletingAKeyNeedsItEmptyOfSubkeysUnlessTheWholeTreeGoes) {
    const Key root(Root::LocalMachine);
    const Key leaf = MustCreate(Root::LocalMachine, "A\\B\\C");
    ASSERT_EQ(leaf.SetNumber("n", 1), kSuccess);
    Key b;
    ASSERT_EQ(root.Open("A\\B", b), kSuccess);

    EXPECT_EQ(root.DeleteKey("A\\B"), kAccessDenied);
    EXPECT_EQ(root.DeleteKey("A\\B\\Missing"), kNotFound);
    EXPECT_EQ(root.DeleteKey(""), kAccessDenied);  // a root stays
    EXPECT_EQ(leaf.DeleteKey(""), kSuccess);       // a key can delete itself
    EXPECT_EQ(leaf.SetNumber("n", 2), kKeyDeleted);
    EXPECT_TRUE(root.Exists("A\\B"));

    MustCreate(Root::LocalMachine, "A\\B\\C\\D");
    ASSERT_EQ(b.SetText("kept?", "no"), kSuccess);
    EXPECT_EQ(b.DeleteTree(""), kSuccess);  // empties B but keeps it
    KeyInfo info;
    ASSERT_EQ(b.QueryInfo(info), kSuccess);
    EXPECT_EQ(info.subKeyCount + info.valueCount, 0u);
    MustCreate(Root::LocalMachine, "A\\B\\E\\F");
    EXPECT_EQ(root.DeleteTree("a"), kSuccess);
    EXPECT_FALSE(root.Exists("A"));
    EXPECT_EQ(b.QueryInfo(info), kKeyDeleted);
    EXPECT_EQ(root.DeleteTree("A"), kNotFound);
}

TEST_F(Registry, SeveralValuesAreReadInOneRequestWithinABufferSize) {
    const Key format = MustCreate(Root::LocalMachine, "FileFormats\\{10C71212-9376-11D3-80E1-00105A49620E}");
    ASSERT_EQ(format.SetText("Filter", "CIF File (*.CIF)|*.CIF|"), kSuccess);  // 24 bytes
    ASSERT_EQ(format.SetText("Extension", "CIF"), kSuccess);                   // 4
    ASSERT_EQ(format.SetNumber("CanImport", 1), kSuccess);                     // 4
    ASSERT_EQ(format.SetNumber("CanExport", 0), kSuccess);                     // 4

    constexpr std::string_view kNames[] = {"Filter", "Extension", "CanImport", "CanExport"};
    std::vector<Value> values;
    ASSERT_EQ(format.GetValues(kNames, values, 36), kSuccess);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], Value::Text("CIF File (*.CIF)|*.CIF|"));
    EXPECT_EQ(values[1], Value::Text("CIF"));
    EXPECT_EQ(values[2], Value::Number(1));
    EXPECT_EQ(values[3], Value::Number(0));
    EXPECT_EQ(format.GetValues(kNames, values, 35), kMoreData);
    EXPECT_TRUE(values.empty());

    ASSERT_EQ(format.DeleteValue("CanExport"), kSuccess);
    EXPECT_EQ(format.GetValues(kNames, values), kNotFound);
}

TEST_F(Registry, AwkwardNamesAndTextsSurviveTheFile) {
    struct Case {
        std::string key;
        std::string name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"quotes", "say \"hi\"", "a \"quoted\" \\ backslash"},
        {"controls", "tab\there", std::string("line\nbreak\r\x01\x7f", 14)},
        {" edge spaces ", " ", "  "},
        {"100%[odd]", "@", "# not a comment"},
        {"Unicode \xc3\xa9t\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x94\xac crystal"},
    };
    for (const Case& c : cases) {
        const Key key = MustCreate(Root::LocalMachine, "Names\\" + c.key);
        ASSERT_EQ(key.SetText(c.name, c.text), kSuccess);
    }
    // The user hive gets a copy of the file, so that reading it goes through the parser.
    WriteFile(UserFile(), ReadFile(MachineFile()));
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(ReadText(Root::CurrentUser, "Names\\" + c.key, c.name, text), kSuccess) << c.key;
        EXPECT_EQ(text, c.text) << c.key;
    }
    std::vector<std::string> names;
    Key names_key;
    ASSERT_EQ(Key(Root::CurrentUser).Open("Names", names_key), kSuccess);
    ASSERT_EQ(names_key.SubKeyNames(names), kSuccess);
    EXPECT_EQ(names.size(), cases.size());
}

TEST_F(Registry, ClassesRootReadsTheUserHiveBeforeTheMachineHive) {
    const Key machine = MustCreate(Root::LocalMachine, "Software\\Classes\\CLSID\\{1}");
    ASSERT_EQ(machine.SetText("", "machine class"), kSuccess);
    ASSERT_EQ(machine.SetText("OnlyMachine", "m"), kSuccess);
    MustCreate(Root::LocalMachine, "Software\\Classes\\CLSID\\{2}");
    const Key user = MustCreate(Root::CurrentUser, "Software\\Classes\\CLSID\\{1}");
    ASSERT_EQ(user.SetText("", "user class"), kSuccess);
    MustCreate(Root::CurrentUser, "Software\\Classes\\CLSID\\{3}");

    Key merged;
    ASSERT_EQ(Key(Root::ClassesRoot).Open("clsid\\{1}", merged), kSuccess);
    std::string text;
    ASSERT_EQ(merged.GetText("", text), kSuccess);
    EXPECT_EQ(text, "user class");
    ASSERT_EQ(merged.GetText("OnlyMachine", text), kSuccess);
    EXPECT_EQ(text, "m");
    Key clsid;
    ASSERT_EQ(Key(Root::ClassesRoot).Open("CLSID", clsid), kSuccess);
    std::vector<std::string> names;
    ASSERT_EQ(clsid.SubKeyNames(names), kSuccess);
    EXPECT_EQ(names, (std::vector<std::string>{"{1}", "{2}", "{3}"}));

    // Writes go to the machine hive, or to the user hive for per-user registration.
    ASSERT_EQ(WriteText(Root::ClassesRoot, "Kerbos.Crystal", "", "Crystal Class"), kSuccess);
    EXPECT_TRUE(Key(Root::LocalMachine).Exists("SOFTWARE\\Classes\\Kerbos.Crystal"));
    setenv("KERBOS_REGISTER_PER_USER", "1", 1);
    EXPECT_EQ(ClassesWriteHive(), Hive::User);
    ASSERT_EQ(WriteText(Root::ClassesRoot, "Kerbos.Cell", "", "Cell Class"), kSuccess);
    EXPECT_TRUE(Key(Root::CurrentUser).Exists("Software\\Classes\\Kerbos.Cell"));
    EXPECT_FALSE(Key(Root::LocalMachine).Exists("Software\\Classes\\Kerbos.Cell"));
    // A value written to a key known only from the machine hive lands in a new user key.
    ASSERT_EQ(Key(Root::ClassesRoot).Open("CLSID\\{2}", merged), kSuccess);
    ASSERT_EQ(merged.SetText("", "per user"), kSuccess);
    EXPECT_TRUE(Key(Root::CurrentUser).Exists("Software\\Classes\\CLSID\\{2}"));
    // Deletion through the classes root touches only the write hive.
    EXPECT_EQ(Key(Root::ClassesRoot).DeleteTree("Kerbos.Crystal"), kNotFound);
    EXPECT_EQ(Key(Root::ClassesRoot).DeleteTree("Kerbos.Cell"), kSuccess);
    EXPECT_TRUE(Key(Root::ClassesRoot).Exists("Kerbos.Crystal"));
}

TEST_F(Registry, HiveFilesAreFoundThroughTheEnvironment) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> env;  // value null: unset
        std::string machine;
        std::string user;
    };
    const std::vector<Case> cases = {
        {{{"KERBOS_REGISTRY_DIR", nullptr}, {"XDG_CONFIG_DIRS", "/etc/a:/etc/b"}, {"XDG_CONFIG_HOME", "/cfg"}},
         "/etc/a/kerbos/machine.reg",
         "/cfg/kerbos/user.reg"},
        {{{"KERBOS_REGISTRY_DIR", nullptr},
          {"XDG_CONFIG_DIRS", nullptr},
          {"XDG_CONFIG_HOME", nullptr},
          {"HOME", "/home/u"}},
         "/etc/xdg/kerbos/machine.reg",
         "/home/u/.config/kerbos/user.reg"},
        {{{"KERBOS_REGISTRY_DIR", "/tmp/r"}, {"XDG_CONFIG_HOME", "/cfg"}}, "/tmp/r/machine.reg", "/tmp/r/user.reg"},
        {{{"KERBOS_REGISTRY_DIR", "/tmp/r"}, {"KERBOS_MACHINE_REGISTRY", "/x/m.reg"}}, "/x/m.reg", "/tmp/r/user.reg"},
        {{{"KERBOS_REGISTRY_DIR", "/tmp/r"}, {"KERBOS_USER_REGISTRY", "/y/u.reg"}}, "/tmp/r/machine.reg", "/y/u.reg"},
    };
    const char* kSaved[] = {"KERBOS_REGISTRY_DIR", "KERBOS_MACHINE_REGISTRY", "KERBOS_USER_REGISTRY",
                            "XDG_CONFIG_DIRS",     "XDG_CONFIG_HOME",         "HOME"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* name : kSaved) {
        const char* v = std::getenv(name);
        saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    for (const Case& c : cases) {
        for (const auto& [name, value] : c.env) value ? setenv(name, value, 1) : unsetenv(name);
        EXPECT_EQ(HivePath(Hive::Machine), c.machine);
        EXPECT_EQ(HivePath(Hive::User), c.user);
        unsetenv("KERBOS_MACHINE_REGISTRY");
        unsetenv("KERBOS_USER_REGISTRY");
    }
    for (const auto& [name, value] : saved) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
}

TEST_F(Registry, ADamagedFileIsReportedOnceAndNeverOverwritten) {
    const std::vector<std::pair<std::string, int>> damages = {
        {"not a registry\n", 1},
        {"kerbos-registry 1\n  @ = text \"value before any key\"\n", 2},
        {"kerbos-registry 1\n[A]\n  \"x\" = text \"unterminated\n", 3},
        {"kerbos-registry 1\n[A]\n  \"x\" = text \"bad \\q escape\"\n", 3},
        {"kerbos-registry 1\n[A]\n  \"n\" = number 4294967296\n", 3},
        {"kerbos-registry 1\n[A]\n  \"n\" = number 1\n  \"N\" = number 2\n", 4},
        {"kerbos-registry 1\n[A\\\\B]\n", 2},
    };
    for (const auto& [content, line] : damages) {
        WriteFile(MachineFile(), content);
        std::vector<std::string> shown;
        platform::ScopedNotifyHandler guard([&](const std::string& caption, const std::string& text,
                                                platform::NotifyIcon) { shown.push_back(caption + ": " + text); });
        Key key;
        EXPECT_EQ(Key(Root::LocalMachine).Open("A", key), kCorrupt) << content;
        EXPECT_EQ(Key(Root::LocalMachine).Create("B", key), kCorrupt) << content;
        EXPECT_EQ(WriteNumber(Root::LocalMachine, "A", "n", 5), kCorrupt) << content;
        EXPECT_EQ(ReadFile(MachineFile()), content);
        ASSERT_EQ(shown.size(), 1u) << content;
        EXPECT_NE(shown[0].find("Registry: The registry file " + MachineFile() + " is damaged (line " +
                                std::to_string(line) + ":"),
                  std::string::npos)
            << shown[0];
        // The other hive is unaffected.
        EXPECT_EQ(WriteNumber(Root::CurrentUser, "A", "n", 5), kSuccess);
    }
    // A hand-edited file with comments, blank lines and CRLF endings is fine.
    WriteFile(MachineFile(), "kerbos-registry 1\r\n# settings\r\n\r\n[A]\r\n  \"n\" = number 3\r\n");
    std::uint32_t n = 0;
    EXPECT_EQ(ReadNumber(Root::LocalMachine, "a", "N", n), kSuccess);
    EXPECT_EQ(n, 3u);
}

TEST_F(Registry, ATransactionCommitsAllItsChangesInOneWrite) {
    ASSERT_EQ(WriteNumber(Root::LocalMachine, "Before", "n", 1), kSuccess);
    const std::string before = ReadFile(MachineFile());
    {
        Transaction tx(Root::ClassesRoot);
        ASSERT_EQ(tx.GetStatus(), kSuccess);
        Key cls;
        ASSERT_EQ(tx.RootKey().Create("CLSID\\{X}\\InprocServer32", cls), kSuccess);
        ASSERT_EQ(cls.SetText("", "/lib/libx.so"), kSuccess);
        ASSERT_EQ(cls.SetText("ThreadingModel", "Apartment"), kSuccess);
        EXPECT_TRUE(tx.RootKey().Exists("clsid\\{x}"));
        // The machine-wide software keys share the hive and so the transaction.
        Key formats;
        ASSERT_EQ(tx.RootKey(Root::LocalMachine).Create("SOFTWARE\\Farrowdale\\quarzel\\FileFormats", formats),
                  kSuccess);
        EXPECT_TRUE(tx.RootKey(Root::LocalMachine).Exists("Software\\Classes\\CLSID\\{X}"));
        EXPECT_FALSE(tx.RootKey(Root::CurrentUser).IsValid());
        EXPECT_EQ(ReadFile(MachineFile()), before);                          // nothing written yet
        EXPECT_EQ(WriteNumber(Root::LocalMachine, "Other", "n", 1), kBusy);  // would wait for itself
        std::string text;
        EXPECT_EQ(ReadText(Root::ClassesRoot, "CLSID\\{X}\\InprocServer32", "", text), kNotFound);
        ASSERT_EQ(tx.Commit(), kSuccess);
        EXPECT_EQ(cls.SetText("late", "x"), kInvalidHandle);
    }
    std::string text;
    EXPECT_EQ(ReadText(Root::LocalMachine, "SOFTWARE\\Classes\\CLSID\\{X}\\InprocServer32", "ThreadingModel", text),
              kSuccess);
    EXPECT_EQ(text, "Apartment");
    EXPECT_TRUE(Key(Root::LocalMachine).Exists("SOFTWARE\\Farrowdale\\quarzel\\FileFormats"));
    {
        Transaction tx(Root::LocalMachine);
        Key dropped;
        ASSERT_EQ(tx.RootKey().Create("Dropped", dropped), kSuccess);
        // rolled back on destruction
    }
    EXPECT_FALSE(Key(Root::LocalMachine).Exists("Dropped"));

    // A writer on another thread waits for the transaction and loses nothing.
    std::thread writer;
    {
        Transaction tx(Root::LocalMachine);
        writer = std::thread([] { EXPECT_EQ(WriteNumber(Root::LocalMachine, "Threads", "second", 2), kSuccess); });
        Key key;
        ASSERT_EQ(tx.RootKey().Create("Threads", key), kSuccess);
        ASSERT_EQ(key.SetNumber("first", 1), kSuccess);
        ASSERT_EQ(tx.Commit(), kSuccess);
    }
    writer.join();
    std::uint32_t n = 0;
    EXPECT_EQ(ReadNumber(Root::LocalMachine, "Threads", "first", n), kSuccess);
    EXPECT_EQ(ReadNumber(Root::LocalMachine, "Threads", "second", n), kSuccess);
}

TEST_F(Registry, TwoProcessesWritingAtOnceLoseNoValue) {
    constexpr int kPerProcess = 500;
    Key created;
    ASSERT_EQ(Key(Root::LocalMachine).Create("Race", created), kSuccess);
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Key key;
            int failures = Key(Root::LocalMachine).Open("Race", key) == kSuccess ? 0 : 1;
            for (int i = 0; i < kPerProcess; ++i)
                if (key.SetNumber("p" + std::to_string(p) + "_" + std::to_string(i), static_cast<std::uint32_t>(i)) !=
                    kSuccess)
                    ++failures;
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Key race;
    ASSERT_EQ(Key(Root::LocalMachine).Open("Race", race), kSuccess);
    KeyInfo info;
    ASSERT_EQ(race.QueryInfo(info), kSuccess);
    EXPECT_EQ(info.valueCount, 2u * kPerProcess);
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kPerProcess; ++i) {
            std::uint32_t n = 0;
            ASSERT_EQ(race.GetNumber("p" + std::to_string(p) + "_" + std::to_string(i), n), kSuccess);
            EXPECT_EQ(n, static_cast<std::uint32_t>(i));
        }
    }
}

TEST_F(Registry, AWriterKilledMidWriteLeavesEveryCompletedValue) {
    std::mt19937 random(20240611);
    std::set<int> completed;
    int next = 0;
    for (int round = 0; round < 10; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const int first = next;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            for (int i = first;; ++i) {
                // Pad the file so that a write takes long enough to be interrupted.
                if (WriteText(Root::LocalMachine, "Crash", "v" + std::to_string(i), std::string(200, 'x')) != kSuccess)
                    _exit(1);
                if (write(fds[1], &i, sizeof i) != sizeof i) _exit(1);
            }
        }
        close(fds[1]);
        usleep(std::uniform_int_distribution<useconds_t>(2000, 40000)(random));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status));
        int i = 0;
        while (read(fds[0], &i, sizeof i) == sizeof i) {
            completed.insert(i);
            next = i + 1;
        }
        close(fds[0]);
        ++next;  // the write in progress may or may not have landed; do not reuse its name

        KeyInfo info;
        ASSERT_EQ(Key(Root::LocalMachine).QueryInfo(info), kSuccess) << "the file parses";
        if (completed.empty()) continue;
        Key crash;
        ASSERT_EQ(Key(Root::LocalMachine).Open("Crash", crash), kSuccess);
        for (const int done : completed) {
            std::string text;
            ASSERT_EQ(crash.GetText("v" + std::to_string(done), text), kSuccess)
                << "round " << round << " value " << done;
        }
    }
    EXPECT_GT(completed.size(), 0u);
}

}  // namespace
