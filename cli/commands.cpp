/*
 * Runs the command-line program's commands against one machine or, for backup, several at once.
 * runCommand dispatches: backup and write build their own MachineLink, while every other command
 * shares one link opened on the first port. Each command runs protocol command lists through the
 * link, then formats what the session holds as JSON, CSV, log or report text. Results go to stdout
 * or a file through deliver, and messages go to stderr through say. Link failures return
 * Exit::Link, bad input or output failures Exit::Usage, and a write that reads back differently
 * Exit::Mismatch.
 */
#include "cli/commands.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "cli/machine_link.h"
#include "cli/settings_json.h"
#include "files/safe_file_writer.h"
#include "link/port_naming.h"
#include "link/profile.h"
#include "protocol/commands.h"
#include "protocol/event_list.h"
#include "reports/settings_report.h"
#include "texts/text_table.h"

namespace kelo::cli {

namespace {

using Clock = std::chrono::steady_clock;

int code(Exit e) {
    return int(e);
}

void say(const QString& text) {
    static QMutex mutex;  // lines of parallel machines never interleave
    QMutexLocker lock(&mutex);
    // The newline is appended before conversion so each message goes out in one fputs while the
    // lock is held; the flush shows it at once, before any later progress redraw.
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// Seconds since the epoch as an ISO 8601 UTC stamp; for example, 0 gives 1970-01-01T00:00:00Z.
QString isoUtc(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

int64_t pcNow() {
    return QDateTime::currentSecsSinceEpoch();
}

// Writes the result to --out (through the program's one safe writer) or to stdout.
bool deliver(const QString& out, const QByteArray& bytes, TextTable& texts) {
    // An empty path or "-" means stdout, and a failed flush is reported as false just like a
    // failed file write.
    if (out.isEmpty() || out == QLatin1String("-")) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        return std::fflush(stdout) == 0;
    }
    const FileWriteResult result = writeFileSafely(out, bytes, &texts);
    // Callers turn a false result into Exit::Usage, because the machine exchange itself had
    // succeeded.
    if (!result.ok())
        say(QStringLiteral("%1: %2").arg(out, result.reason));
    return result.ok();
}

// The eight status lights by their captions.
QJsonObject statusFlags(const IControlAccess& controls) {
    const std::pair<int, const char*> lights[] = {
        {ctl::BattOk, "BattOk"},   {ctl::MainsOk, "MainsOk"}, {ctl::Ready, "Ready"},
        {ctl::Heat, "Heat"},       {ctl::HtError, "HtError"}, {ctl::LowOk, "LowOk"},
        {ctl::FluidOk, "FluidOk"}, {ctl::SysOk, "SysOk"},
    };
    QJsonObject out;
    // Each key is the light's caption, and its value is whether that control is checked in the
    // model.
    for (const auto& [id, caption] : lights)
        out[QString::fromLatin1(caption)] = controls.isChecked(id);
    return out;
}

// Converts the settings record as last read, together with its held name, into the JSON object
// that read, write and backup print.
QJsonObject settingsOf(MachineLink& link) {
    MachineSettingsRecord& s = link.session().settings();
    return settingsToJson(link.model(), s.values, s.heldName);
}

// Quotes a field only when it holds a comma, a quote or a newline, and doubles inner quotes; for
// example, a"b becomes "a""b" wrapped in quotes.
QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Drops trailing spaces only and keeps leading ones, so an all-space text becomes empty.
QString trimmedRight(QString text) {
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// One event record in printed form, shared by the CSV and JSON writers so that both carry the same
// seven columns.
struct EventRow {
    int address;
    QString timeUtc;
    QString timeLocal;
    int code;
    QString event;
    int detailByte;
    QString detail;
};

QList<EventRow> eventRows(const QList<EventList::Record>& records) {
    QList<EventRow> rows;
    for (const EventList::Record& r : records) {
        // The time is formatted twice: once in UTC, and once as local time converted to an
        // explicit offset, so the ISO text carries a zone such as +01:00.
        const QDateTime t = QDateTime::fromSecsSinceEpoch(r.time, Qt::UTC);
        rows.append(
            {r.address, t.toString(Qt::ISODate),
             t.toLocalTime().toOffsetFromUtc(t.toLocalTime().offsetFromUtc()).toString(Qt::ISODate),
             r.code, trimmedRight(r.label).trimmed(), r.detail, r.detailLine});
    }
    return rows;
}

QByteArray eventsCsv(const QList<EventList::Record>& records) {
    // ".arg(r.timeUtc, r.timeLocal)" fills %2 and %3 in a single call; only the event and detail
    // texts pass through csvField.
    QString out = QStringLiteral("address,time_utc,time_local,code,event,detail_byte,detail\n");
    for (const EventRow& r : eventRows(records))
        out += QStringLiteral("%1,%2,%3,%4,%5,%6,%7\n")
                   .arg(r.address)
                   .arg(r.timeUtc, r.timeLocal)
                   .arg(r.code)
                   .arg(csvField(r.event))
                   .arg(r.detailByte)
                   .arg(csvField(r.detail));
    return out.toUtf8();
}

QByteArray eventsJson(const QList<EventList::Record>& records) {
    QJsonArray array;
    for (const EventRow& r : eventRows(records))
        array.append(QJsonObject{{QStringLiteral("address"), r.address},
                                 {QStringLiteral("time_utc"), r.timeUtc},
                                 {QStringLiteral("time_local"), r.timeLocal},
                                 {QStringLiteral("code"), r.code},
                                 {QStringLiteral("event"), r.event},
                                 {QStringLiteral("detail_byte"), r.detailByte},
                                 {QStringLiteral("detail"), r.detail}});
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

// Progress redraws use carriage returns, so they are drawn only when stderr is a console and never
// written into redirected output.
bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// A progress line on stderr, redrawn in place; only on a terminal and without -q.
class Progress {
public:
    // When m_on is false, show returns at once and done finds nothing drawn, so a Progress that is
    // off costs nothing.
    explicit Progress(bool wanted) : m_on(wanted && stderrIsTerminal()) {}
    ~Progress() { done(); }
    bool on() const { return m_on; }
    void show(int have, int expected) {
        if (!m_on)
            return;
        const auto now = Clock::now();
        // Redraws at most every 250 ms, so frequent ticks stay cheap.
        if (now - m_lastDrawn < std::chrono::milliseconds(250))
            return;
        m_lastDrawn = now;
        QString line = QStringLiteral("%1 of about %2 records").arg(have).arg(expected);
        // The time left is extrapolated from the average time per record so far: 100 records in 50
        // s with 400 expected gives 0.5 s × 300 = 150 s, shown as 2:30. The guard avoids dividing
        // by zero and showing a negative time.
        if (have > 0 && expected > have) {
            const double perRecord =
                std::chrono::duration<double>(now - m_start).count() / double(have);
            const int left = int(std::lround(perRecord * double(expected - have)));
            line += QStringLiteral(", %1:%2 left")
                        .arg(left / 60)
                        .arg(left % 60, 2, 10, QLatin1Char('0'));
        }
        // The leading carriage return and the padding to 60 columns overwrite the previous line in
        // place.
        std::fprintf(stderr, "\r%-60s", line.toLocal8Bit().constData());
        std::fflush(stderr);
        m_drawn = true;
    }
    // Blanks the line and returns the cursor so the next stderr message starts clean; the
    // destructor also calls it, and a second call does nothing.
    void done() {
        if (m_drawn)
            std::fprintf(stderr, "\r%-60s\r", "");
        m_drawn = false;
    }

private:
    bool m_on;
    bool m_drawn = false;
    Clock::time_point m_start = Clock::now();
    Clock::time_point m_lastDrawn{};
};

// Estimates the record count as the machine's event pointer divided by kEventRecordBytes; while
// the pointer is zero or negative it assumes a full log of kEventLogRecords.
int expectedRecords(MachineLink& link) {
    const int pointer = link.session().engine().eventPointer();
    return pointer > 0 ? pointer / kEventRecordBytes : kEventLogRecords;
}

// deviceForPort turns the port text into a device name; the trace path, the fast flag and the
// guard time are passed through unchanged.
LinkOptions linkOptions(const Invocation& inv, const QString& port, const QString& trace) {
    LinkOptions o;
    o.device = deviceForPort(port);
    o.tracePath = trace;
    o.fast = inv.fast;
    o.guardMs = inv.guardMs;
    return o;
}

QString defaultPort() {
    const int number = Profile().readInt(QString::fromLatin1(kProfileSection),
                                         QString::fromLatin1(kCommPortKey), 0);
    // Uses the profile's port number only when it lies within kFirstPort to kLastPort, otherwise
    // 2, and returns it as text like a --port value.
    return QString::number(number >= kFirstPort && number <= kLastPort ? number : 2);
}

// --- The single-machine commands -----------------------------------------------------------

int linkFailure(MachineLink& link) {
    say(link.error());
    return code(Exit::Link);
}

// The clock offset is PC time minus machine time: a PC at 1000 s and a machine at 990 s give 10,
// so a positive offset means the machine is behind.
int info(const Invocation& inv, MachineLink& link, TextTable& texts) {
    if (!link.run({CMD_GET_VERSION, CMD_GET_STATUS, CMD_GET_NAME_1, CMD_GET_NAME_2, CMD_GET_SERVICE,
                   CMD_GET_CLOCK}))
        return linkFailure(link);
    // Reading the event pointer after taking this sample keeps that extra exchange out of the
    // offset.
    const int64_t pc = pcNow();  // right after the clock reply
    if (!link.readEventPointer())
        return linkFailure(link);
    MachineSession& s = link.session();
    const int64_t machine = s.clock().machineClock;
    QJsonObject out{
        {QStringLiteral("version"), s.engine().versionText()},
        {QStringLiteral("name"), trimmedRight(s.settings().heldName)},
        {QStringLiteral("status"), statusFlags(link.model())},
        {QStringLiteral("clock_utc"), isoUtc(machine)},
        {QStringLiteral("pc_utc"), isoUtc(pc)},
        {QStringLiteral("clock_offset_s"), qint64(pc - machine)},
        {QStringLiteral("service_due"),
         QDateTime::fromSecsSinceEpoch(s.clock().nextServiceTime(), Qt::UTC)
             .date()
             .toString(Qt::ISODate)},
        {QStringLiteral("event_pointer"), s.engine().eventPointer()},
        {QStringLiteral("port"), link.device()},
    };
    return deliver(inv.out, toJsonText(out), texts) ? 0 : code(Exit::Usage);
}

// read, write, report and backup all use this same full record read.
bool readRecord(MachineLink& link) {
    // Name half 1 before half 2, which completes the name.
    return link.run({CMD_GET_SETTINGS, CMD_GET_NAME_1, CMD_GET_NAME_2, CMD_GET_TIMERS});
}

int read(const Invocation& inv, MachineLink& link, TextTable& texts) {
    if (!readRecord(link))
        return linkFailure(link);
    return deliver(inv.out, toJsonText(settingsOf(link)), texts) ? 0 : code(Exit::Usage);
}

// "-" reads all of stdin, and any other text is a file path; on an open failure the reason is
// printed and bytes is left untouched.
bool readInput(const QString& path, QByteArray& bytes) {
    QFile file;
    const bool opened = path == QLatin1String("-")
                            ? file.open(stdin, QIODevice::ReadOnly)
                            : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        say(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    bytes = file.readAll();
    return true;
}

int write(const Invocation& inv, TextTable& texts) {
    // Everything about the input is checked before the port is opened: a refused value sends
    // nothing at all.
    QByteArray text;
    if (!readInput(inv.input, text))
        return code(Exit::Usage);
    QJsonObject fields;
    QString error;
    if (!parseSettingsInput(text, fields, error)) {
        say(QStringLiteral("%1: %2").arg(inv.input, error));
        return code(Exit::Usage);
    }
    // Range checks on the input's own fields come first, and every error is printed before the
    // command gives up.
    if (const QStringList errors = checkSettings(fields); !errors.isEmpty()) {
        for (const QString& e : errors)
            say(QStringLiteral("%1: %2").arg(inv.input, e));
        return code(Exit::Usage);
    }

    // The port opens only after the input has passed; the first --port is used, or the profile's
    // port when none is given.
    MachineLink link(linkOptions(inv, inv.ports.value(0, defaultPort()), inv.tracePath), texts);
    if (!link.open() || !readRecord(link))
        return linkFailure(link);
    // Fields absent from the file keep the values just read from the machine.
    const QJsonObject merged = mergeSettings(settingsOf(link), fields);
    // A value the machine holds and the file leaves alone must fit the ranges too.
    if (const QStringList errors = checkSettings(merged); !errors.isEmpty()) {
        for (const QString& e : errors)
            say(QStringLiteral("the machine's record: %1 (give the field in the file)").arg(e));
        return code(Exit::Usage);
    }
    MachineSettingsRecord& record = link.session().settings();
    // The merged values are placed in the session's record and shown in the controls before the
    // four set commands run.
    applySettings(merged, link.model(), record.values);
    record.showInControls();
    if (!link.run({CMD_SET_SETTINGS, CMD_SET_TIMERS, CMD_SET_NAME_1, CMD_SET_NAME_2}))
        return linkFailure(link);
    // The record is read again so the comparison below uses what the machine actually stored.
    if (!readRecord(link))
        return linkFailure(link);
    const QJsonObject readBack = settingsOf(link);
    // The read-back is delivered even when it differs, so stdout holds the stored values while
    // stderr lists the differences.
    if (!deliver(inv.out, toJsonText(readBack), texts))
        return code(Exit::Usage);
    if (const QStringList differing = differingFields(merged, readBack); !differing.isEmpty()) {
        say(QStringLiteral("The machine holds other values than were written:"));
        for (const QString& d : differing)
            say(QStringLiteral("  ") + d);
        return code(Exit::Mismatch);
    }
    return 0;
}

int events(const Invocation& inv, MachineLink& link, TextTable& texts) {
    // Progress is drawn only with --all and without -q; each link tick then redraws it from the
    // records received against the estimate.
    Progress progress(inv.all && !inv.quiet);
    if (progress.on())
        link.onTick = [&] {
            progress.show(link.session().events().recordsReceived(), expectedRecords(link));
        };
    const bool ok = inv.all ? link.readAllEvents() : link.readLatestEvents();
    progress.done();
    if (!ok)
        return linkFailure(link);
    const EventList& list = link.session().events();
    QByteArray bytes;
    // Only "json" and "log" are recognised; any other format, including an empty one, gives CSV.
    if (inv.format == QLatin1String("json"))
        bytes = eventsJson(list.records());
    else if (inv.format == QLatin1String("log"))
        bytes = formatEventLog(list.lines());
    else
        bytes = eventsCsv(list.records());
    return deliver(inv.out, bytes, texts) ? 0 : code(Exit::Usage);
}

int setDate(const Invocation& inv, MachineLink& link, TextTable& texts) {
    MachineSession& s = link.session();
    if (!link.run({CMD_GET_CLOCK}))
        return linkFailure(link);
    // The offset is taken just after the clock reply, in the same PC-minus-machine sense as info.
    const int64_t before = pcNow() - s.clock().machineClock;
    s.clock().OnSetDate(s.stack());
    // An empty run follows OnSetDate, which works on the session's stack, and then the clock is
    // read again to measure the offset after.
    if (!link.run({}) || !link.run({CMD_GET_CLOCK}))
        return linkFailure(link);
    const int64_t pc = pcNow();
    const QJsonObject out{{QStringLiteral("offset_before_s"), qint64(before)},
                          {QStringLiteral("offset_after_s"), qint64(pc - s.clock().machineClock)},
                          {QStringLiteral("clock_utc"), isoUtc(s.clock().machineClock)},
                          {QStringLiteral("pc_utc"), isoUtc(pc)}};
    return deliver(inv.out, toJsonText(out), texts) ? 0 : code(Exit::Usage);
}

int setService(const Invocation& inv, MachineLink& link, TextTable& texts) {
    MachineSession& s = link.session();
    // The service date is set in the same way, through the stack and an empty run, and only its
    // new value is reported.
    s.clock().OnSetService(s.stack());
    if (!link.run({}) || !link.run({CMD_GET_SERVICE}))
        return linkFailure(link);
    const QJsonObject out{{QStringLiteral("service_due"),
                           QDateTime::fromSecsSinceEpoch(s.clock().nextServiceTime(), Qt::UTC)
                               .date()
                               .toString(Qt::ISODate)}};
    return deliver(inv.out, toJsonText(out), texts) ? 0 : code(Exit::Usage);
}

QByteArray reportOf(MachineLink& link, TextTable& texts) {
    const MachineSettingsRecord& s = link.session().settings();
    return buildSettingsReport(link.model(), texts, s.values, s.heldName);
}

int report(const Invocation& inv, MachineLink& link, TextTable& texts) {
    // The report prints the system and fluid lights besides the record.
    if (!link.run({CMD_GET_STATUS}) || !readRecord(link))
        return linkFailure(link);
    return deliver(inv.out, reportOf(link, texts), texts) ? 0 : code(Exit::Usage);
}

// --- backup --------------------------------------------------------------------------------

struct BackupResult {
    // One machine's outcome, filled by its own thread; when error is set, the other fields stay
    // empty.
    QString port;
    QString name;
    QString error;
    QByteArray settings, report, csv, log;
    int records = 0;
    bool fellBack = false;
};

// A folder name from a machine name: characters that no file system takes become '_'.
QString folderName(const QString& text) {
    QString out = text.trimmed();
    for (QChar& c : out)
        if (c < QLatin1Char(' ') || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    // "." and ".." are cleared so they cannot name the current or parent folder, which makes the
    // caller fall back to the port name.
    if (out == QLatin1String(".") || out == QLatin1String(".."))
        out.clear();
    return out;
}

void backupOne(const Invocation& inv, int index, TextTable& texts, BackupResult& result,
               std::atomic<int>& received) {
    QString trace;
    // With several ports each trace gets a one-based suffix: for two ports, trace.txt becomes
    // trace.txt.1 and trace.txt.2.
    if (!inv.tracePath.isEmpty())
        trace = inv.ports.size() == 1 ? inv.tracePath
                                      : QStringLiteral("%1.%2").arg(inv.tracePath).arg(index + 1);
    MachineLink link(linkOptions(inv, result.port, trace), texts);
    link.notice = say;
    int counted = 0;
    link.onTick = [&] {
        const int now = link.session().events().recordsReceived();
        // Only the records gained since the last tick are added, so the shared counter stays the
        // sum of the per-machine counts.
        received += now - counted;
        counted = now;
    };
    // The first failed step stops this machine with the link's error.
    if (!link.open() || !link.run({CMD_GET_STATUS}) || !readRecord(link) || !link.readAllEvents()) {
        result.error = link.error();
        return;
    }
    result.name = trimmedRight(link.session().settings().heldName);
    result.settings = toJsonText(settingsOf(link));
    result.report = reportOf(link, texts);
    result.csv = eventsCsv(link.session().events().records());
    result.log = formatEventLog(link.session().events().lines());
    result.records = int(link.session().events().records().size());
    result.fellBack = link.fellBack();
}

int backup(const Invocation& inv, TextTable& texts) {
    // results is sized once and never resized, so the element each thread writes to stays at a
    // fixed address.
    std::vector<BackupResult> results(size_t(inv.ports.size()));
    std::vector<std::unique_ptr<QThread>> threads;
    std::atomic<int> received{0};
    for (int i = 0; i < inv.ports.size(); ++i) {
        results[size_t(i)].port = inv.ports.at(i);
        // One thread per machine: each runs its own tick, so the downloads overlap.
        threads.emplace_back(
            QThread::create([&, i] { backupOne(inv, i, texts, results[size_t(i)], received); }));
        threads.back()->start();
    }
    Progress progress(!inv.quiet);
    // Assumes a full log per machine: three ports give 3 × kEventLogRecords.
    const int expected = int(inv.ports.size()) * kEventLogRecords;
    // Waits on each thread in turn and redraws progress every 200 ms; results are read only after
    // every thread has finished.
    for (auto& t : threads)
        while (!t->wait(200))
            progress.show(received.load(), expected);
    progress.done();

    int exitCode = 0;
    QStringList used;
    for (BackupResult& r : results) {
        if (!r.error.isEmpty()) {
            say(QStringLiteral("%1: FAILED: %2").arg(r.port, r.error));
            exitCode = code(Exit::Link);
            continue;
        }
        QString folder = folderName(r.name);
        // The folder is the machine name, else the port name, else "port", and "_" is appended
        // until it is unique. For example, two machines named Pump on ports A and B get folders
        // Pump and B.
        if (folder.isEmpty() || used.contains(folder))
            folder = folderName(r.port).isEmpty() ? QStringLiteral("port") : folderName(r.port);
        while (used.contains(folder))
            folder += QLatin1Char('_');
        used << folder;
        const QString dir = QDir(inv.out).filePath(folder);
        // All four files are tried even after one fails, and any failure marks this machine as
        // failed.
        bool ok = QDir().mkpath(dir);
        for (const auto& [file, bytes] :
             {std::pair{"settings.json", &r.settings}, std::pair{"report.txt", &r.report},
              std::pair{"events.csv", &r.csv}, std::pair{"events.log", &r.log}}) {
            const FileWriteResult w =
                writeFileSafely(QDir(dir).filePath(QLatin1String(file)), *bytes, &texts);
            if (!w.ok()) {
                say(QStringLiteral("%1: %2: %3").arg(r.port, QLatin1String(file), w.reason));
                ok = false;
            }
        }
        if (!ok) {
            exitCode = code(Exit::Link);
            say(QStringLiteral("%1: FAILED: %2 not complete").arg(r.port, dir));
            continue;
        }
        say(QStringLiteral("%1: ok: %2, %3 records%4")
                .arg(r.port, dir)
                .arg(r.records)
                .arg(r.fellBack ? QStringLiteral(" (normal timing after a late reply)")
                                : QString()));
    }
    // Exit::Link if any machine failed, 0 otherwise.
    return exitCode;
}

}  // namespace

int runCommand(const Invocation& inv) {
    // backup and write return before the shared link below is opened.
    TextTable& texts = TextTable::instance();
    if (inv.command == QLatin1String("backup"))
        return backup(inv, texts);
    if (inv.command == QLatin1String("write"))
        return write(inv, texts);

    MachineLink link(linkOptions(inv, inv.ports.value(0, defaultPort()), inv.tracePath), texts);
    link.notice = say;
    if (!link.open())
        return linkFailure(link);
    if (inv.command == QLatin1String("info"))
        return info(inv, link, texts);
    if (inv.command == QLatin1String("read"))
        return read(inv, link, texts);
    if (inv.command == QLatin1String("events"))
        return events(inv, link, texts);
    if (inv.command == QLatin1String("set-date"))
        return setDate(inv, link, texts);
    if (inv.command == QLatin1String("set-service"))
        return setService(inv, link, texts);
    if (inv.command == QLatin1String("report"))
        return report(inv, link, texts);
    // An unrecognised command name gives Exit::Usage.
    return code(Exit::Usage);
}

}  // namespace kelo::cli
