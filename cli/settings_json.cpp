/*
 * Converts the machine's settings record between the control model (an IControlAccess plus
 * MachineSettings) and a JSON object, and checks, merges and compares JSON given for a write. The
 * kGroups table drives the output groups everywhere: export, key and value checks, applying, and
 * the combo items. Adding a row there changes all of them together. checkSettings accepts partial
 * input, mergeSettings lays it over a full record, and applySettings reads any missing key as 0,
 * false or empty. So the input to applySettings has to be complete, as a merge onto
 * settingsToJson's output gives. differingFields then compares what was written with what was read
 * back.
 */
#include "cli/settings_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

#include "controls/control_access.h"
#include "controls/control_ids.h"
#include "protocol/machine_settings.h"
#include "texts/cp1252.h"

namespace kelo::cli {

namespace {

// An output group of the record: its key, mode combo and items in wire order, contact boxes
// (0 where the group has none).
struct Group {
    const char* key;
    int modeCombo;
    // Indexed by the combo index: mode 0 shows items[0] as mode_name, and mode 1 shows items[1].
    const char* items[2];
    // 0 means the group has no such box. groupKeys tests only normallyClosed before allowing both
    // normally_closed and latching, so a group has both or neither.
    int normallyClosed;
    int latching;
    int faultSuppress;
};
constexpr Group kGroups[] = {
    {"trig_relay",
     ctl::TrigRelayMode,
     {"Smoke Active", "BackStop"},
     ctl::TrigRelayNormallyClosed,
     ctl::TrigRelayLatching,
     0},
    {"main_fault",
     ctl::MainFaultMode,
     {"No Mains", "Normal"},
     ctl::MainFaultNormallyClosed,
     ctl::MainFaultLatching,
     ctl::FaultSuppressOn},
    {"aux_out",
     ctl::AuxOutMode,
     {"MainsOk", "BackStop"},
     ctl::AuxOutNormallyClosed,
     ctl::AuxOutLatching,
     0},
    {"aux_in", ctl::AuxInMode, {"Panic", "SAI"}, 0, 0, 0},
};

// Inclusive bounds of a timer, checked by checkInt under "timers." plus path.
struct Range {
    const char* path;
    int low;
    int high;
};

// The timers as the window sends them: what the write-time limits leave in place.
constexpr Range kTimerRanges[] = {
    {"backstop_min", field::BackStopTime.low, field::BackStopTime.high},
    {"run_s", field::RunTime.low, field::RunTime.high},
};

constexpr int kNameLength = 16;

// Strips trailing spaces only, so tabs and leading blanks stay; "Hall A" padded to 16 comes back
// as "Hall A".
QString trimmedRight(QString text) {
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// Line and column (from 1) of a byte offset.
std::pair<int, int> lineColumn(const QByteArray& text, int offset) {
    int line = 1;
    int column = 1;
    for (int i = 0; i < offset && i < text.size(); ++i) {
        if (text.at(i) == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

bool isInteger(const QJsonValue& v) {
    // A JSON number with no fraction and a magnitude under 1e9, so that the later toInt() is
    // exact. 3.0 passes; 2.5 and the string "3" fail.
    return v.isDouble() && std::floor(v.toDouble()) == v.toDouble() && std::abs(v.toDouble()) < 1e9;
}

// Renders a value for error messages: strings in quotes, numbers with up to 12 significant digits,
// arrays and objects as compact JSON. An undefined value (a key that is absent) falls through to
// the last branch and shows as {}.
QString shown(const QJsonValue& v) {
    if (v.isString())
        return QLatin1Char('"') + v.toString() + QLatin1Char('"');
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 12);
    if (v.isNull())
        return QStringLiteral("null");
    return QString::fromUtf8(
        QJsonDocument(v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject()))
            .toJson(QJsonDocument::Compact));
}

void checkInt(QStringList& errors, const QString& path, const QJsonValue& v, int low, int high) {
    // isInteger is tested first, so a fractional value is never bounds-checked through toInt().
    // Both bounds are inclusive.
    if (!isInteger(v) || v.toInt() < low || v.toInt() > high)
        errors << QStringLiteral("%1: %2 is not an integer in %3..%4")
                      .arg(path, shown(v))
                      .arg(low)
                      .arg(high);
}

void checkBool(QStringList& errors, const QString& path, const QJsonValue& v) {
    if (!v.isBool())
        errors << QStringLiteral("%1: %2 is not true or false").arg(path, shown(v));
}

// The keys an object may hold, for the unknown-key check.
QStringList groupKeys(const Group& g) {
    // mode_name is allowed in input so that read output can be fed back, although merge and
    // compare ignore it.
    QStringList keys{QStringLiteral("mode"), QStringLiteral("mode_name")};
    if (g.normallyClosed != 0)
        keys << QStringLiteral("normally_closed") << QStringLiteral("latching");
    if (g.faultSuppress != 0)
        keys << QStringLiteral("fault_suppress");
    return keys;
}

void checkKeys(QStringList& errors, const QString& prefix, const QJsonObject& object,
               const QStringList& allowed) {
    // Each unknown key gets its own line, with the path prefix, such as "timers.foo: unknown
    // field".
    for (const QString& key : object.keys())
        if (!allowed.contains(key))
            errors << QStringLiteral("%1%2: unknown field").arg(prefix, key);
}

// Flattens an object to dotted paths, mode_name left out.
void flatten(const QJsonObject& object, const QString& prefix, QMap<QString, QJsonValue>& out) {
    // mode_name is skipped because it follows from mode. Nested objects become dotted keys, so
    // {"main_fault":{"mode":1}} gives "main_fault.mode". Arrays stay whole values.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == QLatin1String("mode_name"))
            continue;
        if (it.value().isObject())
            flatten(it.value().toObject(), prefix + it.key() + QLatin1Char('.'), out);
        else
            out.insert(prefix + it.key(), it.value());
    }
}

}  // namespace

// Items in wire order for a combo listed in kGroups, and an empty list for any other id.
QStringList templateItems(int comboId) {
    for (const Group& g : kGroups)
        if (g.modeCombo == comboId)
            return {QString::fromLatin1(g.items[0]), QString::fromLatin1(g.items[1])};
    return {};
}

QJsonObject settingsToJson(const IControlAccess& controls, const MachineSettings& values,
                           const QString& heldName) {
    QJsonObject out;
    // Names go out padded with blanks to 16 characters; the padding is not part of the name.
    out[QStringLiteral("name")] = trimmedRight(heldName);
    out[QStringLiteral("address")] = values.address;
    out[QStringLiteral("timers")] =
        QJsonObject{{QStringLiteral("retrig_s"), values.retrigSeconds},
                    {QStringLiteral("backstop_min"), values.backStopMinutes},
                    {QStringLiteral("run_s"), values.runSeconds}};
    out[QStringLiteral("voltage_applied")] = controls.isChecked(ctl::VoltageApplied);
    out[QStringLiteral("power_save")] = controls.isChecked(ctl::PowerSaveOn);
    for (const Group& g : kGroups) {
        QJsonObject group;
        // Any index other than 0 or 1 gives a null mode_name; mode itself is written unchanged.
        const int mode = controls.comboIndex(g.modeCombo);
        group[QStringLiteral("mode")] = mode;
        group[QStringLiteral("mode_name")] =
            mode == 0 || mode == 1 ? QJsonValue(QString::fromLatin1(g.items[mode])) : QJsonValue();
        if (g.normallyClosed != 0) {
            group[QStringLiteral("normally_closed")] = controls.isChecked(g.normallyClosed);
            group[QStringLiteral("latching")] = controls.isChecked(g.latching);
        }
        if (g.faultSuppress != 0)
            group[QStringLiteral("fault_suppress")] = controls.isChecked(g.faultSuppress);
        out[QString::fromLatin1(g.key)] = group;
    }
    return out;
}

bool parseSettingsInput(const QByteArray& text, QJsonObject& fields, QString& error) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // Qt reports a byte offset; lineColumn turns it into a position a user can find in the
        // file.
        const auto [line, column] = lineColumn(text, parseError.offset);
        error = QStringLiteral("malformed JSON at line %1, column %2: %3")
                    .arg(line)
                    .arg(column)
                    .arg(parseError.errorString());
        return false;
    }
    // Valid JSON that is an array or a scalar is refused here.
    if (!doc.isObject()) {
        error = QStringLiteral("the settings must be a JSON object");
        return false;
    }
    fields = doc.object();
    return true;
}

