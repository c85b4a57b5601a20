// The system registry of this platform: two file-backed hives and a merged classes view.
//
// Conventions:
//  - Roots: LocalMachine is the machine-wide hive, CurrentUser the per-user hive. ClassesRoot
//    is a view of "Software\Classes" in both: reads look in the user hive first and fall back,
//    value by value, to the machine hive; subkeys and values enumerate as the union of both.
//    Writes and deletions through ClassesRoot go to ONE hive: the machine hive, or the user
//    hive when the environment variable KERBOS_REGISTER_PER_USER is "1" (per-user component
//    registration, for users who cannot write the machine hive). Deleting through ClassesRoot
//    touches only that hive; writing a value to a ClassesRoot key that so far exists only in the
//    other hive first creates the key in the write hive.
//  - Paths are '\'-separated key names below the key they are given to ("CLSID\{...}"); the
//    empty path is the key itself. Names match case-insensitively (ASCII letters fold; other
//    bytes compare exactly) and are stored with the case of their first creation. Empty path
//    components and key names longer than 255 bytes are invalid parameters.
//  - Each key has a default (unnamed) value, addressed by the empty value name, named values of
//    kind Text (UTF-8) or Number (unsigned 32-bit), and subkeys. An unset default value reads as
//    not found, as any missing value does.
//  - Subkeys and values enumerate by index from 0 in case-insensitive alphabetical order (the
//    default value first); the order is stable as long as the key does not change.
//  - Sizes are in bytes: a text value occupies its UTF-8 length plus one terminating zero, a
//    number four bytes. Name lengths in KeyInfo are bytes without terminator.
//  - Every function returns a Status with the values of the host's registry API: kSuccess (0),
//    kNotFound (2), kAccessDenied (5) ... below. Nothing throws.
//
// Hive files. The machine hive is $XDG_CONFIG_DIRS' first entry (default /etc/xdg) plus
// "kerbos/machine.reg"; the user hive $XDG_CONFIG_HOME (default ~/.config) plus
// "kerbos/user.reg". KERBOS_REGISTRY_DIR=dir puts both in dir (machine.reg, user.reg);
// KERBOS_MACHINE_REGISTRY=file and KERBOS_USER_REGISTRY=file name each hive's file and win over
// the directory. The variables are read at every call. A missing file is an empty hive; a file
// or directory that cannot be read or created gives kAccessDenied.
//
// File format (UTF-8 text, one item per line, written sorted so that diffs stay small):
//
//     kerbos-registry 1
//     [SOFTWARE]
//     [SOFTWARE\Farrowdale]
//       @ = text "Kerbos COM Objects V1.0"
//     [SOFTWARE\Farrowdale\quarzel\FileFormats\{10C71212-9376-11D3-80E1-00105A49620E}]
//       "CanExport" = number 1
//       "Filter" = text "CIF File (*.CIF)|*.CIF|"
//
//  - The first line names the format and its version. Blank lines and lines starting with '#'
//    are ignored.
//  - "[path]" opens a key by its full path from the hive root; every key has its own line,
//    parents before children ("[]" is the root, written only when it holds values). In key
//    names '%' followed by two hex digits stands for the byte it encodes; the writer encodes
//    '%', '[', ']', control bytes and leading or trailing blanks that way.
//  - Value lines, indented, belong to the last key: '@' or a quoted name, " = ", then
//    "text" and a quoted string or "number" and a decimal number 0..4294967295. Quoted strings
//    escape '\' and '"' by a backslash, and write \n, \r, \t, or \xHH for other control bytes.
//
// Safety. Every change is a read-modify-write of the whole file under an exclusive advisory
// lock (flock on "<file>.lock" beside it), held from reading the current state to the rename
// of the new file, so writers in other processes and threads never lose each other's values.
// The new content goes to "<file>.tmp", is flushed to disk (fsync), renamed over the file and
// the directory is flushed: a reader or a crash sees either the old or the new file, never a
// mix. Readers take no lock.
//
// A damaged hive file (one that does not parse) is never rewritten: reads and writes that need
// it give kCorrupt, the file stays as it is, and the first time each damaged state is met the
// platform tells the user through platform::Notify (caption "Registry", error icon) which file
// and line are at fault. Repairing or removing the file (a missing file is an empty hive) is
// left to the user.
#ifndef PLATFORM_REGISTRY_REGISTRY_H
#define PLATFORM_REGISTRY_REGISTRY_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform_export.h"

