#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <span>

#include "texts/text_ids.h"

namespace kelo {

class IControlAccess;

// The interface texts, looked up by id in texts.txt (Windows-1252, one column per language).
// Nothing is cached: every lookup opens, scans and closes the file, so a file edited while the
// program runs is seen at the next lookup.
//
// The limits of the file format are handled without failing: languages after the 50th are
// ignored (neither their codes nor their names are taken), a text longer than 254 characters
// (counted before the \n escape) is not found, a line whose key runs past 254 characters has no
// text, and a language name longer than 254 characters is cut to 254. Paths may be of any
// length.
//
// The file travels between installers, so it is read only when it is a regular file of at most
// kMaxFileBytes: anything else (a FIFO, a device, a link to one, a larger file) counts as no
// file at all, every text its fallback, and is never opened in a way that could block. A line
// longer than kMaxLineLength is stepped over as a data line that holds nothing: no key matches
// it, and as a header line it names no language.
class TextTable {
public:
    static constexpr int kMaxLanguages = 50;
    static constexpr int kMaxTextLength = 254;  // longer texts are treated as not found
    static constexpr int kMaxKeyLength = 254;
    static constexpr int kMaxNameLength = 254;  // longer language names are cut
    // Far more than any translation needs (2,000 lines of 100-character texts in 50 languages
    // take about 10 MiB), and small enough that a lookup never stalls the window.
    static constexpr qint64 kMaxFileBytes = qint64{16} * 1024 * 1024;
    static constexpr qsizetype kMaxLineLength = qsizetype{64} * 1024;

    // The process-wide table, created on first use with the current directory's texts.txt, or
    // the installed one when the current directory has none (see data_paths.h).
    static TextTable& instance();

    // For tests only: makes instance() a fresh table on `dir`/texts.txt, as if the program had
    // started in `dir`. The object keeps its address, so references taken earlier stay valid.
    // `systemLanguage`, when given, replaces the user's language (see setSystemLanguageSource).
    static void resetInstanceForTesting(const QString& dir,
                                        std::function<QString()> systemLanguage = {});

    // A table on an explicit file path (tests, tools). Runs loadLanguages() without a combo.
    explicit TextTable(QString filePath);
    // The same with a given source of the user's language (see setSystemLanguageSource).
    TextTable(QString filePath, std::function<QString()> systemLanguage);

    // Source of the user's language identifier as four hex digits (e.g. "0409").
    // Defaults to systemLanguageId(); tests replace it. An empty source restores the default.
    void setSystemLanguageSource(std::function<QString()> source);

    const QString& filePath() const { return m_filePath; }
    int currentLanguage() const { return m_currentLanguage; }
    int languageCount() const { return m_count; }
    QString languageCode(int index) const;

    // Reads the two header lines; with `controls`, appends the language names to combo
    // `comboId`. Returns true when both header lines were read.
    bool loadLanguages(IControlAccess* controls = nullptr, int comboId = 1095);
    void matchSystemLanguage();

    // The table's text for `id` in the current language, else `fallback`: the one way to look
    // up a text (ids and their fallbacks are named in text_ids.h).
    QString text(int id, QStringView fallback) const;
    QString text(const txt::TextId& t) const { return text(t.id, t.fallback); }

    // Replaces `text` by the table's text for `id` in the current language; false (and `text`
    // unchanged) when the table has none. The one-id case of getTexts.
    bool getText(int id, QString& text) const;
    // Appends the table's text for `id`, or `fallback` when there is none.
    bool appendText(int id, QString& text, const QString& fallback) const;
    bool appendText(const txt::TextId& t, QString& text) const;

    // One text wanted from getTexts: `text` holds the caller's fallback.
    struct TextRequest {
        int id = 0;
        QString text;
        bool found = false;
    };
    // getText for several ids in one pass over the file, for callers that build a line from
    // many texts: each request ends as getText(id, text) would leave it, with `found` its result.
    void getTexts(std::span<TextRequest> requests) const;

    // Makes `index` current and retitles every control that has a caption and a text line;
    // lines keyed by a control that holds data (an edit box, a combo box, the list, a progress
    // bar) are ignored, so that texts.txt never changes what Write sends. A negative index, or
    // a file that cannot be opened, changes nothing.
    void applyLanguage(IControlAccess& controls, int index);

private:
    QString m_filePath;
    int m_currentLanguage = 0;
    int m_count = 0;
    std::array<QString, kMaxLanguages> m_codes;
    std::function<QString()> m_systemLanguage;
};

// Refills option combo `comboId` from list text `listId` (items separated by byte 0xA4),
// keeping the selected index; a missing list text, or one without a single non-empty item,
// leaves the combo as it is.
void fillComboFromText(IControlAccess& controls, const TextTable& texts, int comboId, int listId);

// The user's language as the four hex digits of a Windows language identifier, derived from
// the locale (LC_ALL, LC_MESSAGES, LANG) through a table of ISO 639 codes.
QString systemLanguageId();

// The Windows language identifier for a POSIX locale name such as "de_AT.UTF-8" or "fr":
// four upper-case hex digits, "0409" for "C", "POSIX" and "", "0000" for a language that has
// no identifier in our table.
QString languageIdForLocale(const QString& localeName);

// The ISO 639 code of a texts.txt language code, the low byte of a Windows language
// identifier in hex ("07" -> "de"; the last two characters of "0407" count too); empty for a
// code that names no language of our table.
QString isoLanguageForCode(const QString& code);

}  // namespace kelo
