#include "platform/registry/registry.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "platform/registry/hivefile.h"

namespace platform::registry {
namespace {

using detail::CaseLess;
using detail::HiveWriter;
using detail::Node;

const char* const kClassesPrefix = "Software\\Classes";

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// A place in a hive file: the file and the key path that the root of the view maps to.
struct View {
    std::string file;
    std::vector<std::string> prefix;
};

View MakeView(Hive hive, bool classes) {
    View view{HivePath(hive), {}};
    if (classes) detail::SplitPath(kClassesPrefix, view.prefix);
    return view;
}

std::vector<std::string> PrefixFor(Root root) {
    std::vector<std::string> prefix;
    if (root == Root::ClassesRoot) detail::SplitPath(kClassesPrefix, prefix);
    return prefix;
}

std::vector<View> ReadViews(Root root) {
    switch (root) {
        case Root::LocalMachine: return {MakeView(Hive::Machine, false)};
        case Root::CurrentUser: return {MakeView(Hive::User, false)};
        case Root::ClassesRoot: break;
    }
    return {MakeView(Hive::User, true), MakeView(Hive::Machine, true)};
}

View WriteView(Root root) {
    switch (root) {
        case Root::LocalMachine: return MakeView(Hive::Machine, false);
        case Root::CurrentUser: return MakeView(Hive::User, false);
        case Root::ClassesRoot: break;
    }
    return MakeView(ClassesWriteHive(), true);
}

// Open transactions of this process: hive file -> owning thread.
std::mutex& TransactionsMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, std::thread::id>& OpenTransactions() {
    static std::map<std::string, std::thread::id> open;
    return open;
}
bool OwnedByThisThread(const std::string& file) {
    std::lock_guard<std::mutex> lock(TransactionsMutex());
    const auto it = OpenTransactions().find(file);
    return it != OpenTransactions().end() && it->second == std::this_thread::get_id();
}

std::vector<std::string> Concat(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> out(a);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

std::string JoinPath(const std::string& base, std::string_view sub) {
    if (base.empty()) return std::string(sub);
    if (sub.empty()) return base;
    return base + "\\" + std::string(sub);
}

}  // namespace

struct TransactionState {
    Root root = Root::LocalMachine;
    View view;
    HiveWriter writer;
    Node tree;
    Status status = kInvalidHandle;
    bool open = false;
};

namespace {

TransactionState* StateOf(const std::shared_ptr<void>& p) { return static_cast<TransactionState*>(p.get()); }

// The nodes that answer for a key, in priority order (user before machine for ClassesRoot).
// The trees are kept alive by the holder.
struct ReadSet {
    std::vector<std::shared_ptr<const Node>> trees;
    std::vector<const Node*> nodes;
};

Status Resolve(Root root, const std::shared_ptr<void>& transaction, const std::vector<std::string>& keyPath,
               std::string_view sub, ReadSet& out) {
    std::vector<std::string> subPath;
    if (!detail::SplitPath(sub, subPath)) return kInvalidParameter;
    bool keyFound = keyPath.empty();
    if (TransactionState* tx = StateOf(transaction)) {
        if (!tx->open) return kInvalidHandle;
        const Node* base = detail::FindNode(tx->tree, Concat(PrefixFor(root), keyPath));
        if (base || keyPath.empty()) {
            keyFound = true;
            static const Node empty;
            const Node* node = detail::FindNode(base ? *base : empty, subPath);
            if (node) out.nodes.push_back(node);
        }
    } else {
        for (const View& view : ReadViews(root)) {
            std::shared_ptr<const Node> tree;
            if (const Status s = detail::LoadHive(view.file, tree); s != kSuccess) return s;
            const Node* base = detail::FindNode(*tree, Concat(view.prefix, keyPath));
            if (!base) continue;
            keyFound = true;
            if (const Node* node = detail::FindNode(*base, subPath)) {
                out.nodes.push_back(node);
                out.trees.push_back(std::move(tree));
            }
        }
    }
    if (!keyFound) return kKeyDeleted;
    if (out.nodes.empty()) {
        if (keyPath.empty() && subPath.empty()) {
            static const Node empty;
            out.nodes.push_back(&empty);  // a root always exists, if only empty
            return kSuccess;
        }
        return kNotFound;
    }
    return kSuccess;
}

// Names of values or subkeys over all nodes, first spelling wins, in case-insensitive order.
std::vector<std::string> MergedSubKeys(const ReadSet& set) {
    std::map<std::string, int, CaseLess> names;
    for (const Node* node : set.nodes)
        for (const auto& entry : node->children) names.emplace(entry.first, 0);
    std::vector<std::string> out;
    for (auto& entry : names) out.push_back(entry.first);
    return out;
}

std::map<std::string, const Value*, CaseLess> MergedValues(const ReadSet& set) {
    std::map<std::string, const Value*, CaseLess> values;
    for (const Node* node : set.nodes)
        for (const auto& [name, value] : node->values) values.emplace(name, &value);
    return values;
}

const Value* FindValue(const ReadSet& set, std::string_view name) {
    for (const Node* node : set.nodes) {
        const auto it = node->values.find(name);
        if (it != node->values.end()) return &it->second;
    }
    return nullptr;
}

// Runs a change on the tree of the key's write hive. change receives the hive root and the full
// component path of the key (view prefix included). For a ClassesRoot key that exists only in
// the other hive, the key is first created in the write hive.
using Change = std::function<Status(Node& root, const std::vector<std::string>& keyPath)>;

Status ApplyChange(Root root, const std::shared_ptr<void>& transaction, const std::vector<std::string>& keyPath,
                   const Change& change) {
    if (TransactionState* tx = StateOf(transaction)) {
        if (!tx->open) return kInvalidHandle;
        const std::vector<std::string> prefix = PrefixFor(root);
        const std::vector<std::string> full = Concat(prefix, keyPath);
        if (!keyPath.empty() && !detail::FindNode(tx->tree, full)) return kKeyDeleted;
        detail::CreateNode(tx->tree, prefix, nullptr);
        return change(tx->tree, full);
    }
    const View view = WriteView(root);
    if (OwnedByThisThread(view.file)) return kBusy;
    HiveWriter writer;
    if (const Status s = writer.Begin(view.file); s != kSuccess) return s;
    Node tree = writer.Current();
    const std::vector<std::string> full = Concat(view.prefix, keyPath);
    if (!keyPath.empty() && !detail::FindNode(tree, full)) {
        if (root != Root::ClassesRoot) return kKeyDeleted;
        ReadSet set;
        if (const Status s = Resolve(root, nullptr, keyPath, {}, set); s != kSuccess) return s;
        detail::CreateNode(tree, full, nullptr);
    }
    detail::CreateNode(tree, view.prefix, nullptr);
    if (const Status s = change(tree, full); s != kSuccess) return s;
    return writer.Write(tree);
}

Status CheckValueName(std::string_view name) {
    return name.size() > kMaxValueNameLength ? kInvalidParameter : kSuccess;
}

}  // namespace

// --- Key -----------------------------------------------------------------------------------

Key::Key(Root root) : m_root(root), m_valid(true) {}

namespace {
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> out;
    detail::SplitPath(path, out);
    return out;
}
}  // namespace

Status Key::Open(std::string_view subPath, Key& out) const {
    if (!m_valid) return kInvalidHandle;
    ReadSet set;
    if (const Status s = Resolve(m_root, m_transaction, Components(m_path), subPath, set); s != kSuccess) return s;
    Key key(*this);
    key.m_path = JoinPath(m_path, subPath);
    out = std::move(key);
    return kSuccess;
}

bool Key::Exists(std::string_view subPath) const {
    Key ignored;
    return Open(subPath, ignored) == kSuccess;
}

Status Key::Create(std::string_view subPath, Key& out, bool* created) const {
    if (!m_valid) return kInvalidHandle;
    std::vector<std::string> sub;
    if (!detail::SplitPath(subPath, sub)) return kInvalidParameter;
    bool isNew = false;
    const Status s = ApplyChange(m_root, m_transaction, Components(m_path),
                                 [&](Node& root, const std::vector<std::string>& key) {
                                     detail::CreateNode(root, Concat(key, sub), &isNew);
                                     return kSuccess;
                                 });
    if (s != kSuccess) return s;
    if (created) *created = isNew && !sub.empty();
    Key key(*this);
    key.m_path = JoinPath(m_path, subPath);
    out = std::move(key);
    return kSuccess;
}

Status Key::QueryInfo(KeyInfo& info) const {
    if (!m_valid) return kInvalidHandle;
    ReadSet set;
    if (const Status s = Resolve(m_root, m_transaction, Components(m_path), {}, set); s != kSuccess) return s;
    info = KeyInfo{};
    for (const std::string& name : MergedSubKeys(set)) {
        ++info.subKeyCount;
        info.maxSubKeyNameLength = std::max<std::uint32_t>(info.maxSubKeyNameLength,
                                                           static_cast<std::uint32_t>(name.size()));
    }
    for (const auto& [name, value] : MergedValues(set)) {
        ++info.valueCount;
        info.maxValueNameLength = std::max<std::uint32_t>(info.maxValueNameLength,
                                                          static_cast<std::uint32_t>(name.size()));
        info.maxValueSize = std::max<std::uint32_t>(info.maxValueSize, static_cast<std::uint32_t>(value->ByteSize()));
    }
    return kSuccess;
}

Status Key::SubKeyNames(std::vector<std::string>& names) const {
    names.clear();
    if (!m_valid) return kInvalidHandle;
    ReadSet set;
    if (const Status s = Resolve(m_root, m_transaction, Components(m_path), {}, set); s != kSuccess) return s;
    names = MergedSubKeys(set);
    return kSuccess;
}

Status Key::EnumSubKey(std::uint32_t index, std::string& name) const {
    std::vector<std::string> names;
    if (const Status s = SubKeyNames(names); s != kSuccess) return s;
    if (index >= names.size()) return kNoMoreItems;
    name = names[index];
    return kSuccess;
}

Status Key::EnumValue(std::uint32_t index, std::string& name, Value* value) const {
    if (!m_valid) return kInvalidHandle;
    ReadSet set;
    if (const Status s = Resolve(m_root, m_transaction, Components(m_path), {}, set); s != kSuccess) return s;
    const auto values = MergedValues(set);
    if (index >= values.size()) return kNoMoreItems;
    auto it = values.begin();
    std::advance(it, index);
    name = it->first;
    if (value) *value = *it->second;
    return kSuccess;
}

Status Key::GetValue(std::string_view name, Value& value) const {
    if (!m_valid) return kInvalidHandle;
    ReadSet set;
    if (const Status s = Resolve(m_root, m_transaction, Components(m_path), {}, set); s != kSuccess) return s;
    const Value* found = FindValue(set, name);
    if (!found) return kNotFound;
    value = *found;
    return kSuccess;
}

Status Key::GetText(std::string_view name, std::string& text, std::size_t bufferSize) const {
    text.clear();
    Value value;
    if (const Status s = GetValue(name, value); s != kSuccess) return s;
    if (value.kind != ValueKind::Text) return kUnsupportedType;
    if (value.ByteSize() > bufferSize) return kMoreData;
    text = std::move(value.text);
    return kSuccess;
}

Status Key::GetNumber(std::string_view name, std::uint32_t& number) const {
    Value value;
    if (const Status s = GetValue(name, value); s != kSuccess) return s;
    if (value.kind != ValueKind::Number) return kUnsupportedType;
    number = value.number;
    return kSuccess;
}

Status Key::GetValues(std::span<const std::string_view> names, std::vector<Value>& values,
                      std::size_t bufferSize) const {
    values.clear();
    if (!m_valid) return kInvalidHandle;
    ReadSet set;
    if (const Status s = Resolve(m_root, m_transaction, Components(m_path), {}, set); s != kSuccess) return s;
    std::vector<Value> found;
    std::size_t total = 0;
    for (const std::string_view name : names) {
        const Value* value = FindValue(set, name);
        if (!value) return kNotFound;
        total += value->ByteSize();
        found.push_back(*value);
    }
    if (total > bufferSize) return kMoreData;
    values = std::move(found);
    return kSuccess;
}

Status Key::SetValue(std::string_view name, const Value& value) const {
    if (!m_valid) return kInvalidHandle;
    if (const Status s = CheckValueName(name); s != kSuccess) return s;
    return ApplyChange(m_root, m_transaction, Components(m_path), [&](Node& root, const std::vector<std::string>& key) {
        Node* node = detail::CreateNode(root, key, nullptr);
        const auto it = node->values.find(name);
        if (it != node->values.end())
            it->second = value;
        else
            node->values.emplace(std::string(name), value);
        return kSuccess;
    });
}

Status Key::SetText(std::string_view name, std::string_view text) const { return SetValue(name, Value::Text(text)); }

Status Key::SetNumber(std::string_view name, std::uint32_t number) const {
    return SetValue(name, Value::Number(number));
}

Status Key::DeleteValue(std::string_view name) const {
    if (!m_valid) return kInvalidHandle;
    return ApplyChange(m_root, m_transaction, Components(m_path), [&](Node& root, const std::vector<std::string>& key) {
        Node* node = detail::FindNode(root, key);
        if (!node) return kNotFound;
        const auto it = node->values.find(name);
        if (it == node->values.end()) return kNotFound;
        node->values.erase(it);
        return kSuccess;
    });
}

namespace {

// Removes the key at path (a non-root key) from the tree; only when it has no subkeys unless
// whole is set.
Status RemoveKey(Node& root, const std::vector<std::string>& path, bool whole) {
    if (path.empty()) return kAccessDenied;
    std::vector<std::string> parentPath(path.begin(), path.end() - 1);
    Node* parent = detail::FindNode(root, parentPath);
    if (!parent) return kNotFound;
    const auto it = parent->children.find(path.back());
    if (it == parent->children.end()) return kNotFound;
    if (!whole && !it->second->children.empty()) return kAccessDenied;
    parent->children.erase(it);
    return kSuccess;
}

}  // namespace

Status Key::DeleteKey(std::string_view subPath) const {
    if (!m_valid) return kInvalidHandle;
    std::vector<std::string> sub;
    if (!detail::SplitPath(subPath, sub)) return kInvalidParameter;
    const std::vector<std::string> own = Components(m_path);
    if (own.empty() && sub.empty()) return kAccessDenied;
    return ApplyChange(m_root, m_transaction, own, [&](Node& root, const std::vector<std::string>& key) {
        return RemoveKey(root, Concat(key, sub), false);
    });
}

Status Key::DeleteTree(std::string_view subPath) const {
    if (!m_valid) return kInvalidHandle;
    std::vector<std::string> sub;
    if (!detail::SplitPath(subPath, sub)) return kInvalidParameter;
    return ApplyChange(m_root, m_transaction, Components(m_path), [&](Node& root, const std::vector<std::string>& key) {
        if (sub.empty()) {
            Node* node = detail::FindNode(root, key);
            if (!node) return kNotFound;
            *node = Node();
            return kSuccess;
        }
        return RemoveKey(root, Concat(key, sub), true);
    });
}

// --- Transaction ---------------------------------------------------------------------------

Transaction::Transaction(Root root) {
    auto state = std::make_shared<TransactionState>();
    state->root = root;
    state->view = WriteView(root);
    {
        std::lock_guard<std::mutex> lock(TransactionsMutex());
        const auto it = OpenTransactions().find(state->view.file);
        if (it != OpenTransactions().end() && it->second == std::this_thread::get_id()) state->status = kBusy;
    }
    if (state->status != kBusy) {
        state->status = state->writer.Begin(state->view.file);
        if (state->status == kSuccess) {
            state->tree = state->writer.Current();
            state->open = true;
            std::lock_guard<std::mutex> lock(TransactionsMutex());
            OpenTransactions()[state->view.file] = std::this_thread::get_id();
        }
    }
    m_state = std::move(state);
}

Transaction::~Transaction() { Rollback(); }

Status Transaction::GetStatus() const { return StateOf(m_state)->status; }

Key Transaction::RootKey() const { return RootKey(StateOf(m_state)->root); }

Key Transaction::RootKey(Root root) const {
    if (WriteView(root).file != StateOf(m_state)->view.file) return Key();
    Key key(root);
    key.m_transaction = m_state;
    return key;
}

namespace {
void Close(TransactionState& state) {
    if (!state.open) return;
    state.open = false;
    state.writer.End();
    std::lock_guard<std::mutex> lock(TransactionsMutex());
    OpenTransactions().erase(state.view.file);
}
}  // namespace

Status Transaction::Commit() {
    TransactionState& state = *StateOf(m_state);
    if (!state.open) return state.status == kSuccess ? kInvalidHandle : state.status;
    const Status s = state.writer.Write(state.tree);
    Close(state);
    state.status = kInvalidHandle;
    return s;
}

void Transaction::Rollback() {
    TransactionState& state = *StateOf(m_state);
    if (state.open) {
        Close(state);
        state.status = kInvalidHandle;
    }
}

// --- helpers -------------------------------------------------------------------------------

Status ReadText(Root root, std::string_view keyPath, std::string_view valueName, std::string& text) {
    Key key;
    if (const Status s = Key(root).Open(keyPath, key); s != kSuccess) return s;
    return key.GetText(valueName, text);
}

Status ReadNumber(Root root, std::string_view keyPath, std::string_view valueName, std::uint32_t& number) {
    Key key;
    if (const Status s = Key(root).Open(keyPath, key); s != kSuccess) return s;
    return key.GetNumber(valueName, number);
}

Status WriteText(Root root, std::string_view keyPath, std::string_view valueName, std::string_view text) {
    Key key;
    if (const Status s = Key(root).Create(keyPath, key); s != kSuccess) return s;
    return key.SetText(valueName, text);
}

Status WriteNumber(Root root, std::string_view keyPath, std::string_view valueName, std::uint32_t number) {
    Key key;
    if (const Status s = Key(root).Create(keyPath, key); s != kSuccess) return s;
    return key.SetNumber(valueName, number);
}

std::string HivePath(Hive hive) {
    const bool machine = hive == Hive::Machine;
    if (std::string file = Environment(machine ? "KERBOS_MACHINE_REGISTRY" : "KERBOS_USER_REGISTRY"); !file.empty())
        return file;
    if (std::string dir = Environment("KERBOS_REGISTRY_DIR"); !dir.empty())
        return dir + (machine ? "/machine.reg" : "/user.reg");
    if (machine) {
        std::string dirs = Environment("XDG_CONFIG_DIRS");
        std::string first = dirs.substr(0, dirs.find(':'));
        if (first.empty()) first = "/etc/xdg";
        return first + "/kerbos/machine.reg";
    }
    std::string home = Environment("XDG_CONFIG_HOME");
    if (home.empty()) home = Environment("HOME") + "/.config";
    return home + "/kerbos/user.reg";
}

Hive ClassesWriteHive() { return Environment("KERBOS_REGISTER_PER_USER") == "1" ? Hive::User : Hive::Machine; }

std::string StatusText(Status status) {
    switch (status) {
        case kSuccess: return "The operation completed successfully.";
        case kNotFound: return "The registry key or value does not exist.";
        case kAccessDenied: return "Access is denied.";
        case kInvalidHandle: return "The registry handle is invalid.";
        case kInvalidParameter: return "The parameter is incorrect.";
        case kBusy: return "The registry hive is held by an open transaction of this thread.";
        case kMoreData: return "The value is larger than the buffer.";
        case kNoMoreItems: return "No more data is available.";
        case kCorrupt: return "The registry file is damaged.";
        case kIoFailed: return "Reading or writing the registry file failed.";
        case kKeyDeleted: return "The registry key has been deleted.";
        case kUnsupportedType: return "The value has another type.";
        default: return "Registry error " + std::to_string(status) + ".";
    }
}

}  // namespace platform::registry
