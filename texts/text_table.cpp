#include "texts/text_table.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "controls/control_access.h"
#include "texts/cp1252.h"
#include "texts/data_paths.h"

namespace kelo {

namespace {

constexpr qsizetype kMinChunk = qsizetype{4} * 1024;
constexpr qsizetype kMaxChunk = qsizetype{256} * 1024;

// Reads a file line by line through one buffer that is reused for every line, so scanning
// allocates nothing per line. A line is everything up to the line feed; a carriage return just
// before the line feed is dropped, as a text-mode read does. The buffer grows to hold the
// longest line, which may be of any length.
class LineReader {
public:
    explicit LineReader(QFile& file) : m_file(file) {
        const qint64 size = file.size();
        m_buffer.resize(std::clamp<qint64>(size + 1, kMinChunk, kMaxChunk));
    }

    // The next line, valid until the next call; false at the end of the file.
    bool next(std::string_view& line) {
        qsizetype scanFrom = m_begin;
        for (;;) {
            const char* data = m_buffer.constData();
            if (const void* lf = std::memchr(data + scanFrom, '\n', size_t(m_end - scanFrom))) {
                const qsizetype lfPos = static_cast<const char*>(lf) - data;
                qsizetype length = lfPos - m_begin;
                if (length > 0 && data[lfPos - 1] == '\r')
                    --length;
                line = std::string_view(data + m_begin, size_t(length));
                m_begin = lfPos + 1;
                return true;
            }
            if (m_atEnd) {
                if (m_begin == m_end)
                    return false;
                line = std::string_view(data + m_begin, size_t(m_end - m_begin));
                m_begin = m_end;
                return true;
            }
            fill();
            scanFrom = m_scanFrom;
        }
    }

private:
    // Moves the unfinished line to the front, grows the buffer when the line fills it, and
    // reads the next chunk after it.
    void fill() {
        const qsizetype pending = m_end - m_begin;
        if (m_begin > 0) {
            std::memmove(m_buffer.data(), m_buffer.constData() + m_begin, size_t(pending));
            m_begin = 0;
            m_end = pending;
        }
        if (m_end == m_buffer.size())
            m_buffer.resize(m_buffer.size() * 2);
        m_scanFrom = m_end;  // the pending part holds no line feed
        const qint64 got = m_file.read(m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (got <= 0)
            m_atEnd = true;
        else
            m_end += got;
    }

    QFile& m_file;
    QByteArray m_buffer;
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
    qsizetype m_scanFrom = 0;
    bool m_atEnd = false;
};

// The data lines of the file: comment lines (first character '#') are skipped.
class DataLines {
public:
    explicit DataLines(QFile& file) : m_reader(file) {}

    bool next(std::string_view& line) {
        while (m_reader.next(line)) {
            if (!line.empty() && line.front() == '#')
                continue;
            return true;
        }
        return false;
    }