namespace platform::registry {

// Result codes, with the numbers of the host registry API's error codes.
using Status = std::int32_t;
inline constexpr Status kSuccess = 0;
inline constexpr Status kNotFound = 2;            // key or value does not exist
inline constexpr Status kAccessDenied = 5;        // file not readable/writable; deleting a key that has subkeys
inline constexpr Status kInvalidHandle = 6;       // default-constructed Key, or a finished transaction
inline constexpr Status kInvalidParameter = 87;   // empty path component, over-long name
inline constexpr Status kBusy = 170;              // this thread holds an open transaction on the hive
inline constexpr Status kMoreData = 234;          // value(s) larger than the caller's buffer size
inline constexpr Status kNoMoreItems = 259;       // enumeration index past the end
inline constexpr Status kCorrupt = 1009;          // hive file does not parse
inline constexpr Status kIoFailed = 1016;         // reading, writing or renaming the file failed
inline constexpr Status kKeyDeleted = 1018;       // the key behind a Key was deleted meanwhile
inline constexpr Status kUnsupportedType = 1630;  // value exists but has the other kind

inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16383;
inline constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

enum class Root { LocalMachine, CurrentUser, ClassesRoot };
enum class Hive { Machine, User };

// The host registry's type codes for a string and a 32-bit number.
enum class ValueKind : std::uint32_t { Text = 1, Number = 4 };

struct Value {
    ValueKind kind = ValueKind::Text;
    std::string text;          // kind Text
    std::uint32_t number = 0;  // kind Number

    static Value Text(std::string_view t) { return Value{ValueKind::Text, std::string(t), 0}; }
    static Value Number(std::uint32_t n) { return Value{ValueKind::Number, {}, n}; }
    // Bytes the value occupies (see conventions).
    std::size_t ByteSize() const { return kind == ValueKind::Text ? text.size() + 1 : 4; }
    bool operator==(const Value&) const = default;
};

struct KeyInfo {
    std::uint32_t subKeyCount = 0;
    std::uint32_t maxSubKeyNameLength = 0;
    std::uint32_t valueCount = 0;  // the default value counts when set
    std::uint32_t maxValueNameLength = 0;
    std::uint32_t maxValueSize = 0;  // largest ByteSize
};

class Transaction;

// A handle to a key: its root and path (and, for keys obtained from a Transaction, that
// transaction). Cheap to copy. Opening checks that the key exists; later calls look the path
// up again and give kKeyDeleted when it has gone.
class PLATFORM_API Key {
public:
    Key() = default;  // invalid: every call gives kInvalidHandle
    explicit Key(Root root);

    bool IsValid() const { return m_valid; }
    Root GetRoot() const { return m_root; }
    // Path from the root as given when opened ("" for the root).
    const std::string& Path() const { return m_path; }

    // Opens an existing subkey; kNotFound when it does not exist.
    Status Open(std::string_view subPath, Key& out) const;
    bool Exists(std::string_view subPath) const;
    // Opens the subkey, creating it and every missing parent; created (if given) tells whether
    // the key itself was new.
    Status Create(std::string_view subPath, Key& out, bool* created = nullptr) const;

