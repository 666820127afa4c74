#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace kelo {

class IControlAccess;

// The interface texts, looked up by id in texts.txt (Windows-1252, one column per language).
// Nothing is cached: every lookup opens, scans and closes the file, so a file edited while the
// program runs is seen at the next lookup.
class TextTable {
public:
    static constexpr int kMaxLanguages = 50;
    static constexpr int kMaxTextLength = 254;  // longer texts are treated as not found
    static constexpr int kMaxKeyLength = 254;

    // The process-wide table, created on first use with the current directory's texts.txt.
    static TextTable& instance();

    // A table on an explicit file path (tests, tools). Runs loadLanguages() without a combo.
    explicit TextTable(QString filePath);

    // Source of the user's language identifier as four hex digits (e.g. "0409").
    // Defaults to systemLanguageId(); tests replace it.
    void setSystemLanguageSource(std::function<QString()> source);

    const QString& filePath() const { return m_filePath; }
    int currentLanguage() const { return m_currentLanguage; }
    int languageCount() const { return m_count; }
    QString languageCode(int index) const;

    // Reads the two header lines; with `controls`, appends the language names to combo
    // `comboId`. Returns true when both header lines were read.
    bool loadLanguages(IControlAccess* controls = nullptr, int comboId = 1095);
    void matchSystemLanguage();

    // Replaces `text` by the table's text for `id` in the current language; false (and `text`
    // unchanged) when the table has none.
    bool getText(int id, QString& text) const;
    // Appends the table's text for `id`, or `fallback` when there is none.
    bool appendText(int id, QString& text, const QString& fallback) const;

    // Makes `index` current and retitles every control that has a text line.
    void applyLanguage(IControlAccess& controls, int index);

private:
    QString m_filePath;
    int m_currentLanguage = 0;
    int m_count = 0;
    QString m_codes[kMaxLanguages];
    std::function<QString()> m_systemLanguage;
};

// Refills option combo `comboId` from list text `listId` (items separated by byte 0xA4),
// keeping the selected index; a missing or empty list text leaves the combo as it is.
void fillComboFromText(IControlAccess& controls, const TextTable& texts, int comboId, int listId);

// The user's language as the four hex digits of a Windows language identifier, derived from
// the locale (LC_ALL, LC_MESSAGES, LANG) through a table of ISO 639 codes.
QString systemLanguageId();

}  // namespace kelo
