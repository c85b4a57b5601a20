#include "platform/registry/hivefile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/notify/notify.h"

namespace platform::registry::detail {
namespace {

constexpr std::string_view kHeader = "kerbos-registry 1";

unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHexByte(std::string& out, char prefix, unsigned char c) {
    out += prefix;
    if (prefix == '\\') out += 'x';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// --- writing -------------------------------------------------------------------------------

void AppendKeyName(std::string& out, std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool edgeBlank = c == ' ' && (i == 0 || i + 1 == name.size());
        if (c < 0x20 || c == 0x7f || c == '%' || c == '[' || c == ']' || edgeBlank)
            AppendHexByte(out, '%', c);
        else
            out += static_cast<char>(c);
    }
}

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f)
                    AppendHexByte(out, '\\', c);
                else
                    out += ch;
        }
    }
    out += '"';
}

void AppendNode(std::string& out, const Node& node, std::string& path, bool isRoot) {
    if (!isRoot || !node.values.empty()) {
        out += '[';
        out += path;
        out += "]\n";
    }
    for (const auto& [name, value] : node.values) {
        out += "  ";
        if (name.empty())
            out += '@';
        else
            AppendQuoted(out, name);
        if (value.kind == ValueKind::Text) {
            out += " = text ";
            AppendQuoted(out, value.text);
        } else {
            out += " = number ";
            out += std::to_string(value.number);
        }
        out += '\n';
    }
    for (const auto& [name, child] : node.children) {
        const std::size_t mark = path.size();
        if (!isRoot) path += '\\';
        AppendKeyName(path, name);
        AppendNode(out, *child, path, false);
        path.resize(mark);
    }
}

// --- reading -------------------------------------------------------------------------------

struct LineParser {
    std::string_view s;
    std::size_t pos = 0;
    std::string error;

    void SkipBlanks() {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    }
    bool AtEnd() {
        SkipBlanks();
        return pos == s.size();
    }
    bool Fail(std::string message) {
        error = std::move(message);
        return false;
    }
    bool Expect(std::string_view word) {
        SkipBlanks();
        if (s.substr(pos, word.size()) != word) return Fail("expected '" + std::string(word) + "'");
        pos += word.size();
        return true;
    }
    bool Quoted(std::string& out) {
        SkipBlanks();
        if (pos >= s.size() || s[pos] != '"') return Fail("expected a quoted string");
        ++pos;
        while (pos < s.size()) {
            const char c = s[pos++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos >= s.size()) break;
            const char e = s[pos++];
            switch (e) {
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'x': {
                    const int hi = pos < s.size() ? HexDigit(s[pos]) : -1;
                    const int lo = pos + 1 < s.size() ? HexDigit(s[pos + 1]) : -1;
                    if (hi < 0 || lo < 0) return Fail("bad \\x escape");
                    out += static_cast<char>(hi * 16 + lo);
                    pos += 2;
                    break;
                }
                default: return Fail(std::string("unknown escape \\") + e);
            }
        }
        return Fail("unterminated string");
    }
};

bool DecodeKeyName(std::string_view raw, std::string& out) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            out += raw[i];
            continue;
        }
        const int hi = i + 1 < raw.size() ? HexDigit(raw[i + 1]) : -1;
        const int lo = i + 2 < raw.size() ? HexDigit(raw[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

bool ParseValueLine(LineParser& p, Node& key, std::string& name, Value& value) {
    p.SkipBlanks();
    if (p.pos < p.s.size() && p.s[p.pos] == '@') {
        ++p.pos;
    } else if (!p.Quoted(name)) {
        return false;
    } else if (name.empty()) {
        return p.Fail("empty value name (the default value is written @)");
    }
    if (!p.Expect("=")) return false;
    p.SkipBlanks();
    if (p.s.substr(p.pos, 4) == "text") {
        p.pos += 4;
        value.kind = ValueKind::Text;
        if (!p.Quoted(value.text)) return false;
    } else if (p.s.substr(p.pos, 6) == "number") {
        p.pos += 6;
        p.SkipBlanks();
        const char* first = p.s.data() + p.pos;
        const char* last = p.s.data() + p.s.size();
        std::uint32_t n = 0;
        const auto [end, ec] = std::from_chars(first, last, n);
        if (ec != std::errc() || end == first) return p.Fail("expected a number 0..4294967295");
        p.pos += static_cast<std::size_t>(end - first);
        value.kind = ValueKind::Number;
        value.number = n;
    } else {
        return p.Fail("expected 'text' or 'number'");
    }
    if (!p.AtEnd()) return p.Fail("unexpected text after the value");
    if (key.values.count(name)) return p.Fail("value defined twice");
    return true;
}

// --- files ---------------------------------------------------------------------------------

Status ErrnoStatus(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS: return kAccessDenied;
        case ENOENT:
        case ENOTDIR: return kNotFound;
        default: return kIoFailed;
    }
}

// Reads the whole file; kNotFound when it does not exist.
Status ReadFile(const std::string& path, std::string& content) {
    content.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ErrnoStatus(errno);
    char buffer[16384];
    Status status = kSuccess;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            status = ErrnoStatus(errno);
            if (status == kNotFound) status = kIoFailed;
            break;
        }
    }
    ::close(fd);
    return status;
}