    // Steps over `count` data lines; false when the file ends first.
    bool skip(int count) {
        std::string_view line;
        for (int i = 0; i < count; ++i)
            if (!next(line))
                return false;
        return true;
    }

private:
    LineReader m_reader;
};

bool openForReading(QFile& file) {
    // Unbuffered: LineReader does its own large reads, a second buffer would only copy.
    return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

// The text of `language` on a text line, as raw bytes before the escape: the key ends at the
// first ';' (1 to 254 characters), field 1 is free, then one field per language, each ending
// in ';'. Nothing when the key is too long, a ';' is missing, or the text is empty or too long.
std::optional<std::string_view> textField(std::string_view line, qint64 language) {
    size_t pos = line.substr(0, TextTable::kMaxKeyLength + 1).find(';');
    if (pos == std::string_view::npos || pos < 1)
        return std::nullopt;
    for (qint64 i = 0; i <= language; ++i) {
        pos = line.find(';', pos + 1);
        if (pos == std::string_view::npos)
            return std::nullopt;
    }
    const size_t start = pos + 1;
    const size_t end = line.find(';', start);
    if (end == std::string_view::npos)
        return std::nullopt;
    const size_t length = end - start;
    if (length == 0 || length > size_t(TextTable::kMaxTextLength))
        return std::nullopt;
    return line.substr(start, length);
}

// Replaces each backslash-n by a line feed, then decodes from Windows-1252.
QString decodeText(std::string_view raw) {
    std::array<char, TextTable::kMaxTextLength> bytes;
    qsizetype n = 0;
    for (size_t i = 0; i < raw.size() && n < qsizetype(bytes.size()); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
            bytes[size_t(n++)] = '\n';
            ++i;
        } else {
            bytes[size_t(n++)] = raw[i];
        }
    }
    return fromCp1252(bytes.data(), n);
}

// The numeric value of a text line's key, read as a C library would read an integer: leading
// white space, an optional sign, the digits up to the first other character; 0 when there are
// no digits or the value does not fit.
int keyValue(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-'))
        negative = line[i++] == '-';
    qint64 value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        value = value * 10 + (line[i] - '0');
        if (value > std::numeric_limits<int>::max())
            return 0;
    }
    return int(negative ? -value : value);
}

// The pieces of a language header or names line: the first field (up to the first ':' or ';')
// is skipped, the rest is split at ';', empty pieces are dropped. Calls `take` for each piece
// until it returns false.
template <typename Take>
void forEachHeaderPiece(std::string_view line, Take take) {
    const size_t first = line.find_first_of(":;");
    if (first == std::string_view::npos)
        return;
    size_t start = first + 1;
    while (start <= line.size()) {
        size_t end = line.find(';', start);
        if (end == std::string_view::npos)
            end = line.size();
        if (end > start && !take(line.substr(start, end - start)))
            return;
        start = end + 1;
    }
}

QString defaultFilePath(const QString& dir) {
    QString path = QDir::toNativeSeparators(dir);
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path + QStringLiteral("texts.txt");
}

std::optional<TextTable>& instanceSlot() {
    static std::optional<TextTable> table;
    return table;
}

}  // namespace

TextTable& TextTable::instance() {
    std::optional<TextTable>& slot = instanceSlot();
    if (!slot) {
        // The current directory's texts.txt, else the installed one (a program started from
        // a terminal in any folder is still in the user's language).
        slot.emplace(QDir::toNativeSeparators(
            findDataFile(QDir::currentPath(), installedDataDir(), QStringLiteral("texts.txt"))));
    }
    return *slot;
}

void TextTable::resetInstanceForTesting(const QString& dir,
                                        std::function<QString()> systemLanguage) {
    std::optional<TextTable>& slot = instanceSlot();
    TextTable fresh = systemLanguage ? TextTable(defaultFilePath(dir), std::move(systemLanguage))
                                     : TextTable(defaultFilePath(dir));
    if (slot)
        *slot = std::move(fresh);
    else
        slot.emplace(std::move(fresh));
}

TextTable::TextTable(QString filePath) : TextTable(std::move(filePath), systemLanguageId) {}

TextTable::TextTable(QString filePath, std::function<QString()> systemLanguage)
    : m_filePath(std::move(filePath)), m_systemLanguage(std::move(systemLanguage)) {
    loadLanguages();
}

void TextTable::setSystemLanguageSource(std::function<QString()> source) {
    m_systemLanguage = source ? std::move(source) : systemLanguageId;
}

QString TextTable::languageCode(int index) const {
    return index >= 0 && index < m_count ? m_codes[static_cast<std::size_t>(index)] : QString();
}

bool TextTable::loadLanguages(IControlAccess* controls, int comboId) {
    // The codes always describe the file as it is now: none when it is missing or too short.
    m_count = 0;
    QFile file(m_filePath);
    if (!openForReading(file))
        return false;
    DataLines lines(file);

    std::string_view line;
    if (!lines.next(line))
        return false;
    std::array<QString, kMaxLanguages> codes;
    std::size_t count = 0;
    forEachHeaderPiece(line, [&](std::string_view piece) {
        const std::string_view code = piece.size() > 2 ? piece.substr(piece.size() - 2) : piece;
        codes[count++] = fromCp1252(code.data(), qsizetype(code.size()));
        return count < codes.size();  // later languages are ignored
    });

    if (!lines.next(line))
        return false;
    m_codes = std::move(codes);
    m_count = static_cast<int>(count);
    if (controls) {
        int names = 0;
        forEachHeaderPiece(line, [&](std::string_view piece) {
            const std::string_view name = piece.substr(0, kMaxNameLength);
            controls->addComboItem(comboId, fromCp1252(name.data(), qsizetype(name.size())));
            return ++names < kMaxLanguages;
        });
    }
    file.close();
    matchSystemLanguage();
    return true;
}

void TextTable::matchSystemLanguage() {
    const QString id = m_systemLanguage ? m_systemLanguage() : systemLanguageId();
    const QString code = id.right(2);
    const auto end = m_codes.begin() + m_count;
    const auto match = std::find(m_codes.begin(), end, code);
    if (match != end)
        m_currentLanguage = static_cast<int>(match - m_codes.begin());
}

QString TextTable::text(int id, QStringView fallback) const {
    QString result = fallback.toString();
    getText(id, result);
    return result;
}

bool TextTable::getText(int id, QString& text) const {
    TextRequest request{id, {}, false};
    getTexts(std::span(&request, 1));
    if (request.found)
        text = std::move(request.text);
    return request.found;
}

void TextTable::getTexts(std::span<TextRequest> requests) const {
    for (TextRequest& request : requests)
        request.found = false;
    QFile file(m_filePath);
    if (requests.empty() || !openForReading(file))
        return;
    DataLines lines(file);
    if (!lines.skip(2))
        return;

    struct Key {
        char digits[16];
        size_t length;
        bool settled;
    };
    std::vector<Key> keys(requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        const auto written =
            std::to_chars(std::begin(keys[i].digits), std::end(keys[i].digits), requests[i].id);
        keys[i].length = size_t(written.ptr - keys[i].digits);
        keys[i].settled = false;
    }

    // Each id is settled by the first line that begins with its digits, text or
    // not; the pass ends once every id is settled.
    size_t open = requests.size();
    std::string_view line;
    while (open > 0 && lines.next(line)) {
        for (size_t i = 0; i < keys.size(); ++i) {
            Key& key = keys[i];
            if (key.settled || !line.starts_with(std::string_view(key.digits, key.length)))
                continue;
            key.settled = true;
            --open;
            if (const std::optional<std::string_view> raw = textField(line, m_currentLanguage)) {
                requests[i].text = decodeText(*raw);
                requests[i].found = true;
            }
        }
    }
}

bool TextTable::appendText(int id, QString& text, const QString& fallback) const {
    QString found;
    const bool ok = getText(id, found);
    text += ok ? found : fallback;
    return ok;
}

bool TextTable::appendText(const txt::TextId& t, QString& text) const {
    return appendText(t.id, text, QString::fromUtf16(t.fallback));
}

void TextTable::applyLanguage(IControlAccess& controls, int index) {
    if (index < 0)
        return;
    QFile file(m_filePath);
    if (!openForReading(file))
        return;
    m_currentLanguage = index;
    DataLines lines(file);
    if (!lines.skip(2))
        return;

    std::string_view line;
    while (lines.next(line)) {
        const std::optional<std::string_view> raw = textField(line, index);
        if (!raw)
            continue;
        const int control = keyValue(line);
        // 0 stands for a key without digits; no control has an id below 1.
        if (control > 0 && controls.hasControl(control))
            controls.setText(control, decodeText(*raw));
    }
}

void fillComboFromText(IControlAccess& controls, const TextTable& texts, int comboId, int listId) {
    const QString list = texts.text(listId, {});
    const int selected = controls.comboIndex(comboId);
    const QStringList items = list.split(QChar(0xA4), Qt::SkipEmptyParts);
    // A list without a single item would leave the user nothing to choose: keep the built-in
    // items then, as when there is no list text at all.
    if (items.isEmpty())
        return;
    controls.clearCombo(comboId);
    for (const QString& item : items)
        controls.addComboItem(comboId, item);
    controls.setComboIndex(comboId, selected);
}

}  // namespace kelo
