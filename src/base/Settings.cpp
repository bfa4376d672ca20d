/*
 * Stores registry-like settings in an INI file: each key path becomes one section, and each value
 * is saved as text prefixed with a kind tag that KindOf strips again on reading. Every change is
 * followed by an immediate Save, so the file always reflects the last write. A recursive mutex
 * guards each member, because compound operations such as CreateKey, AddMruItem and RemoveMruItem
 * call other locking members. CurrentUser caches one store per file name and builds a new one when
 * the configured folder changes.
 */
#include "Settings.h"

#include "IniFile.h"
#include "Places.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace quandrel {

namespace {

// Values are stored as "<kind>:<text>" so that a value keeps its kind across runs.
const std::string StrTag = "sz:";
const std::string IntTag = "int:";
// Booleans are written as "1" or "0" after this tag.
const std::string BoolTag = "bool:";

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Registry paths may be written with doubled or trailing separators; store one spelling.
// "/" is an ordinary character of a key name: recent connections store "\" as "//".
std::string NormKey(const std::string& key) {
    std::string out;
    for (char c : key) {
        // Leading and doubled backslashes are dropped: "\Software\\X\" becomes "Software\X" once
        // the trailing one is popped below.
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

bool StartsWith(const std::string& s, const std::string& p) {
    return s.compare(0, p.size(), p) == 0;
}

// Tags are compared exactly, so an upper-case tag counts as untagged text and is kept whole; text
// is optional so ValueKind can ask only for the kind.
TSettingKind KindOf(const std::string& raw, std::string* text) {
    for (auto [tag, kind] :
         {std::pair{StrTag, TSettingKind::String}, std::pair{IntTag, TSettingKind::Integer},
          std::pair{BoolTag, TSettingKind::Boolean}}) {
        if (StartsWith(raw, tag)) {
            if (text) *text = raw.substr(tag.size());
            return kind;
        }
    }
    // A hand-written value without a tag is a string.
    if (text) *text = raw;
    return TSettingKind::String;
}

} // namespace

std::string TSettings::CurrentUserFileName() {
    return (std::filesystem::path(TPlaces::UserConfigFolder()) / "Quandrel" / "settings.ini").string();
}

TSettings& TSettings::CurrentUser() {
    static std::mutex m;
    static TSettings* store = nullptr;
    static std::string storeName;
    std::lock_guard<std::mutex> g(m);
    // The folder may be moved by the environment (tests do); follow it.
    std::string name = CurrentUserFileName();
    // The file name is recomputed on every call, so a changed QUANDREL_CONFIG_HOME takes effect on
    // the next call.
    if (!store || storeName != name) {
        // If the folder cannot be created this throws, and the previous store stays current.
        TPlaces::ForceFolder(std::filesystem::path(name).parent_path().string());
        // Earlier stores stay alive: callers may still hold references to them.
        store = new TSettings(name);
        storeName = name;
    }
    return *store;
}

TSettings::TSettings(const std::string& fileName)
    : Name(fileName), Ini(std::make_unique<TIniFile>(fileName)) {
    // Recent connections may hold a scrambled password: keep the file private.
    Ini->SetOwnerOnly(true);
}

TSettings::~TSettings() = default;

void TSettings::Save() {
    Ini->UpdateFile();
}

std::string TSettings::ReadString(const std::string& key, const std::string& name) {
    std::lock_guard<std::recursive_mutex> g(Mutex);
    std::string k = NormKey(key);
    // Reading has a side effect: a missing value is written as an empty tagged string and saved,
    // so it then exists with kind String.
    if (!Ini->ValueExists(k, name)) {
        Ini->WriteString(k, name, StrTag);
        Save();
        return {};
    }
    std::string text;
    // Only the text is kept; a value tagged "int:" or "bool:" is returned without its tag.
    KindOf(Ini->ReadString(k, name, ""), &text);
    return text;
}

std::int64_t TSettings::ReadInteger(const std::string& key, const std::string& name, std::int64_t def) {
    std::string text = ReadString(key, name);
    std::int64_t n;
    // The default is used whenever TryReadIntegerText rejects the text; a missing value is first
    // stored as a string, not as an integer.
    return TryReadIntegerText(text, n) ? n : def;
}

bool TSettings::ReadBool(const std::string& key, const std::string& name, bool def) {
    std::string text = ReadString(key, name);
    bool b;
    return TryReadBoolText(text, b) ? b : def;
}

void TSettings::WriteString(const std::string& key, const std::string& name, const std::string& value) {
    std::lock_guard<std::recursive_mutex> g(Mutex);
    Ini->WriteString(NormKey(key), name, StrTag + value);
    Save();
}

void TSettings::WriteInteger(const std::string& key, const std::string& name, std::int64_t value) {
    std::lock_guard<std::recursive_mutex> g(Mutex);
    Ini->WriteString(NormKey(key), name, IntTag + std::to_string(value));
    Save();
}

void TSettings::WriteBool(const std::string& key, const std::string& name, bool value) {
    std::lock_guard<std::recursive_mutex> g(Mutex);
    Ini->WriteString(NormKey(key), name, BoolTag + (value ? "1" : "0"));
    Save();
}

TSettingKind TSettings::ValueKind(const std::string& key, const std::string& name) const {
    std::lock_guard<std::recursive_mutex> g(Mutex);
    std::string k = NormKey(key);
    // Unlike ReadString, asking for the kind never creates the value.
    if (!Ini->ValueExists(k, name)) return TSettingKind::None;
    return KindOf(Ini->ReadString(k, name, ""), nullptr);
}

bool TSettings::ValueExists(const std::string& key, const std::string& name) const {
    return ValueKind(key, name) != TSettingKind::None;
}

void TSettings::DeleteValue(const std::string& key, const std::string& name) {
    std::lock_guard<std::recursive_mutex> g(Mutex);
    std::string k = NormKey(key);
    if (!Ini->ValueExists(k, name)) return;
    Ini->DeleteKey(k, name);
    Save();
}

std::vector<std::string> TSettings::GetValueNames(const std::string& key) const {
    std::lock_guard<std::recursive_mutex> g(Mutex);
    // Returns the value names of that one section; values of subkeys are not included.
    return Ini->ReadSection(NormKey(key));
}

bool TSettings::KeyExists(const std::string& key) const {
    std::lock_guard<std::recursive_mutex> g(Mutex);
    // A key exists if its own section exists or if any section lies below it, so "A" exists when
    // only "A\B" was written.
    std::string k = Lower(NormKey(key));
    for (const auto& s : Ini->ReadSections()) {
        std::string l = Lower(s);
        // Adding the separator stops "Soft" from matching "Software".
        if (l == k || StartsWith(l, k + "\\")) return true;
    }
    return false;
}

void TSettings::CreateKey(const std::string& key) {
    std::lock_guard<std::recursive_mutex> g(Mutex);
    // KeyExists locks the same recursive mutex again, which is why it is recursive.
    if (KeyExists(key)) return;
    // An empty section is how an empty key is kept.
    std::string k = NormKey(key);
    Ini->AddSection(k);
    Save();
}

std::vector<std::string> TSettings::GetKeyNames(const std::string& key) const {
    std::lock_guard<std::recursive_mutex> g(Mutex);
    std::string prefix = Lower(NormKey(key)) + "\\";
    std::vector<std::string> out;
    for (const auto& s : Ini->ReadSections()) {
        if (!StartsWith(Lower(s), prefix)) continue;
        // Lower-casing does not change the length of the name, so the prefix length fits the
        // original spelling; a section "A\B\C" under key "A" yields the child "B".
        std::string rest = s.substr(prefix.size());
        std::string child = rest.substr(0, rest.find('\\'));
        // Children that differ only in case are listed once, in the spelling seen first.
        bool seen = std::any_of(out.begin(), out.end(),
                                [&](const std::string& o) { return Lower(o) == Lower(child); });
        if (!child.empty() && !seen) out.push_back(child);
    }
    return out;
}

void TSettings::DeleteKey(const std::string& key) {
    std::lock_guard<std::recursive_mutex> g(Mutex);
    std::string k = Lower(NormKey(key));
    bool changed = false;
    for (const auto& s : Ini->ReadSections()) {
        std::string l = Lower(s);
        if (l == k || StartsWith(l, k + "\\")) {
            Ini->EraseSection(s);
            changed = true;
        }
    }
    // The file is written only if at least one section was erased.
    if (changed) Save();
}

std::vector<std::string> TSettings::ReadMruList(const std::string& key, const std::string& listName) {
    std::lock_guard<std::recursive_mutex> g(Mutex);
    std::string k = NormKey(key) + "\\" + listName;
    std::vector<std::string> out;
    // Items are read as Item1, Item2, ... up to the first missing number, so a gap hides every
    // later item.
    for (int i = 1;; ++i) {
        std::string n = "Item" + std::to_string(i);
        if (!Ini->ValueExists(k, n)) break;
        std::string text;
        KindOf(Ini->ReadString(k, n, ""), &text);
        out.push_back(text);
    }
    return out;
}

void TSettings::WriteMruList(const std::string& key, const std::string& listName,
                             const std::vector<std::string>& items) {
    std::lock_guard<std::recursive_mutex> g(Mutex);
    std::string k = NormKey(key) + "\\" + listName;
    // Erasing the whole section first removes higher-numbered items left over from a longer list.
    Ini->EraseSection(k);
    for (size_t i = 0; i < items.size(); ++i)
        Ini->WriteString(k, "Item" + std::to_string(i + 1), StrTag + items[i]);
    // An empty list keeps an empty section, so the list key still exists.
    if (items.empty()) Ini->AddSection(k);
    Save();
}

void TSettings::AddMruItem(const std::string& key, const std::string& listName, const std::string& item,
                           int cap) {
    std::lock_guard<std::recursive_mutex> g(Mutex);
    auto items = ReadMruList(key, listName);
    // An exact match is removed, so entries differing only in case are both kept.
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
    items.insert(items.begin(), item);
    // cap zero or less means no limit; with cap 10 and a full list, the new item makes 11 and the
    // oldest, the last one, is dropped.
    if (cap > 0 && static_cast<int>(items.size()) > cap) items.resize(static_cast<size_t>(cap));
    WriteMruList(key, listName, items);
}

void TSettings::RemoveMruItem(const std::string& key, const std::string& listName, const std::string& item) {
    std::lock_guard<std::recursive_mutex> g(Mutex);
    auto items = ReadMruList(key, listName);
    auto before = items.size();
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
    // The file is rewritten only when something was removed.
    if (items.size() != before) WriteMruList(key, listName, items);
}

} // namespace quandrel