// Collects every problem instead of stopping at the first one. Absent keys are never errors,
// because the input may be partial.
QStringList checkSettings(const QJsonObject& fields) {
    QStringList errors;
    QStringList topKeys{QStringLiteral("name"), QStringLiteral("address"), QStringLiteral("timers"),
                        QStringLiteral("voltage_applied"), QStringLiteral("power_save")};
    for (const Group& g : kGroups)
        topKeys << QString::fromLatin1(g.key);
    checkKeys(errors, QString(), fields, topKeys);

    if (fields.contains(QLatin1String("name"))) {
        const QJsonValue v = fields.value(QLatin1String("name"));
        const QString name = v.toString();
        // The string test comes first, so a non-string never passes through toString. Then come
        // the 16-character limit and a round trip through Windows-1252: a character with no code
        // there, such as a CJK letter, does not come back unchanged and fails.
        if (!v.isString() || name.size() > kNameLength || fromCp1252(toCp1252(name)) != name)
            errors << QStringLiteral("name: %1 is not a text of up to %2 Windows-1252 characters")
                          .arg(shown(v))
                          .arg(kNameLength);
    }
    if (fields.contains(QLatin1String("address")))
        checkInt(errors, QStringLiteral("address"), fields.value(QLatin1String("address")),
                 field::Address.low, field::Address.high);
    if (fields.contains(QLatin1String("timers"))) {
        const QJsonValue tv = fields.value(QLatin1String("timers"));
        if (!tv.isObject()) {
            errors << QStringLiteral("timers: %1 is not an object").arg(shown(tv));
        } else {
            const QJsonObject timers = tv.toObject();
            checkKeys(errors, QStringLiteral("timers."), timers,
                      {QStringLiteral("retrig_s"), QStringLiteral("backstop_min"),
                       QStringLiteral("run_s")});
            if (timers.contains(QLatin1String("retrig_s"))) {
                const QJsonValue v = timers.value(QLatin1String("retrig_s"));
                // 0 passes outside the send range; any other value must lie inside it.
                if (!isInteger(v) ||
                    (v.toInt() != 0 && (v.toInt() < kRetrigSendLow || v.toInt() > kRetrigSendHigh)))
                    errors << QStringLiteral("timers.retrig_s: %1 is not 0 or an integer in %2..%3")
                                  .arg(shown(v))
                                  .arg(kRetrigSendLow)
                                  .arg(kRetrigSendHigh);
            }
            for (const Range& r : kTimerRanges) {
                const QString key = QString::fromLatin1(r.path);
                if (timers.contains(key))
                    checkInt(errors, QStringLiteral("timers.") + key, timers.value(key), r.low,
                             r.high);
            }
        }
    }
    // Only JSON true or false count; 0 and 1 are refused.
    for (const char* key : {"voltage_applied", "power_save"})
        if (fields.contains(QLatin1String(key)))
            checkBool(errors, QString::fromLatin1(key), fields.value(QLatin1String(key)));
    for (const Group& g : kGroups) {
        const QString key = QString::fromLatin1(g.key);
        if (!fields.contains(key))
            continue;
        const QJsonValue gv = fields.value(key);
        // A group that is not an object gets one error, and its inner checks are skipped.
        if (!gv.isObject()) {
            errors << QStringLiteral("%1: %2 is not an object").arg(key, shown(gv));
            continue;
        }
        const QJsonObject group = gv.toObject();
        checkKeys(errors, key + QLatin1Char('.'), group, groupKeys(g));
        if (group.contains(QLatin1String("mode")))
            checkInt(errors, key + QStringLiteral(".mode"), group.value(QLatin1String("mode")), 0,
                     1);
        // A flag the group does not have, such as fault_suppress under trig_relay, gets the
        // unknown-field error and is also type-checked here.
        for (const char* flag : {"normally_closed", "latching", "fault_suppress"})
            if (group.contains(QLatin1String(flag)))
                checkBool(errors, key + QLatin1Char('.') + QLatin1String(flag),
                          group.value(QLatin1String(flag)));
    }
    return errors;
}