Status WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return ErrnoStatus(errno) == kAccessDenied ? kAccessDenied : kIoFailed;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return kSuccess;
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

Status MakeDirectories(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? kSuccess : kIoFailed;
    if (errno != ENOENT) return ErrnoStatus(errno);
    if (const std::string parent = DirectoryOf(dir); parent != dir) {
        if (const Status s = MakeDirectories(parent); s != kSuccess) return s;
    }
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        const Status s = ErrnoStatus(errno);
        return s == kNotFound ? kIoFailed : s;
    }
    return kSuccess;
}

struct CacheEntry {
    std::string content;
    std::shared_ptr<const Node> tree;  // null when the content did not parse
};

std::mutex& CacheMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, CacheEntry>& Cache() {
    static std::map<std::string, CacheEntry> cache;
    return cache;
}
// Damaged states already reported: path plus content.
std::set<std::pair<std::string, std::string>>& Reported() {
    static std::set<std::pair<std::string, std::string>> reported;
    return reported;
}

void Remember(const std::string& path, std::string content, std::shared_ptr<const Node> tree) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    Cache()[path] = CacheEntry{std::move(content), std::move(tree)};
}

}  // namespace

bool CaseLess::operator()(std::string_view a, std::string_view b) const {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = Fold(static_cast<unsigned char>(a[i]));
        const unsigned char y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

Node::Node(const Node& other) : values(other.values) {
    for (const auto& [name, child] : other.children) children.emplace(name, std::make_unique<Node>(*child));
}

Node& Node::operator=(const Node& other) {
    if (this != &other) {
        Node copy(other);
        values = std::move(copy.values);
        children = std::move(copy.children);
    }
    return *this;
}

const Node* Node::Child(std::string_view name) const {
    const auto it = children.find(name);
    return it == children.end() ? nullptr : it->second.get();
}

Node* Node::Child(std::string_view name) {
    const auto it = children.find(name);
    return it == children.end() ? nullptr : it->second.get();
}

bool SplitPath(std::string_view path, std::vector<std::string>& components) {
    if (path.empty()) return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('\\', start);
        const std::string_view part = path.substr(start,
                                                  end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part.size() > kMaxKeyNameLength) return false;
        components.emplace_back(part);
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

const Node* FindNode(const Node& root, const std::vector<std::string>& components) {
    const Node* node = &root;
    for (const std::string& name : components) {
        node = node->Child(name);
        if (!node) return nullptr;
    }
    return node;
}

Node* FindNode(Node& root, const std::vector<std::string>& components) {
    Node* node = &root;
    for (const std::string& name : components) {
        node = node->Child(name);
        if (!node) return nullptr;
    }
    return node;
}

Node* CreateNode(Node& root, const std::vector<std::string>& components, bool* created) {
    Node* node = &root;
    bool isNew = false;
    for (const std::string& name : components) {
        Node* child = node->Child(name);
        isNew = child == nullptr;
        if (isNew) child = node->children.emplace(name, std::make_unique<Node>()).first->second.get();
        node = child;
    }
    if (created) *created = isNew;
    return node;
}

bool ParseHive(std::string_view text, Node& root, ParseError& error) {
    root = Node();
    if (text.empty()) return true;
    Node* key = nullptr;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        error.line = lineNumber;
        if (lineNumber == 1) {
            if (line != kHeader) {
                error.message = "the first line is not \"" + std::string(kHeader) + "\"";
                return false;
            }
            continue;
        }
        LineParser p;
        p.s = line;
        if (p.AtEnd() || p.s[p.pos] == '#') continue;
        if (p.s[p.pos] == '[') {
            std::size_t last = line.size();
            while (last > 0 && (line[last - 1] == ' ' || line[last - 1] == '\t')) --last;
            if (line[last - 1] != ']' || last - 1 <= p.pos) {
                error.message = "a key line must end with ']'";
                return false;
            }
            const std::string_view raw = line.substr(p.pos + 1, last - 2 - p.pos);
            std::vector<std::string> components;
            if (!raw.empty()) {
                std::size_t s = 0;
                for (;;) {
                    const std::size_t e = raw.find('\\', s);
                    const std::string_view part = raw.substr(s, e == std::string_view::npos ? std::string_view::npos
                                                                                            : e - s);
                    std::string name;
                    if (part.empty() || !DecodeKeyName(part, name) || name.empty() || name.size() > kMaxKeyNameLength) {
                        error.message = "bad key name in \"" + std::string(raw) + "\"";
                        return false;
                    }
                    components.push_back(std::move(name));
                    if (e == std::string_view::npos) break;
                    s = e + 1;
                }
            }
            key = CreateNode(root, components, nullptr);
            continue;
        }
        if (!key) {
            error.message = "a value before the first key";
            return false;
        }
        std::string name;
        Value value;
        if (!ParseValueLine(p, *key, name, value)) {
            error.message = p.error;
            return false;
        }
        key->values.emplace(std::move(name), std::move(value));
    }
    error = ParseError{};
    return true;
}

std::string SerializeHive(const Node& root) {
    std::string out(kHeader);
    out += '\n';
    std::string path;
    AppendNode(out, root, path, true);
    return out;
}

Status LoadHive(const std::string& path, std::shared_ptr<const Node>& tree) {
    static const std::shared_ptr<const Node> empty = std::make_shared<const Node>();
    std::string content;
    const Status read = ReadFile(path, content);
    if (read == kNotFound) {
        tree = empty;
        return kSuccess;
    }
    if (read != kSuccess) return read;
    {
        std::lock_guard<std::mutex> lock(CacheMutex());
        const auto it = Cache().find(path);
        if (it != Cache().end() && it->second.content == content) {
            if (!it->second.tree) return kCorrupt;
            tree = it->second.tree;
            return kSuccess;
        }
    }
    auto parsed = std::make_shared<Node>();
    ParseError error;
    if (!ParseHive(content, *parsed, error)) {
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(CacheMutex());
            first = Reported().emplace(path, content).second;
        }
        Remember(path, std::move(content), nullptr);
        if (first) {
            Notify("Registry",
                   "The registry file " + path + " is damaged (line " + std::to_string(error.line) + ": " +
                       error.message +
                       "). It has been left unchanged; the settings in it can be neither read nor changed "
                       "until the file is repaired or removed.",
                   NotifyIcon::Error);
        }
        return kCorrupt;
    }
    tree = parsed;
    Remember(path, std::move(content), std::move(parsed));
    return kSuccess;
}

