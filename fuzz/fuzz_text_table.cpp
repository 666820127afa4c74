// Fuzz target: texts.txt of arbitrary bytes, and of every kind and size.
//
// An input whose first byte is 0x08 or more becomes the whole texts.txt. A first byte below
// 0x08 chooses what texts.txt is, the rest of the input giving its bytes:
//   0x00  a FIFO without a writer          0x01  a link to /dev/zero
//   0x02  a folder                         0x03  the bytes, the file then stretched (sparse,
//         NUL bytes) to the size limit less one, the limit, or one more (second byte)
//   0x04  the bytes with a line of 'x' around the line length limit put in (second byte: its
//         length less the limit, plus 2; third byte: where)
//   0x05..0x07  the bytes as they are
// The table parses its two header lines, looks up every message text, a sample of control ids
// and the list texts, applies languages 0 to 3 and refills the four option combo boxes. Every
// result is compared with a second, deliberately plain reading of the file format written
// here, so that a wrong text counts as much as a crash: anything but a regular file within the
// size limit is no file at all, and a line longer than the line limit is a data line that holds
// nothing (or still a comment).

#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "controls/control_ids.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/fake_controls.h"
#include "texts/cp1252.h"
#include "texts/text_table.h"

namespace {

using kelo::TextTable;
using kelo::test::FakeControls;

// The system language is fixed, so that runs are repeatable: German, code "07".
const QString kSystemLanguage = QStringLiteral("0407");
const QString kSentinel = QStringLiteral("\x01unchanged");

struct ComboList {
    int combo;
    int listId;
};
constexpr ComboList kCombos[] = {{kelo::ctl::TrigRelayMode, 2000},
                                 {kelo::ctl::MainFaultMode, 2001},
                                 {kelo::ctl::AuxInMode, 2002},
                                 {kelo::ctl::AuxOutMode, 2003}};
const QStringList kBuiltInItems = {QStringLiteral("one"), QStringLiteral("two"),
                                   QStringLiteral("three")};
constexpr int kBuiltInIndex = 1;

// The main window's controls: applyLanguage retitles only these.
const std::set<int> kControlIds = [] {
    std::set<int> ids = {kelo::ctl::Exit, kelo::ctl::GetAllProgress};
    for (int id = 1002; id <= 1097; ++id)
        ids.insert(id);
    return ids;
}();

// Ids looked up in the first language: every message text, a sample of the others (the
// controls are covered by applyLanguage), the list texts, and keys that could confuse a reader
// of decimal numbers. Every lookup reads the file: the sample is kept small for speed.
const std::vector<int> kLookupIds = [] {
    std::vector<int> ids;
    for (int id = 100; id <= 210; ++id)
        ids.push_back(id);
    for (int id = 1; id <= 1100; id += 37)
        ids.push_back(id);
    for (int id = 2000; id <= 2003; ++id)
        ids.push_back(id);
    for (int id : {0, -1, -104, INT_MAX, INT_MIN})
        ids.push_back(id);
    return ids;
}();

std::string g_dir;
std::string g_path;

void removeTexts() {
    if (::unlink(g_path.c_str()) != 0)
        ::rmdir(g_path.c_str());  // the folder kind
}

void removeScratch() {
    removeTexts();
    ::rmdir(g_dir.c_str());
}

void writeFile(const std::string& bytes) {
    std::FILE* f = std::fopen(g_path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr, "cannot write %s", g_path.c_str());
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Makes texts.txt as the input says (see the top of the file). Returns the bytes the table may
// read, or nothing when texts.txt is no file to read; `light` when each lookup reads megabytes.
std::optional<std::string> makeTexts(const uint8_t* data, size_t size, bool& light) {
    light = false;
    removeTexts();
    const std::string all(reinterpret_cast<const char*>(data), size);
    if (size == 0 || data[0] >= 0x08) {
        writeFile(all);
        return all;
    }
    std::string rest = all.substr(1);
    switch (data[0]) {
        case 0x00:
            FUZZ_CHECK(::mkfifo(g_path.c_str(), 0600) == 0, "mkfifo");
            return std::nullopt;
        case 0x01:
            FUZZ_CHECK(::symlink("/dev/zero", g_path.c_str()) == 0, "symlink");
            return std::nullopt;
        case 0x02:
            FUZZ_CHECK(::mkdir(g_path.c_str(), 0700) == 0, "mkdir");
            return std::nullopt;
        case 0x03: {
            const qint64 target =
                TextTable::kMaxFileBytes - 1 + (rest.empty() ? 0 : uint8_t(rest[0]) % 3);
            rest = rest.substr(std::min<size_t>(rest.size(), 1));
            writeFile(rest);
            FUZZ_CHECK(::truncate(g_path.c_str(), off_t(target)) == 0, "truncate");
            light = true;
            if (target > TextTable::kMaxFileBytes)
                return std::nullopt;
            rest.resize(size_t(target), '\0');
            return rest;
        }
        case 0x04: {
            const size_t length = size_t(TextTable::kMaxLineLength) - 2 +
                                  (rest.size() > 0 ? uint8_t(rest[0]) % 5 : 0);
            const size_t where = rest.size() > 1 ? uint8_t(rest[1]) : 0;
            rest = rest.substr(std::min<size_t>(rest.size(), 2));
            rest.insert(std::min(where, rest.size()), std::string(length, 'x'));
            writeFile(rest);
            return rest;
        }
        default:
            writeFile(rest);
            return rest;
    }
}

// ---------------------------------------------------------------------------------------------
// The file format, read the plain way.

struct Reference {
    std::vector<std::string_view> dataLines;  // comment lines dropped
};

Reference readReference(std::string_view file) {
    Reference ref;
    size_t start = 0;
    while (start < file.size()) {
        size_t lf = file.find('\n', start);
        std::string_view line;
        if (lf == std::string_view::npos) {
            line = file.substr(start);
            start = file.size();
        } else {
            line = file.substr(start, lf - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            start = lf + 1;
        }
        if (!line.empty() && line.front() == '#')
            continue;
        if (line.size() > size_t(TextTable::kMaxLineLength))
            line = {};
        ref.dataLines.push_back(line);
    }
    return ref;
}

// The non-empty ';' pieces after the first field (which ends at the first ':' or ';').
std::vector<std::string_view> headerPieces(std::string_view line) {
    std::vector<std::string_view> pieces;
    const size_t first = line.find_first_of(":;");
    if (first == std::string_view::npos)
        return pieces;
    std::string_view rest = line.substr(first + 1);
    for (;;) {
        const size_t semi = rest.find(';');
        const std::string_view piece = rest.substr(0, semi);
        if (!piece.empty())
            pieces.push_back(piece);
        if (semi == std::string_view::npos)
            break;
        rest = rest.substr(semi + 1);
    }
    return pieces;
}

QString decode(std::string_view bytes) {
    return kelo::fromCp1252(bytes.data(), qsizetype(bytes.size()));
}

// The text of language `language` on `line`, or nothing.
std::optional<QString> fieldText(std::string_view line, int language) {
    std::vector<size_t> semis;
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == ';')
            semis.push_back(i);
    // Key: 1 to 254 characters before the first ';'.
    if (semis.empty() || semis[0] < 1 || semis[0] > 254)
        return std::nullopt;
    // Field 1 ends at semis[1]; the text of language n lies between semis[n + 1] and
    // semis[n + 2].
    const size_t open = size_t(language) + 1;
    if (open + 1 >= semis.size())
        return std::nullopt;
    const std::string_view raw = line.substr(semis[open] + 1, semis[open + 1] - semis[open] - 1);
    if (raw.empty() || raw.size() > 254)
        return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
            bytes += '\n';
            ++i;
        } else {
            bytes += raw[i];
        }
    }
    return decode(bytes);
}

