// The settings JSON of kelo-cli: the ranges a write accepts at both ends (the end-to-end tests
// cover the refusals), merging a partial file over the machine's record, and naming the
// fields that came back different.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "cli/settings_json.h"

namespace kelo::cli {
namespace {

// Tests the kelo-cli settings helpers on hand-written JSON. parseSettingsInput fills an object and
// an error string and returns false on bad JSON. checkSettings returns a list of problems, which
// is empty when every value is in range. mergeSettings lays the given fields over the machine's
// object field by field, inside nested objects too, and differingFields names each changed value
// by a dotted path with both values. json() gives an empty object when its text does not parse.
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

TEST(SettingsInput, EveryEndOfEveryRangeIsAccepted) {
    // Each range is tried at both its low and its high end; the 16-character name is the longest
    // tried, and the empty object shows that no field is required.
    const char* const accepted[] = {
        R"({"address": 1})",
        R"({"address": 16})",
        R"({"timers": {"retrig_s": 0}})",
        R"({"timers": {"retrig_s": 100}})",
        R"({"timers": {"retrig_s": 250}})",
        R"({"timers": {"backstop_min": 2, "run_s": 6}})",
        R"({"timers": {"backstop_min": 60, "run_s": 59}})",
        R"({"trig_relay": {"mode": 0}, "main_fault": {"mode": 1, "fault_suppress": true}})",
        R"({"aux_in": {"mode": 1, "mode_name": "whatever was read"}})",
        R"({"name": ""})",
        R"({"name": "SIXTEEN CHARS..."})",
        R"({"name": "Caf\u00e9 \u20ac5"})",  // é and € are in Windows-1252
        R"({"voltage_applied": false, "power_save": true})",
        R"({})",
    };
    for (const char* text : accepted) {
        SCOPED_TRACE(text);
        QJsonObject fields;
        QString error;
        // ASSERT stops the test on a parse failure, before checkSettings runs on a half-filled
        // object.
        ASSERT_TRUE(parseSettingsInput(text, fields, error)) << error.toStdString();
        EXPECT_EQ(checkSettings(fields), QStringList());
    }
}

TEST(SettingsInput, MalformedJsonNamesLineAndColumn) {
    QJsonObject fields;
    QString error;
    EXPECT_FALSE(parseSettingsInput("{\n  \"address\": 2,\n  \"name\" \"x\"\n}", fields, error));
    EXPECT_TRUE(error.startsWith("malformed JSON at line 3, column ")) << error.toStdString();
}

TEST(SettingsMerge, GivenFieldsReplaceTheirsAndKeepTheRest) {
    const QJsonObject machine = json(R"({"name": "OLD", "address": 2,
        "timers": {"retrig_s": 0, "backstop_min": 15, "run_s": 10},
        "aux_in": {"mode": 1, "mode_name": "SAI"}})");
    // Only run_s is given under timers, so retrig_s and backstop_min come from the machine, while
    // aux_in.mode goes from 1 to 0.
    const QJsonObject merged = mergeSettings(
        machine, json(R"({"timers": {"run_s": 20}, "aux_in": {"mode": 0, "mode_name": "SAI"}})"));
    EXPECT_EQ(merged, json(R"({"name": "OLD", "address": 2,
        "timers": {"retrig_s": 0, "backstop_min": 15, "run_s": 20},
        "aux_in": {"mode": 0, "mode_name": "SAI"}})"));
}

TEST(SettingsCompare, OnlyDifferingValuesAreNamedAndModeNamesDoNotCount) {
    const QJsonObject written = json(R"({"address": 7, "timers": {"run_s": 30, "retrig_s": 0},
        "trig_relay": {"mode": 1, "mode_name": "BackStop", "latching": true}})");
    const QJsonObject readBack = json(R"({"address": 2, "timers": {"run_s": 30, "retrig_s": 0},
        "trig_relay": {"mode": 1, "mode_name": "Rauch aktiv", "latching": false}})");
    // mode_name differs (BackStop against Rauch aktiv) but is not listed, so only address and
    // trig_relay.latching are named, in that order.
    EXPECT_EQ(differingFields(written, readBack),
              (QStringList{"address (written 7, read back 2)",
                           "trig_relay.latching (written true, read back false)"}));
    // An object compared with itself gives no differences.
    EXPECT_TRUE(differingFields(written, written).isEmpty());
}

}  // namespace
}  // namespace kelo::cli