    Status QueryInfo(KeyInfo& info) const;
    Status EnumSubKey(std::uint32_t index, std::string& name) const;
    // All subkey names in enumeration order (one read of the hive).
    Status SubKeyNames(std::vector<std::string>& names) const;
    // Name ("" for the default value) and, when wanted, the value at an index.
    Status EnumValue(std::uint32_t index, std::string& name, Value* value = nullptr) const;

    Status GetValue(std::string_view name, Value& value) const;
    // The text of a Text value; kUnsupportedType for a Number, kMoreData when ByteSize exceeds
    // bufferSize (text then left empty).
    Status GetText(std::string_view name, std::string& text, std::size_t bufferSize = kUnlimited) const;
    Status GetNumber(std::string_view name, std::uint32_t& number) const;
    // Reads several values of this key in one consistent look. values receives one entry per
    // name, in order. kNotFound when any is missing, kMoreData when their ByteSizes together
    // exceed bufferSize; values is then empty.
    Status GetValues(std::span<const std::string_view> names, std::vector<Value>& values,
                     std::size_t bufferSize = kUnlimited) const;

    Status SetValue(std::string_view name, const Value& value) const;
    Status SetText(std::string_view name, std::string_view text) const;
    Status SetNumber(std::string_view name, std::uint32_t number) const;
    Status DeleteValue(std::string_view name) const;

    // Deletes a subkey that has no subkeys of its own (kAccessDenied otherwise); the empty path
    // deletes this key itself. A root cannot be deleted.
    Status DeleteKey(std::string_view subPath) const;
    // Deletes a subkey with everything below it; the empty path empties this key (subkeys and
    // values) but keeps it.
    Status DeleteTree(std::string_view subPath) const;

private:
    friend class Transaction;
    Root m_root = Root::LocalMachine;
    std::string m_path;
    bool m_valid = false;
    std::shared_ptr<void> m_transaction;  // Transaction state when bound to one
};

// Several changes to one hive committed as one atomic write. The transaction takes the hive's
// writer lock when constructed and holds it until Commit or Rollback (or destruction, which
// rolls back), so keep it short. Keys from RootKey() read and write the transaction's copy;
// other writers wait. Writes to the same hive by the same thread outside the transaction give
// kBusy instead of waiting forever. A ClassesRoot transaction works on "Software\Classes" of
// the write hive (see conventions) and reads see only that hive. RootKey(root) gives the key
// of another root that writes to the same hive file (LocalMachine and ClassesRoot without
// per-user registration), so that one transaction can cover both; for a root of another hive
// it gives an invalid Key.
class PLATFORM_API Transaction {
public:
    explicit Transaction(Root root);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // kSuccess when the transaction is open; otherwise why it could not start (kCorrupt,
    // kAccessDenied, kBusy ...), and every operation gives the same.
    Status GetStatus() const;
    // The transaction's root key; use Create/Open below it.
    Key RootKey() const;
    Key RootKey(Root root) const;
    // Writes all changes (nothing when nothing changed) and ends the transaction.
    Status Commit();
    void Rollback();

private:
    std::shared_ptr<void> m_state;
};

// One-shot helpers for a single value.
PLATFORM_API Status ReadText(Root root, std::string_view keyPath, std::string_view valueName, std::string& text);
PLATFORM_API Status ReadNumber(Root root, std::string_view keyPath, std::string_view valueName, std::uint32_t& number);
// Create the key as needed, then set the value.
PLATFORM_API Status WriteText(Root root, std::string_view keyPath, std::string_view valueName, std::string_view text);
PLATFORM_API Status WriteNumber(Root root, std::string_view keyPath, std::string_view valueName, std::uint32_t number);

// The file that holds a hive, from the environment as described above.
PLATFORM_API std::string HivePath(Hive hive);
// The hive that ClassesRoot writes go to (KERBOS_REGISTER_PER_USER).
PLATFORM_API Hive ClassesWriteHive();
// A short English text for a status ("The system cannot find the file specified." style).
PLATFORM_API std::string StatusText(Status status);

}  // namespace platform::registry

#endif
