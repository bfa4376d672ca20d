#pragma once
// The per-user settings store: keys such as "Software\Zentrilo\Quandrel" holding named values of three
// kinds (string, integer, boolean), subkeys and most-recently-used lists.
// Kept in an INI file (one section per key, values tagged with their kind), written after every change.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quandrel {

class TIniFile;

enum class TSettingKind { None, String, Integer, Boolean };

class TSettings {
public:
    // The current user's store: <UserConfigFolder>/Quandrel/settings.ini (QUANDREL_CONFIG_HOME moves it).
    static TSettings& CurrentUser();
    static std::string CurrentUserFileName();

    explicit TSettings(const std::string& fileName);
    ~TSettings();

    // Reading a missing value creates it as an empty string and yields "" (or the default for the
    // typed reads). Key names are separated by "\" and compare without regard to case.
    std::string ReadString(const std::string& key, const std::string& name);
    std::int64_t ReadInteger(const std::string& key, const std::string& name, std::int64_t def = 0);
    bool ReadBool(const std::string& key, const std::string& name, bool def = false);
    void WriteString(const std::string& key, const std::string& name, const std::string& value);
    void WriteInteger(const std::string& key, const std::string& name, std::int64_t value);
    void WriteBool(const std::string& key, const std::string& name, bool value);

    TSettingKind ValueKind(const std::string& key, const std::string& name) const;
    bool ValueExists(const std::string& key, const std::string& name) const;
    void DeleteValue(const std::string& key, const std::string& name);
    std::vector<std::string> GetValueNames(const std::string& key) const;

    bool KeyExists(const std::string& key) const;
    void CreateKey(const std::string& key);
    // Names of the direct subkeys (not their paths), in first-seen order.
    std::vector<std::string> GetKeyNames(const std::string& key) const;
    // Deletes the key with all its values and subkeys.
    void DeleteKey(const std::string& key);

    // Most-recently-used list kept in the subkey key\listName, newest first.
    std::vector<std::string> ReadMruList(const std::string& key, const std::string& listName);
    // Puts item first (removing an earlier copy, compared exactly) and keeps at most cap items.
    void AddMruItem(const std::string& key, const std::string& listName, const std::string& item,
                    int cap = 10);
    void RemoveMruItem(const std::string& key, const std::string& listName, const std::string& item);
    void WriteMruList(const std::string& key, const std::string& listName,
                      const std::vector<std::string>& items);

    const std::string& FileName() const { return Name; }

private:
    std::string Name;
    std::unique_ptr<TIniFile> Ini;
    mutable std::recursive_mutex Mutex;
    void Save();
};

} // namespace quandrel
