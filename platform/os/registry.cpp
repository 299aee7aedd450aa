/*
 * Implements a registry kept in one text file in the format of Windows .reg exports. Reads go
 * through currentTree, which parses the file into a map of keys and reuses it until the file's
 * identity, size or time changes. Writes go through mutate, which takes a file lock shared with
 * other processes, reads the file anew, changes a copy of the tree and replaces the file.
 * storeMutex guards the cached tree and the damage state, and callers take it before they use
 * these two. A file that yields nothing usable is renamed aside and reported to the damage
 * handler.
 */
#include "platform/os/registry.h"
#include "platform/os/registry_damage.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/replace_file_stream.h"
#include "platform/core/sysutils.h"
#include "platform/os/program_folder.h"

namespace {

struct RegValue {
    std::string name;
    TRegDataType type = rdUnknown;
    std::string text;            // rdString
    uint32_t dword = 0;          // rdInteger
    std::vector<uint8_t> bytes;  // rdBinary
    std::string raw;             // rdUnknown: the right-hand side as read, written back unchanged
};

// The map finds keys by lower-cased path, so this spelling serves the output and the names that
// GetKeyNames returns.
struct RegKey {
    std::string path;  // as first spelled, with the root
    std::vector<RegValue> values;
};

using Tree = std::map<std::string, RegKey>;  // lower-cased full path -> key

bool sameName(const std::string& a, const std::string& b) { return LowerCase(a) == LowerCase(b); }

// ---- file format ------------------------------------------------------------------------------------

std::string quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        // line ends are escaped so that a value always stays on its one line
        if (c == '\n') { out += "\\n"; continue; }
        if (c == '\r') { out += "\\r"; continue; }
        // Every backslash is doubled, so the two characters \n in a text become \\n and cannot be
        // mistaken for an escaped line end.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + '"';
}

// Reads a quoted text starting at s[pos] == '"'; returns false when it is not closed.
bool unquote(const std::string& s, size_t& pos, std::string& out)
{
    if (pos >= s.size() || s[pos] != '"') return false;
    ++pos;
    out.clear();
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '\\' && pos < s.size()) {
            char e = s[pos++];
            out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else if (c == '"') {
            // pos now lies just behind the closing quote, where the callers go on: parse expects =
            // there, parseData nothing but blanks.
            return true;
        } else {
            out += c;
        }
    }
    return false;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Starts as rdUnknown with the raw text and sets another type only once the whole text has been
// understood. Data that fails halfway thus goes back to the file as it was read.
void parseData(const std::string& rhs, RegValue& v)
{
    v.raw = rhs;
    v.type = rdUnknown;
    if (!rhs.empty() && rhs[0] == '"') {
        size_t pos = 0;
        std::string text;
        if (unquote(rhs, pos, text) && rhs.find_first_not_of(" \t", pos) == std::string::npos) {
            v.type = rdString;
            v.text = text;
        }
        return;
    }
    const std::string lo = LowerCase(rhs);
    if (lo.rfind("dword:", 0) == 0) {
        const std::string digits = rhs.substr(6);
        // At most eight digits, so n cannot overflow 32 bits: dword:0000001f gives 1 * 16 + 15 =
        // 31.
        if (digits.empty() || digits.size() > 8) return;
        uint32_t n = 0;
        for (char c : digits) {
            int d = hexDigit(c);
            if (d < 0) return;
            n = n * 16 + uint32_t(d);
        }
        v.type = rdInteger;
        v.dword = n;
        return;
    }
    if (lo.rfind("hex:", 0) == 0) {
        std::vector<uint8_t> bytes;
        std::string body = rhs.substr(4);
        size_t i = 0;
        while (i < body.size()) {
            while (i < body.size() && (body[i] == ' ' || body[i] == ',' || body[i] == '\t')) ++i;
            if (i >= body.size()) break;
            // A lone digit at the end makes the whole value unknown; the bytes collected so far
            // are local and are dropped.
            if (i + 1 >= body.size()) return;
            int hi = hexDigit(body[i]), lo2 = hexDigit(body[i + 1]);
            if (hi < 0 || lo2 < 0) return;
            bytes.push_back(uint8_t(hi * 16 + lo2));
            i += 2;
        }
        // hex: with nothing after it gets here too and is an empty binary value.
        v.type = rdBinary;
        v.bytes = std::move(bytes);
    }
}