std::optional<QString> referenceLookup(const Reference& ref, int id, int language) {
    const std::string key = std::to_string(id);
    for (size_t i = 2; i < ref.dataLines.size(); ++i) {
        if (ref.dataLines[i].substr(0, key.size()) == key)
            return fieldText(ref.dataLines[i], language);
    }
    return std::nullopt;
}

// The control a text line's key names: leading white space, a sign, decimal digits.
std::optional<int> referenceControl(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-'))
        negative = line[i++] == '-';
    long long value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        value = value * 10 + (line[i] - '0');
        if (value > 100000)
            return std::nullopt;  // beyond any control id
    }
    // Keys of data controls (edit boxes, combo boxes, the list, progress bars) are ignored.
    if (negative || kControlIds.count(int(value)) == 0 || !kelo::ctl::hasCaption(int(value)))
        return std::nullopt;
    return int(value);
}

// ---------------------------------------------------------------------------------------------

// getText, and with `append` also appendText, against the plain reading.
void checkLookup(const TextTable& table, const Reference& ref, int id, bool append) {
    const int language = table.currentLanguage();
    const std::optional<QString> expected = referenceLookup(ref, id, language);

    QString text = kSentinel;
    const bool found = table.getText(id, text);
    FUZZ_CHECK(found == expected.has_value(), "getText(%d) in language %d: found %d", id, language,
               int(found));
    if (found) {
        FUZZ_CHECK(text == *expected, "getText(%d): \"%s\" instead of \"%s\"", id, qPrintable(text),
                   qPrintable(*expected));
        FUZZ_CHECK(!text.isEmpty() && text.size() <= TextTable::kMaxTextLength &&
                       !text.contains(QLatin1Char(';')),
                   "getText(%d) gave an impossible text", id);
    } else {
        FUZZ_CHECK(text == kSentinel, "getText(%d) changed the text without finding one", id);
    }

    if (!append)
        return;
    QString appended = QStringLiteral("pre:");
    const bool appendFound = table.appendText(id, appended, QStringLiteral("fallback"));
    FUZZ_CHECK(appendFound == found, "appendText(%d) disagrees with getText", id);
    FUZZ_CHECK(appended == QStringLiteral("pre:") + (found ? text : QStringLiteral("fallback")),
               "appendText(%d) gave \"%s\"", id, qPrintable(appended));
}

