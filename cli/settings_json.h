#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace kelo {
class IControlAccess;
struct MachineSettings;
}  // namespace kelo

namespace kelo::cli {

// The two items of an option combo box in wire order, as the window's template has them
// (the English names that mode_name gives).
QStringList templateItems(int comboId);

// The settings record as JSON, read from the controls and integers the session filled.
QJsonObject settingsToJson(const IControlAccess& controls, const MachineSettings& values,
                           const QString& heldName);

// Parses the JSON text of `write`: an object with any of the record's fields. False with a
// message (line and column for malformed JSON, the key for an unknown one).
bool parseSettingsInput(const QByteArray& text, QJsonObject& fields, QString& error);

// Checks the values given against the ranges the window sends: nothing is clamped. Each
// message names the field, the value and the range.
QStringList checkSettings(const QJsonObject& fields);

// Merges `fields` over `base` (both in the shape of settingsToJson; mode_name is ignored).
QJsonObject mergeSettings(const QJsonObject& base, const QJsonObject& fields);

// Puts a complete, checked record into the controls and integers, for the write commands to
// send.
void applySettings(const QJsonObject& settings, IControlAccess& controls, MachineSettings& values);

// The fields whose values differ between what was written and what was read back, by their
// dotted names (mode_name not compared).
QStringList differingFields(const QJsonObject& written, const QJsonObject& readBack);

// Indented JSON text, ending in a line feed.
QByteArray toJsonText(const QJsonObject& object);

}  // namespace kelo::cli