// A line that can only be the continuation of hex data: hex digits, commas and blanks, and perhaps a
// backslash at its end (the data goes on below).
bool isHexContinuation(const std::string& line)
{
    bool any = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 == line.size()) break;
        if (hexDigit(c) >= 0) any = true;
        else if (c != ',' && c != ' ' && c != '\t') return false;
    }
    return any;
}

// Splits the text into lines, joins continued hex data and passes each result to handle, which
// keeps the current key between calls. Lines it cannot make sense of are skipped, so one bad line
// does not cost the rest of the file.
Tree parse(const std::string& content)
{
    Tree tree;
    // Null means that the values that follow belong to no key and are ignored. The pointer stays
    // valid while keys are added, because std::map does not move its elements.
    RegKey* key = nullptr;
    std::string line;
    size_t start = 0;
    auto handle = [&](std::string l) {
        while (!l.empty() && (l.back() == '\r' || l.back() == ' ' || l.back() == '\t')) l.pop_back();
        size_t first = l.find_first_not_of(" \t");
        if (first == std::string::npos) return;
        l = l.substr(first);
        if (l[0] == ';') return;
        if (l[0] == '[') {
            key = nullptr;
            // A [-...] line, which in .reg files asks for a key to be deleted, creates nothing
            // here, and the values below it are skipped.
            if (l.size() < 3 || l.back() != ']' || l[1] == '-') return;
            std::string path = l.substr(1, l.size() - 2);
            // A key that appears twice is merged into one entry and keeps the spelling of its
            // first appearance.
            auto& k = tree[LowerCase(path)];
            if (k.path.empty()) k.path = path;
            key = &k;
            return;
        }
        if (!key) return;
        RegValue v;
        size_t pos = 0;
        if (l[0] == '@') {
            pos = 1;
        } else if (!unquote(l, pos, v.name)) {
            return;
        }
        if (pos >= l.size() || l[pos] != '=') return;
        parseData(l.substr(pos + 1), v);
        // A repeated name replaces the earlier value in its place, so the last one in the file
        // counts.
        for (auto& old : key->values)
            if (sameName(old.name, v.name)) {
                old = v;
                return;
            }
        key->values.push_back(std::move(v));
    };
    std::vector<std::string> lines;
    while (start <= content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        line = content.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == content.size()) break;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string l = lines[i];
        // Hex data may continue on the next line after a trailing backslash, but only a line of hex data
        // continues it: a value or key line below is never swallowed, whatever the line above ends with.
        while (!l.empty() && l.back() == '\\' && l.find("=hex:") != std::string::npos && i + 1 < lines.size() &&
               isHexContinuation(lines[i + 1])) {
            const std::string& next = lines[++i];
            const size_t f = next.find_first_not_of(" \t");
            l.pop_back();
            l += f == std::string::npos ? std::string() : next.substr(f);
        }
        handle(l);
    }
    return tree;
}

std::string serialise(const Tree& tree)
{
    static const char* hex = "0123456789abcdef";
    std::string out = "Windows Registry Editor Version 5.00\r\n";
    for (const auto& [lo, key] : tree) {
        out += "\r\n[" + key.path + "]\r\n";
        for (const auto& v : key.values) {
            out += v.name.empty() ? std::string("@") : quote(v.name);
            out += '=';
            switch (v.type) {
            case rdString: out += quote(v.text); break;
            case rdInteger: {
                char buf[16];
                snprintf(buf, sizeof buf, "dword:%08x", unsigned(v.dword));
                out += buf;
                break;
            }
            case rdBinary: {
                out += "hex:";
                for (size_t i = 0; i < v.bytes.size(); ++i) {
                    if (i) out += ',';
                    out += hex[v.bytes[i] >> 4];
                    out += hex[v.bytes[i] & 15];
                }
                break;
            }
            case rdUnknown: out += v.raw; break;
            }
            out += "\r\n";
        }
    }
    return out;
}

// ---- file access ------------------------------------------------------------------------------------

std::mutex storeMutex;  // the store is used from the GUI thread; the mutex only keeps the cache sound

// The file members identify the state of the file that tree was parsed from. A real file has no
// size of -1, so a freshly reset cache matches none and forces a read.
struct Cache {
    std::string file;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    Tree tree;
} cache;

bool readFile(const std::string& name, std::string& content)
{
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) content.append(buf, size_t(n));
    ::close(fd);
    // The last read returns 0 at the end of the file and -1 on an error, so a file that breaks off
    // with an error counts as unreadable even if part of it arrived.
    return n == 0;
}

