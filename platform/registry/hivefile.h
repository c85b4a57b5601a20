// Inside of the registry: the in-memory tree of a hive, its text form, the cached loader and
// the locked writer. The file format and the locking protocol are described in registry.h.
#ifndef PLATFORM_REGISTRY_HIVEFILE_H
#define PLATFORM_REGISTRY_HIVEFILE_H

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace platform::registry::detail {

// ASCII case-insensitive ordering; the names keep their case as stored.
struct CaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
bool EqualNoCase(std::string_view a, std::string_view b);

struct Node {
    std::map<std::string, Value, CaseLess> values;  // "" is the default value
    std::map<std::string, std::unique_ptr<Node>, CaseLess> children;

    Node() = default;
    Node(const Node& other);
    Node& operator=(const Node& other);

    const Node* Child(std::string_view name) const;
    Node* Child(std::string_view name);
};

// Splits a '\'-separated path; false for an empty component or an over-long name.
bool SplitPath(std::string_view path, std::vector<std::string>& components);
const Node* FindNode(const Node& root, const std::vector<std::string>& components);
Node* FindNode(Node& root, const std::vector<std::string>& components);
// Creates missing nodes along the path; created tells whether the last one was new.
Node* CreateNode(Node& root, const std::vector<std::string>& components, bool* created);

struct ParseError {
    int line = 0;
    std::string message;
};
bool ParseHive(std::string_view text, Node& root, ParseError& error);
std::string SerializeHive(const Node& root);

// The current tree of a hive file: empty when the file does not exist. Reads the file every
// time (readers see the latest rename) but parses only when the content changed.
Status LoadHive(const std::string& path, std::shared_ptr<const Node>& tree);

// Holds the writer lock of one hive file from Begin to destruction.
class HiveWriter {
public:
    HiveWriter() = default;
    ~HiveWriter();
    HiveWriter(const HiveWriter&) = delete;
    HiveWriter& operator=(const HiveWriter&) = delete;

    // Creates the directory if needed, takes the lock and loads the current content.
    Status Begin(const std::string& path);
    const Node& Current() const { return *m_current; }
    // Atomically replaces the file by tree (no write when the text is unchanged).
    Status Write(const Node& tree);
    void End();

private:
    std::string m_path;
    int m_lockFd = -1;
    std::shared_ptr<const Node> m_current;
};

}  // namespace platform::registry::detail

#endif
