// Fuzz target: event records and the event log file.
//
// The input is a list of items: event records (12-byte reply frames) and arbitrary list lines.
// Each record is decoded, in UTC or in a zone with daylight saving time, with the built-in
// texts or with a translated text table, and its date and time are compared with a calendar
// computed here. The decoded lines and the arbitrary ones then make an event list that is
// written in the event log format, whose line breaks and joins are checked.
//
// Input: a flags byte (bit 0: the zone with daylight saving time, bit 1: the translated
// table), then items, each a tag byte and its bytes:
//   tag mod 4 = 0, 1, 2: an event record, the next 12 bytes
//   tag mod 4 = 3:       a list line: a length byte, then that many bytes, read as Latin-1
//                        (tag bit 2 clear) or as UTF-8 (tag bit 2 set)

#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_check.h"
#include "protocol/event_decoder.h"
#include "protocol/event_list.h"
#include "texts/text_table.h"

namespace {

using kelo::Frame;
using kelo::TextTable;

// Central European time with its daylight saving rule, written out so that no zone data is
// needed: summer time from the last Sunday of March, 01:00 UTC, to the last Sunday of
// October, 01:00 UTC.
constexpr char kZoneWithDst[] = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr char kUtc[] = "UTC0";

constexpr int kListedCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17};

// A translation of the event texts, with letters outside ASCII (Windows-1252 bytes).
constexpr char kTranslatedTexts[] =
    "Sprachen:Deutsch 07;English 09\n"
    "Namen:Deutsch;English\n"
    "112;;Geh\xe4use zu,;Case closed,;\n"
    "119;;Ereignis = ;Event = ;\n"
    "126;;Eing\xe4nge ge\xe4ndert am ;Input Change at           ;\n"
    "160;;Zustand ge\xe4ndert am ;Status Change at           ;\n"
    "170;;Scharf geschaltet am \x80 ;System Set at             ;\n"
    "190;;***Eing\xe4nge = ;***Inputs = ;\n"
    "191;;***Zustand = ;***Status = ;\n";

std::string g_dir;
std::string g_textsPath;

void removeScratch() {
    ::unlink(g_textsPath.c_str());
    ::rmdir(g_dir.c_str());
}

// ---------------------------------------------------------------------------------------------
// The calendar, computed without the C library.

struct Civil {
    int64_t year;
    int month, day, hour, minute, second;
};

// Days since 1970-01-01 to the proleptic Gregorian date (H. Hinnant's algorithm).
Civil civilFromSeconds(int64_t t) {
    int64_t days = t / 86400;
    int64_t rest = t % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day, int(rest / 3600), int(rest % 3600 / 60), int(rest % 60)};
}

int64_t daysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// 01:00 UTC on the last Sunday of `month`.
int64_t lastSundayOneUtc(int64_t year, int month) {
    const int64_t firstOfNext =
        month == 12 ? daysFromCivil(year + 1, 1, 1) : daysFromCivil(year, month + 1, 1);
    int64_t last = firstOfNext - 1;
    // 1970-01-01 was a Thursday: weekday 0 = Sunday is (days + 4) mod 7.
    while (((last + 4) % 7 + 7) % 7 != 0)
        --last;
    return last * 86400 + 3600;
}

QString twoDigits(int64_t v) {
    return QStringLiteral("%1").arg(qlonglong(v), 2, 10, QLatin1Char('0'));
}

// "MM/DD/YY HH:MM:SS" of `t` in the zone under test.
QString expectedDateTime(int64_t t, bool withDst) {
    int64_t local = t;
    if (withDst) {
        const int64_t year = civilFromSeconds(t).year;
        const bool summer = t >= lastSundayOneUtc(year, 3) && t < lastSundayOneUtc(year, 10);
        local += summer ? 7200 : 3600;
    }
    const Civil c = civilFromSeconds(local);
    return twoDigits(c.month) + "/" + twoDigits(c.day) + "/" + twoDigits(c.year % 100) + " " +
           twoDigits(c.hour) + ":" + twoDigits(c.minute) + ":" + twoDigits(c.second);
}