// ---- a file that cannot be read at all ----------------------------------------------------------------

bool lockHeld = false;        // set while mutate holds the file lock, which a second flock would wait for
bool damagedInPlace = false;  // an unusable file could not be set aside: it must not be written over
// Runs with storeMutex held, so a handler must not use TRegistry: a std::mutex cannot be locked a
// second time by the thread that holds it.
TRegistryDamageHandler damageHandler;
std::vector<std::pair<std::string, std::string>> damageNotices;  // not yet heard by a handler

// A file that is there but gives nothing: unreadable, or without the header and without a single key
// (binary garbage, the zeros a crash leaves in a file, another program's file). Writing to the store
// would replace it with a fresh profile, so it is set aside first. A file with readable keys is never
// set aside for its damaged lines; an empty file holds nothing to keep.
bool unusable(bool readable, const std::string& content, const Tree& tree)
{
    if (!readable) return true;
    if (!tree.empty() || content.find_first_not_of(" \t\r\n") == std::string::npos) return false;
    const size_t start = content.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    // A file with a valid header but no keys is an empty store, not a damaged one.
    for (const char* header : {"Windows Registry Editor Version 5.00", "REGEDIT4"})
        if (content.compare(start, std::strlen(header), header) == 0) return false;
    return true;
}

// "<file>.damaged-<yyyy-mm-dd>", numbered on when that name is taken.
std::string damagedName(const std::string& file)
{
    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::string name = file + ".damaged-" + date;
    struct stat st {};
    // lstat does not follow links, so a dangling link also counts as a taken name. A second file
    // on one day gets -2, the next -3.
    for (int n = 2; ::lstat(name.c_str(), &st) == 0; ++n) name = file + ".damaged-" + date + "-" + std::to_string(n);
    return name;
}

// Moves the unusable file seen as `seen` aside, unless another program replaced it meanwhile; false when it
// is still in place.
bool keepDamaged(const std::string& file, const struct stat& seen)
{
    bool moved = false;
    int lock = -1;
    if (!lockHeld) {
        lock = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock >= 0)
            while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {}
    }
    struct stat now {};
    // Checked again under the lock: another process may have put a good file in place since, and
    // that one must not be renamed away.
    if (::stat(file.c_str(), &now) == 0 && now.st_dev == seen.st_dev && now.st_ino == seen.st_ino) {
        const std::string kept = damagedName(file);
        moved = ::rename(file.c_str(), kept.c_str()) == 0;
        if (moved) damageNotices.emplace_back(file, kept);
    } else {
        moved = true;  // no longer the file that was read
    }
    if (lock >= 0) {
        ::flock(lock, LOCK_UN);
        ::close(lock);
    }
    if (damageHandler) {
        // The list is emptied before the handler runs, so each notice is delivered once. Without a
        // handler, notices wait in damageNotices until SetRegistryDamageHandler sets one.
        auto notices = std::move(damageNotices);
        damageNotices.clear();
        for (const auto& [f, kept] : notices) damageHandler(f, kept);
    }
    return moved;
}

// The tree as the file holds it now; re-parsed only when the file changed.
const Tree& currentTree()
{
    // The caller must hold storeMutex, and the returned reference is good only until the next
    // call, which may reset the cache.
    const std::string file = RegistryFileName();
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        // No file means an empty store, not an error; the first write creates it.
        cache = Cache{};
        cache.file = file;
        damagedInPlace = false;
        return cache.tree;
    }
    if (cache.file == file && cache.dev == st.st_dev && cache.ino == st.st_ino && cache.size == st.st_size &&
        cache.mtime.tv_sec == st.st_mtim.tv_sec && cache.mtime.tv_nsec == st.st_mtim.tv_nsec)
        return cache.tree;
    std::string content;
    cache = Cache{};
    cache.file = file;
    const bool readable = readFile(file, content);
    if (readable) cache.tree = parse(content);
    damagedInPlace = false;
    if (unusable(readable, content, cache.tree)) {
        damagedInPlace = !keepDamaged(file, st);
        // The file members stay unset, so the next call looks at the file again instead of reusing
        // this empty tree.
        cache.tree.clear();
        return cache.tree;
    }
    // These come from the stat made before reading. If the file changed in between, a later stat
    // shows the difference and the file is parsed again.
    cache.dev = st.st_dev;
    cache.ino = st.st_ino;
    cache.size = st.st_size;
    cache.mtime = st.st_mtim;
    return cache.tree;
}

