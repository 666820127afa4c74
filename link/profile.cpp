#include "link/profile.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include "kelo_version.h"

namespace kelo {

namespace {

QString defaultProfilePath() {
    // The per-user location QSettings itself would use ($XDG_CONFIG_HOME or ~/.config on
    // Linux, %APPDATA% on Windows), always in INI format so the file can be edited by hand.
    return QSettings(QSettings::IniFormat, QSettings::UserScope,
                     QString::fromLatin1(kOrganisationName), QString::fromLatin1(kApplicationName))
        .fileName();
}

QString keyPath(const QString& section, const QString& key) {
    return section + '/' + key;
}

// QSettings reads an unquoted value holding a comma as a list; a device path may hold one.
QString asText(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(',');
    return value.toString();
}

}  // namespace

Profile::Profile() : m_path(defaultProfilePath()) {}

Profile::Profile(QString iniPath) : m_path(std::move(iniPath)) {}

int Profile::readInt(const QString& section, const QString& key, int def) const {
    bool ok = false;
    const int result = readString(section, key).trimmed().toInt(&ok);
    return ok ? result : def;
}

bool Profile::writeInt(const QString& section, const QString& key, int value) {
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setValue(keyPath(section, key), QString::number(value));
    settings.sync();
    // A FormatError only says the old file could not be parsed; it has now been rewritten.
    return settings.status() != QSettings::AccessError;
}

bool Profile::writeString(const QString& section, const QString& key, const QString& value) {
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setValue(keyPath(section, key), value);
    settings.sync();
    return settings.status() != QSettings::AccessError;
}

bool Profile::remove(const QString& section, const QString& key) {
    QSettings settings(m_path, QSettings::IniFormat);
    settings.remove(keyPath(section, key));
    settings.sync();
    return settings.status() != QSettings::AccessError;
}

QString Profile::readString(const QString& section, const QString& key) const {
    // Of a damaged file QSettings keeps what it could parse. Its FormatError cannot be relied
    // on here: only the first reader of a file in a process is told.
    QSettings settings(m_path, QSettings::IniFormat);
    return asText(settings.value(keyPath(section, key)));
}

}  // namespace kelo