HiveWriter::~HiveWriter() { End(); }

void HiveWriter::End() {
    if (m_lockFd >= 0) {
        ::close(m_lockFd);  // releases the flock
        m_lockFd = -1;
    }
    m_current.reset();
}

Status HiveWriter::Begin(const std::string& path) {
    End();
    m_path = path;
    if (const Status s = MakeDirectories(DirectoryOf(path)); s != kSuccess) return s;
    const std::string lockPath = path + ".lock";
    m_lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_lockFd < 0) {
        const Status s = ErrnoStatus(errno);
        return s == kNotFound ? kIoFailed : s;
    }
    while (::flock(m_lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            End();
            return kIoFailed;
        }
    }
    const Status s = LoadHive(path, m_current);
    if (s != kSuccess) End();
    return s;
}

Status HiveWriter::Write(const Node& tree) {
    if (m_lockFd < 0) return kInvalidHandle;
    std::string text = SerializeHive(tree);
    if (text == SerializeHive(*m_current)) return kSuccess;

    // Only the lock holder writes the temporary file, so a fixed name suffices and a file left
    // behind by a writer that died is simply overwritten.
    const std::string tmpPath = m_path + ".tmp";
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    const int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        const Status s = ErrnoStatus(errno);
        return s == kNotFound ? kIoFailed : s;
    }
    Status status = WriteAll(fd, text);
    if (status == kSuccess && ::fsync(fd) != 0) status = kIoFailed;
    if (::close(fd) != 0 && status == kSuccess) status = kIoFailed;
    if (status == kSuccess && ::rename(tmpPath.c_str(), m_path.c_str()) != 0) status = ErrnoStatus(errno);
    if (status != kSuccess) {
        ::unlink(tmpPath.c_str());
        return status == kNotFound ? kIoFailed : status;
    }
    const int dirFd = ::open(DirectoryOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    auto written = std::make_shared<const Node>(tree);
    m_current = written;
    Remember(m_path, std::move(text), std::move(written));
    return kSuccess;
}

}  // namespace platform::registry::detail
