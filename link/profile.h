#pragma once

#include <QString>

namespace kelo {

// The application's profile: an INI file at the per-user configuration location
// (organisation "Ostravel", application "KeloConfiguration"), section "Kelo Config".
// Tests point XDG_CONFIG_HOME at a temporary folder, or use the explicit-path constructor.
// Written through QSettings, which escapes blanks: the section appears as [Kelo%20Config];
// a hand-written [Kelo Config] with plain blanks reads the same.
class Profile {
public:
    Profile();                          // the per-user INI file
    explicit Profile(QString iniPath);  // an explicit INI file
    const QString& path() const { return m_path; }

    // The integer under section/key, or `def` when absent, unreadable or not a whole decimal
    // number.
    int readInt(const QString& section, const QString& key, int def) const;
    // Stores the value as decimal text, keeping the other entries; false when the file cannot
    // be written. A file that could not be parsed is replaced.
    bool writeInt(const QString& section, const QString& key, int value);
    // The text under section/key, empty when absent.
    QString readString(const QString& section, const QString& key) const;
    // Stores the text, keeping the other entries; false when the file cannot be written.
    bool writeString(const QString& section, const QString& key, const QString& value);
    // Removes the entry, keeping the others; false when the file cannot be written.
    bool remove(const QString& section, const QString& key);

private:
    QString m_path;
};

inline const char* const kProfileSection = "Kelo Config";
inline const char* const kCommPortKey = "Comm Port";

}  // namespace kelo