// getTexts, the lookup of many ids in one pass, against the plain reading; the same id may be
// asked for more than once.
void checkBatch(const TextTable& table, const Reference& ref, const std::vector<int>& ids) {
    const int language = table.currentLanguage();
    std::vector<TextTable::TextRequest> requests(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        requests[i].id = ids[i];
        requests[i].text = kSentinel;
        requests[i].found = (i % 2) == 0;  // whatever the caller left there
    }
    table.getTexts(requests);
    for (const TextTable::TextRequest& r : requests) {
        const std::optional<QString> expected = referenceLookup(ref, r.id, language);
        FUZZ_CHECK(r.found == expected.has_value(), "getTexts(%d) in language %d: found %d", r.id,
                   language, int(r.found));
        FUZZ_CHECK(r.text == expected.value_or(kSentinel), "getTexts(%d): \"%s\"", r.id,
                   qPrintable(r.text));
    }
}

void checkHeader(const TextTable& table, const Reference& ref, const FakeControls& controls,
                 bool loaded) {
    FUZZ_CHECK(loaded == (ref.dataLines.size() >= 2), "loadLanguages gave %d for %zu data lines",
               int(loaded), ref.dataLines.size());
    std::vector<QString> codes;
    if (loaded) {
        for (std::string_view piece : headerPieces(ref.dataLines[0])) {
            if (codes.size() == size_t(TextTable::kMaxLanguages))
                break;
            codes.push_back(decode(piece.size() > 2 ? piece.substr(piece.size() - 2) : piece));
        }
    }
    FUZZ_CHECK(table.languageCount() == int(codes.size()), "%d languages instead of %zu",
               table.languageCount(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i)
        FUZZ_CHECK(table.languageCode(int(i)) == codes[i], "language code %zu", i);
    FUZZ_CHECK(table.languageCode(int(codes.size())).isEmpty() && table.languageCode(-1).isEmpty(),
               "a language code beyond the count");

    // The first language whose code is the system's becomes current; else language 0 stays.
    int expectedCurrent = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == kSystemLanguage.right(2)) {
            expectedCurrent = int(i);
            break;
        }
    }
    FUZZ_CHECK(table.currentLanguage() == expectedCurrent, "current language %d instead of %d",
               table.currentLanguage(), expectedCurrent);

    QStringList names;
    if (loaded) {
        for (std::string_view piece : headerPieces(ref.dataLines[1])) {
            if (names.size() == TextTable::kMaxLanguages)
                break;
            names.append(decode(piece.substr(0, TextTable::kMaxNameLength)));
        }
    }
    FUZZ_CHECK(controls.comboItems(kelo::ctl::Language) == names,
               "language combo holds %d names instead of %d",
               int(controls.comboItems(kelo::ctl::Language).size()), int(names.size()));
}

