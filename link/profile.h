#pragma once

#include <QString>

namespace kelo {

// The application's profile: an INI file at the per-user configuration location
// (organisation "Ostravel", application "KeloConfiguration"), section "Kelo Config".
// Tests point XDG_CONFIG_HOME at a temporary folder, or use the explicit-path constructor.
class Profile {
public:
    Profile();                            // the per-user INI file
    explicit Profile(QString iniPath);    // an explicit INI file
    const QString& path() const { return m_path; }

    // The integer under section/key, or `def` when absent or unreadable.
    int readInt(const QString& section, const QString& key, int def) const;
    // Stores the value as decimal text; false when the file cannot be written.
    bool writeInt(const QString& section, const QString& key, int value);
    QString readString(const QString& section, const QString& key) const;

private:
    QString m_path;
};

inline const char* const kProfileSection = "Kelo Config";
inline const char* const kCommPortKey = "Comm Port";

}  // namespace kelo