// Merges one level deep. Where both sides hold an object, the keys are set one by one, so
// {"timers":{"run_s":5}} changes only run_s. Any other value replaces the base's value whole.
// mode_name is dropped only in the nested case.
QJsonObject mergeSettings(const QJsonObject& base, const QJsonObject& fields) {
    QJsonObject out = base;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.value().isObject() && out.value(it.key()).isObject()) {
            QJsonObject inner = out.value(it.key()).toObject();
            const QJsonObject given = it.value().toObject();
            for (auto g = given.begin(); g != given.end(); ++g)
                if (g.key() != QLatin1String("mode_name"))
                    inner[g.key()] = g.value();
            out[it.key()] = inner;
        } else {
            out[it.key()] = it.value();
        }
    }
    return out;
}

// Every read falls back to the QJsonValue default: a missing name gives an empty text, missing
// numbers give 0 and missing flags give false.
void applySettings(const QJsonObject& s, IControlAccess& controls, MachineSettings& values) {
    controls.setText(ctl::MachineName, s.value(QLatin1String("name")).toString());
    values.address = s.value(QLatin1String("address")).toInt();
    const QJsonObject timers = s.value(QLatin1String("timers")).toObject();
    values.retrigSeconds = timers.value(QLatin1String("retrig_s")).toInt();
    values.backStopMinutes = timers.value(QLatin1String("backstop_min")).toInt();
    values.runSeconds = timers.value(QLatin1String("run_s")).toInt();
    controls.setChecked(ctl::VoltageApplied, s.value(QLatin1String("voltage_applied")).toBool());
    controls.setChecked(ctl::PowerSaveOn, s.value(QLatin1String("power_save")).toBool());
    for (const Group& g : kGroups) {
        const QJsonObject group = s.value(QLatin1String(g.key)).toObject();
        // The index is set as given; only checkSettings limits it to 0 or 1.
        controls.setComboIndex(g.modeCombo, group.value(QLatin1String("mode")).toInt());
        if (g.normallyClosed != 0) {
            controls.setChecked(g.normallyClosed,
                                group.value(QLatin1String("normally_closed")).toBool());
            controls.setChecked(g.latching, group.value(QLatin1String("latching")).toBool());
        }
        if (g.faultSuppress != 0)
            controls.setChecked(g.faultSuppress,
                                group.value(QLatin1String("fault_suppress")).toBool());
    }
}

// Only the keys of written are compared, so keys found only in readBack are ignored. A key missing
// from readBack reads back as {}. Numbers compare as doubles, so 5 and 5.0 are equal.
QStringList differingFields(const QJsonObject& written, const QJsonObject& readBack) {
    QMap<QString, QJsonValue> a;
    QMap<QString, QJsonValue> b;
    flatten(written, QString(), a);
    flatten(readBack, QString(), b);
    QStringList out;
    for (auto it = a.begin(); it != a.end(); ++it)
        if (b.value(it.key()) != it.value())
            out << QStringLiteral("%1 (written %2, read back %3)")
                       .arg(it.key(), shown(it.value()), shown(b.value(it.key())));
    return out;
}

QByteArray toJsonText(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

}  // namespace kelo::cli