void checkApplyLanguage(TextTable& table, const Reference& ref, FakeControls& controls, int index,
                        bool noFile) {
    for (int id : kControlIds)
        controls.setText(id, kSentinel);
    const int before = table.currentLanguage();
    table.applyLanguage(controls, index);
    // Without a file applyLanguage changes nothing, not even the language.
    const int expected = noFile ? before : index;
    FUZZ_CHECK(table.currentLanguage() == expected, "applyLanguage(%d) left language %d", index,
               table.currentLanguage());

    // The last line for a control wins; a control without one keeps its caption.
    std::map<int, QString> captions;
    for (size_t i = 2; i < ref.dataLines.size(); ++i) {
        const std::optional<QString> text = fieldText(ref.dataLines[i], index);
        const std::optional<int> control = referenceControl(ref.dataLines[i]);
        if (text && control)
            captions[*control] = *text;
    }
    for (int id : kControlIds) {
        const auto it = captions.find(id);
        const QString expected = it == captions.end() ? kSentinel : it->second;
        FUZZ_CHECK(controls.text(id) == expected, "caption of %d after applyLanguage(%d)", id,
                   index);
    }

    for (const ComboList& c : kCombos) {
        controls.setComboItems(c.combo, kBuiltInItems, kBuiltInIndex);
        kelo::fillComboFromText(controls, table, c.combo, c.listId);
        QStringList items;
        if (const std::optional<QString> list = referenceLookup(ref, c.listId, index))
            items = list->split(QChar(0xA4), Qt::SkipEmptyParts);
        if (items.isEmpty()) {
            FUZZ_CHECK(controls.comboItems(c.combo) == kBuiltInItems &&
                           controls.comboIndex(c.combo) == kBuiltInIndex,
                       "combo %d changed without a list text", c.combo);
        } else {
            FUZZ_CHECK(controls.comboItems(c.combo) == items, "combo %d items", c.combo);
            const int selected = kBuiltInIndex < items.size() ? kBuiltInIndex : -1;
            FUZZ_CHECK(controls.comboIndex(c.combo) == selected, "combo %d index %d", c.combo,
                       controls.comboIndex(c.combo));
        }
    }
}

// Up to `limit` distinct keys that begin the text lines, so that lookups reach lines the
// fuzzer made up and not only the ids in use.
std::vector<int> keysInFile(const Reference& ref, size_t limit) {
    std::vector<int> keys;
    for (size_t i = 2; i < ref.dataLines.size() && keys.size() < limit; ++i) {
        const std::string_view line = ref.dataLines[i];
        size_t n = 0;
        long long value = 0;
        while (n < line.size() && n < 9 && line[n] >= '0' && line[n] <= '9')
            value = value * 10 + (line[n++] - '0');
        if (n > 0)
            keys.push_back(int(value));
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // One scratch file per process, rewritten for each input.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelo-fuzz-texts-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_dir = pattern;
    g_path = g_dir + "/texts.txt";
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool light = false;
    const std::optional<std::string> bytes = makeTexts(data, size, light);
    const bool noFile = !bytes.has_value();
    const Reference ref = readReference(bytes ? std::string_view(*bytes) : std::string_view());

    // Any kind of file: constructing the table and every call below return (a FIFO or device
    // opened for reading would hang or never end).
    TextTable table(QString::fromStdString(g_path), [] { return kSystemLanguage; });
    FakeControls controls;
    controls.restrict(kControlIds);
    const bool loaded = table.loadLanguages(&controls, kelo::ctl::Language);
    checkHeader(table, ref, controls, loaded);
    if (light) {
        // Every lookup reads 16 MiB here: a few are enough.
        for (int id : {104, 201, 1026, 2000})
            checkLookup(table, ref, id, true);
        checkApplyLanguage(table, ref, controls, 1, noFile);
        return 0;
    }

    // appendText is getText with a fallback: every fourth id is enough to compare the two.
    for (size_t i = 0; i < kLookupIds.size(); ++i)
        checkLookup(table, ref, kLookupIds[i], i % 4 == 0);
    const std::vector<int> keys = keysInFile(ref, 16);
    for (int id : keys)
        checkLookup(table, ref, id, true);
    std::vector<int> batch = kLookupIds;
    batch.insert(batch.end(), keys.begin(), keys.end());
    batch.insert(batch.end(), keys.begin(), keys.begin() + std::min<ptrdiff_t>(4, keys.size()));
    checkBatch(table, ref, batch);

    FUZZ_CHECK(table.languageCount() >= 0 && table.languageCount() <= TextTable::kMaxLanguages,
               "%d languages", table.languageCount());
    for (int index = 0; index <= 3; ++index) {
        checkApplyLanguage(table, ref, controls, index, noFile);
        for (int id : keys)
            checkLookup(table, ref, id, false);
        checkBatch(table, ref, keys);
    }

    // A negative index changes nothing.
    const int current = table.currentLanguage();
    table.applyLanguage(controls, -1);
    FUZZ_CHECK(table.currentLanguage() == current, "applyLanguage(-1) changed the language");
    return 0;
}