bool isListed(int code) {
    for (int listed : kListedCodes)
        if (listed == code)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------

void checkRecord(const Frame& frame, const TextTable& texts, bool translated, bool withDst,
                 QStringList& list) {
    const kelo::DecodedEvent event = kelo::DecodeEventRecord(frame, texts);
    const int code = frame[7];
    const int64_t when = kelo::timeFromFrame(frame);

    FUZZ_CHECK(!event.eventLine.isEmpty(), "empty event line for code %d", code);
    FUZZ_CHECK(event.unlisted == !isListed(code), "code %d taken as %s", code,
               event.unlisted ? "unlisted" : "listed");
    const bool hasDetail = code == 8 || code == 9;
    FUZZ_CHECK(event.detailLine.isEmpty() == !hasDetail, "detail line \"%s\" for code %d",
               qPrintable(event.detailLine), code);

    const QString prefix = translated ? QStringLiteral("Ereignis = ") : QStringLiteral("Event = ");
    FUZZ_CHECK(event.eventLine.startsWith(prefix), "event line \"%s\"",
               qPrintable(event.eventLine));
    if (event.unlisted)
        FUZZ_CHECK(event.eventLine.startsWith(prefix + " ??? "), "unlisted label in \"%s\"",
                   qPrintable(event.eventLine));

    // The date and time end the line; a time before 1970 shows as nothing.
    const QString dateTime = when < 0 ? QStringLiteral(" ") : expectedDateTime(when, withDst);
    FUZZ_CHECK(event.eventLine.endsWith(dateTime), "\"%s\" does not end in \"%s\" (t = %lld)",
               qPrintable(event.eventLine), qPrintable(dateTime), static_cast<long long>(when));
    FUZZ_CHECK(kelo::FormatEventTime(when, kelo::TimePart::Date) + " " +
                       kelo::FormatEventTime(when, kelo::TimePart::Time) ==
                   (when < 0 ? QStringLiteral(" ") : dateTime),
               "FormatEventTime disagrees with the event line");

    if (hasDetail) {
        const QString detailPrefix = code == 8 ? (translated ? QStringLiteral("***Eing\u00e4nge = ")
                                                             : QStringLiteral("***Inputs = "))
                                               : (translated ? QStringLiteral("***Zustand = ")
                                                             : QStringLiteral("***Status = "));
        FUZZ_CHECK(event.detailLine.startsWith(detailPrefix), "detail line \"%s\"",
                   qPrintable(event.detailLine));
    }

    list.append(event.eventLine);
    if (!event.detailLine.isEmpty())
        list.append(event.detailLine);
}

void checkLog(const QStringList& lines) {
    const QByteArray log = kelo::formatEventLog(lines);
    FUZZ_CHECK(log.isEmpty() == lines.isEmpty(), "%lld bytes for %lld lines",
               static_cast<long long>(log.size()), static_cast<long long>(lines.size()));
    if (log.isEmpty())
        return;
    FUZZ_CHECK(log.endsWith("\r\n"), "the log does not end in CR LF");
    for (qsizetype i = 0; i < log.size(); ++i)
        FUZZ_CHECK(log[i] != '\n' || (i > 0 && log[i - 1] == '\r'),
                   "a line feed without a carriage return at byte %lld", static_cast<long long>(i));

    // One byte per character of each line (a surrogate pair is one character) and a CR before
    // each of its bare line feeds, then 10 blanks before a detail line or CR LF.
    qsizetype expected = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const bool joined = i + 1 < lines.size() && lines[i + 1].size() >= 2 &&
                            lines[i + 1].at(1) == QLatin1Char('*');
        expected += line.size() + (joined ? 10 : 2);
        for (qsizetype c = 0; c < line.size(); ++c) {
            if (line[c] == QLatin1Char('\n') && (c == 0 || line[c - 1] != QLatin1Char('\r')))
                ++expected;
            if (line[c].isHighSurrogate() && c + 1 < line.size() && line[c + 1].isLowSurrogate())
                --expected;
        }
    }
    FUZZ_CHECK(log.size() == expected, "%lld bytes instead of %lld",
               static_cast<long long>(log.size()), static_cast<long long>(expected));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelo-fuzz-events-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_dir = pattern;
    g_textsPath = g_dir + "/texts.txt";
    std::FILE* f = std::fopen(g_textsPath.c_str(), "wb");
    if (f == nullptr) {
        std::perror("texts.txt");
        std::abort();
    }
    std::fwrite(kTranslatedTexts, 1, sizeof kTranslatedTexts - 1, f);
    std::fclose(f);
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // Both tables live for the whole run: building one reads its file.
    static const TextTable builtIn(QStringLiteral("/nonexistent/kelo-fuzz/texts.txt"),
                                   [] { return QStringLiteral("0407"); });
    static const TextTable translated(QString::fromStdString(g_textsPath),
                                      [] { return QStringLiteral("0407"); });

    const uint8_t flags = data[0];
    const bool withDst = (flags & 1) != 0;
    const bool useTranslation = (flags & 2) != 0;
    ::setenv("TZ", withDst ? kZoneWithDst : kUtc, 1);
    const TextTable& texts = useTranslation ? translated : builtIn;

    QStringList lines;
    size_t pos = 1;
    while (pos < size) {
        const uint8_t tag = data[pos++];
        if (tag % 4 != 3) {
            Frame frame{};
            for (size_t i = 0; i < frame.size() && pos < size; ++i)
                frame[i] = data[pos++];
            checkRecord(frame, texts, useTranslation, withDst, lines);
        } else {
            size_t length = 0;
            if (pos < size) {
                length = data[pos++];
                length = std::min(length, size - pos);
            }
            const char* bytes = reinterpret_cast<const char*>(data + pos);
            pos += length;
            lines.append((tag & 4) != 0 ? QString::fromUtf8(bytes, qsizetype(length))
                                        : QString::fromLatin1(bytes, qsizetype(length)));
        }
    }
    checkLog(lines);
    return 0;
}