// Creates the parent folders, not the last part, which is the file. Errors are ignored because
// existing folders also fail; a folder that is really missing shows when mutate opens the lock
// file.
void makeFolders(const std::string& file)
{
    for (size_t p = file.find('/', 1); p != std::string::npos; p = file.find('/', p + 1))
        ::mkdir(file.substr(0, p).c_str(), 0700);
}

// Runs change on the freshest tree under the file lock and replaces the file with the result.
template <class F>
auto mutate(const std::string& what, F change)
{
    // The caller holds storeMutex. The change works on a copy of the tree, so one that throws
    // leaves no half-made edits in the file or the cache.
    const std::string file = RegistryFileName();
    makeFolders(file);
    // A separate lock file, because the store itself is replaced or renamed while the lock is
    // held.
    const std::string lockName = file + ".lock";
    int lock = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) throw ERegistryException("Failed to set data for '" + what + "'");
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {}
    struct Unlock {
        int fd;
        ~Unlock() { ::flock(fd, LOCK_UN); ::close(fd); }
    } unlock{lock};
    // Declared after unlock and so destroyed before it: lockHeld is false again by the time the
    // file lock is released, also when an exception leaves.
    struct Held {
        Held() { lockHeld = true; }
        ~Held() { lockHeld = false; }
    } held;

    cache.file.clear();  // force a fresh read: another process may have written since
    Tree tree = currentTree();
    if (damagedInPlace)
        throw ERegistryException("Failed to set data for '" + what + "': " + file + " cannot be read");
    auto result = change(tree);
    const std::string content = serialise(tree);
    try {
        // The file holds saved passwords: 0600 whatever mode an older copy had.
        ReplaceFile(file, content, 0600, false);
    } catch (const EStreamError& e) {
        throw ERegistryException("Failed to set data for '" + what + "': " + e.Message());
    }
    cache.file.clear();
    return result;
}

std::string normalise(std::string path)
{
    std::string out;
    for (char c : path) {
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

// A key name is written on a "[...]" line of its own: a line break in it would split that line, and the
// values written under it could not be read back. Such a name is refused.
void checkKeyName(const std::string& key)
{
    if (key.find_first_of("\r\n") != std::string::npos)
        throw ERegistryException("Invalid key name '" + key + "': a key name holds no line break");
}

std::string fullPath(const std::string& root, const std::string& rel)
{
    return rel.empty() ? root : root + "\\" + rel;
}

// Adds an entry for every level: Root\A\B gives Root, Root\A and Root\A\B. GetKeyNames looks at
// entries one level down, so a missing level in between would hide the keys below it. Existing
// keys keep their spelling and values.
void createPath(Tree& tree, const std::string& full)
{
    for (size_t p = full.find('\\'); ; p = full.find('\\', p + 1)) {
        std::string part = p == std::string::npos ? full : full.substr(0, p);
        auto& k = tree[LowerCase(part)];
        if (k.path.empty()) k.path = part;
        if (p == std::string::npos) break;
    }
}

// The result points into tree and is good only while storeMutex is held and the tree is not
// reloaded.
const RegValue* findValue(const Tree& tree, const std::string& full, const std::string& name)
{
    auto it = tree.find(LowerCase(full));
    if (it == tree.end()) return nullptr;
    for (const auto& v : it->second.values)
        if (sameName(v.name, name)) return &v;
    return nullptr;
}

} // namespace

void SetRegistryDamageHandler(TRegistryDamageHandler Handler)
{
    std::lock_guard g(storeMutex);
    damageHandler = std::move(Handler);
    if (!damageHandler) return;
    auto notices = std::move(damageNotices);
    damageNotices.clear();
    for (const auto& [file, kept] : notices) damageHandler(file, kept);
}

std::string RegistryFileName()
{
    // Read on every call; currentTree compares the name, so a changed variable takes effect at the
    // next access.
    if (const char* f = std::getenv("QUORVEX_REGISTRY"); f && *f) return f;
    return UserBaseFolder("XDG_CONFIG_HOME", ".config") + "/Norvane/registry.reg";
}

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() = default;

std::string TRegistry::resolve(const std::string& key) const
{
    if (!key.empty() && key[0] == '\\') return normalise(key);
    if (open_ && !current_.empty()) return normalise(current_ + "\\" + key);
    return normalise(key);
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate)
{
    const std::string rel = resolve(Key);
    const std::string full = fullPath(RootKey, rel);
    std::lock_guard g(storeMutex);
    // The root counts as existing even when the file has no entry for it.
    bool exists = rel.empty() || currentTree().count(LowerCase(full));
    if (!exists) {
        if (!CanCreate) return false;
        checkKeyName(Key);
        mutate(Key, [&](Tree& t) { createPath(t, full); return 0; });
    }
    // Set only after success, so a failed call leaves the earlier key open with its access mode.
    current_ = rel;
    open_ = true;
    readOnly_ = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& Key)
{
    if (!OpenKey(Key, false)) return false;
    readOnly_ = true;
    return true;
}

void TRegistry::CloseKey()
{
    current_.clear();
    open_ = false;
    readOnly_ = false;
}

bool TRegistry::KeyExists(const std::string& Key) const
{
    const std::string rel = resolve(Key);
    std::lock_guard g(storeMutex);
    return rel.empty() || currentTree().count(LowerCase(fullPath(RootKey, rel)));
}

bool TRegistry::CreateKey(const std::string& Key)
{
    checkKeyName(Key);
    const std::string full = fullPath(RootKey, resolve(Key));
    std::lock_guard g(storeMutex);
    mutate(Key, [&](Tree& t) { createPath(t, full); return 0; });
    return true;
}

bool TRegistry::DeleteKey(const std::string& Key)
{
    const std::string rel = resolve(Key);
    if (rel.empty()) return false;
    const std::string lo = LowerCase(fullPath(RootKey, rel));
    std::lock_guard g(storeMutex);
    if (!currentTree().count(lo)) return false;
    return mutate(Key, [&](Tree& t) {
        bool any = false;
        for (auto it = t.begin(); it != t.end();) {
            // The added backslash keeps the match to real subkeys: deleting app takes app\x but
            // leaves apple.
            if (it->first == lo || it->first.rfind(lo + "\\", 0) == 0) {
                it = t.erase(it);
                any = true;
            } else {
                ++it;
            }
        }
        return any;
    });
}

void TRegistry::MoveKey(const std::string& OldName, const std::string& NewName)
{
    const std::string from = fullPath(RootKey, resolve(OldName));
    const std::string to = fullPath(RootKey, resolve(NewName));
    const std::string loFrom = LowerCase(from), loTo = LowerCase(to);
    // Same key apart from case: going on would erase the target, and with it the source.
    if (loFrom == loTo) return;
    checkKeyName(NewName);
    std::lock_guard g(storeMutex);
    if (!currentTree().count(loFrom)) return;
    mutate(OldName, [&](Tree& t) {
        // the target is replaced as a whole
        for (auto it = t.begin(); it != t.end();)
            it = (it->first == loTo || it->first.rfind(loTo + "\\", 0) == 0) ? t.erase(it) : std::next(it);
        // Collected first and inserted afterwards, so the loop cannot meet keys it has just moved.
        std::vector<RegKey> moved;
        for (auto it = t.begin(); it != t.end();) {
            if (it->first == loFrom || it->first.rfind(loFrom + "\\", 0) == 0) {
                RegKey k = it->second;
                // Replaces the old prefix: moving Root\A to Root\B turns Root\A\X into Root\B\X.
                k.path = to + k.path.substr(from.size());
                moved.push_back(std::move(k));
                it = t.erase(it);
            } else {
                ++it;
            }
        }
        createPath(t, to);
        for (auto& k : moved) {
            createPath(t, k.path);
            t[LowerCase(k.path)] = std::move(k);
        }
        return 0;
    });
}

bool TRegistry::HasSubKeys() const { return !GetKeyNames().empty(); }

std::vector<std::string> TRegistry::GetKeyNames() const
{
    const std::string full = fullPath(RootKey, open_ ? current_ : std::string());
    const std::string prefix = LowerCase(full) + "\\";
    std::vector<std::string> names;
    std::lock_guard g(storeMutex);
    for (const auto& [lo, key] : currentTree()) {
        if (lo.rfind(prefix, 0) != 0) continue;
        std::string rest = key.path.substr(prefix.size());
        // Direct children only: below Root, App is listed and App\Main is not.
        if (rest.empty() || rest.find('\\') != std::string::npos) continue;
        names.push_back(rest);
    }
    return names;
}

std::vector<std::string> TRegistry::GetValueNames() const
{
    std::vector<std::string> names;
    std::lock_guard g(storeMutex);
    auto it = currentTree().find(LowerCase(fullPath(RootKey, current_)));
    if (open_ && it != currentTree().end())
        for (const auto& v : it->second.values) names.push_back(v.name);
    return names;
}

bool TRegistry::ValueExists(const std::string& Name) const
{
    if (!open_) return false;
    std::lock_guard g(storeMutex);
    return findValue(currentTree(), fullPath(RootKey, current_), Name) != nullptr;
}

bool TRegistry::DeleteValue(const std::string& Name)
{
    if (!open_ || readOnly_) return false;
    const std::string lo = LowerCase(fullPath(RootKey, current_));
    std::lock_guard g(storeMutex);
    if (!findValue(currentTree(), fullPath(RootKey, current_), Name)) return false;
    return mutate(Name, [&](Tree& t) {
        auto& vals = t[lo].values;
        for (auto it = vals.begin(); it != vals.end(); ++it)
            if (sameName(it->name, Name)) {
                vals.erase(it);
                return true;
            }
        return false;
    });
}

// rdUnknown means that no key is open, the value is missing or its data was not understood;
// ValueExists tells the last case apart.
TRegDataType TRegistry::GetDataType(const std::string& Name) const
{
    std::lock_guard g(storeMutex);
    const RegValue* v = open_ ? findValue(currentTree(), fullPath(RootKey, current_), Name) : nullptr;
    return v ? v->type : rdUnknown;
}

std::string TRegistry::ReadString(const std::string& Name) const
{
    std::lock_guard g(storeMutex);
    const RegValue* v = open_ ? findValue(currentTree(), fullPath(RootKey, current_), Name) : nullptr;
    // A missing value reads as empty text, while ReadInteger and ReadBinaryData throw for it.
    if (!v) return {};
    if (v->type != rdString) throw ERegistryException("Invalid data type for '" + Name + "'");
    return v->text;
}

int32_t TRegistry::ReadInteger(const std::string& Name) const
{
    std::lock_guard g(storeMutex);
    const RegValue* v = open_ ? findValue(currentTree(), fullPath(RootKey, current_), Name) : nullptr;
    if (!v) throw ERegistryException("Failed to get data for '" + Name + "'");
    if (v->type != rdInteger) throw ERegistryException("Invalid data type for '" + Name + "'");
    // Undoes the cast in WriteInteger: ffffffff comes back as -1.
    return int32_t(v->dword);
}

std::vector<uint8_t> TRegistry::ReadBinaryData(const std::string& Name) const
{
    std::lock_guard g(storeMutex);
    const RegValue* v = open_ ? findValue(currentTree(), fullPath(RootKey, current_), Name) : nullptr;
    if (!v) throw ERegistryException("Failed to get data for '" + Name + "'");
    if (v->type != rdBinary) throw ERegistryException("Invalid data type for '" + Name + "'");
    return v->bytes;
}

namespace {
// Common end of the Write methods. Throws when no key is open or the key was opened read-only.
void writeValue(const std::string& root, bool open, bool readOnly, const std::string& current, RegValue v)
{
    if (!open || readOnly) throw ERegistryException("Failed to set data for '" + v.name + "'");
    const std::string full = fullPath(root, current);
    std::lock_guard g(storeMutex);
    mutate(v.name, [&](Tree& t) {
        // The key may have been deleted since it was opened; it is then created again with its
        // parents.
        createPath(t, full);
        auto& vals = t[LowerCase(full)].values;
        for (auto& old : vals)
            if (sameName(old.name, v.name)) {
                v.name = old.name;
                old = v;
                return 0;
            }
        vals.push_back(v);
        return 0;
    });
}
} // namespace

void TRegistry::WriteString(const std::string& Name, const std::string& Value)
{
    RegValue v;
    v.name = Name;
    v.type = rdString;
    v.text = Value;
    writeValue(RootKey, open_, readOnly_, current_, std::move(v));
}

void TRegistry::WriteInteger(const std::string& Name, int32_t Value)
{
    RegValue v;
    v.name = Name;
    v.type = rdInteger;
    v.dword = uint32_t(Value);
    writeValue(RootKey, open_, readOnly_, current_, std::move(v));
}

void TRegistry::WriteBinaryData(const std::string& Name, const std::vector<uint8_t>& Value)
{
    RegValue v;
    v.name = Name;
    v.type = rdBinary;
    // An empty vector is stored as hex: and reads back as an empty value.
    v.bytes = Value;
    writeValue(RootKey, open_, readOnly_, current_, std::move(v));
}
