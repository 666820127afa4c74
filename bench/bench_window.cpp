// The real program: the application object runs the main window as the program does, and the
// benchmark watches it from outside through the window's events and its controls, pressing
// buttons as a user would.

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/kelo_configuration_app.h"
#include "app/kelo_configuration_dlg.h"
#include "bench/bench_common.h"
#include "bench/bench_main.h"
#include "controls/control_ids.h"
#include "protocol/machine_session.h"

namespace kelo::bench {

namespace {

CKeloConfigurationDlg* findWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<CKeloConfigurationDlg*>(w); window && window->isVisible())
            return window;
    return nullptr;
}

bool click(CKeloConfigurationDlg& window, int id) {
    auto* button = qobject_cast<QAbstractButton*>(window.control(id));
    if (button == nullptr)
        return false;
    button->click();
    return true;
}

// Nobody is there to press OK: a message box is closed, and the run counts as failed.
class BoxWatch {
public:
    BoxWatch() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                std::fprintf(stderr, "message box: %s\n", qPrintable(box->text()));
                ++shown;
                box->done(QMessageBox::Ok);
            }
        });
    }
    void start() { m_timer.start(100); }
    void stop() { m_timer.stop(); }
    int shown = 0;

private:
    QTimer m_timer;
};

// Ends every event loop (the window's modal one included); the window then closes as at exit.
void finish(int code) {
    QCoreApplication::exit(code);
}

// Presses Connect once the window is up and calls `ready` when the Connect batch has been
// worked off; ends the run when the link does not come up.
class Connector {
public:
    // With `connect` false the window is left unconnected and `ready` runs once it is up.
    explicit Connector(std::function<void(CKeloConfigurationDlg&)> ready, bool connect = true)
        : m_ready(std::move(ready)), m_connect(connect) {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { step(); });
    }
    void start() {
        m_started = nowMs();
        m_boxes.start();
        m_poll.start(100);
    }
    int boxesShown() const { return m_boxes.shown; }

private:
    void step() {
        if (nowMs() - m_started > 60000) {
            std::fprintf(stderr, "the Connect batch did not finish within 60 s\n");
            finish(1);
            return;
        }
        if (m_window == nullptr) {
            m_window = findWindow();
            if (m_window != nullptr && !m_connect) {
                m_poll.stop();
                m_boxes.stop();
                m_ready(*m_window);
                return;
            }
            if (m_window != nullptr && !click(*m_window, ctl::ConnectButton)) {
                std::fprintf(stderr, "no Connect button\n");
                finish(1);
            }
            return;
        }
        const ExchangeEngine& engine = m_window->session().engine();
        if (!engine.isConnected()) {
            std::fprintf(stderr, "the link did not come up\n");
            finish(1);
            return;
        }
        if (m_window->session().stack().GetCount() == 0 && engine.awaitingReplyTo() == 0) {
            // From here on no timer of ours runs but those the measurement needs.
            m_poll.stop();
            m_boxes.stop();
            m_ready(*m_window);
        }
    }

    std::function<void(CKeloConfigurationDlg&)> m_ready;
    bool m_connect;
    CKeloConfigurationDlg* m_window = nullptr;
    QTimer m_poll;
    BoxWatch m_boxes;
    double m_started = 0;
};

struct Sample {
    double atMs;
    double cpuMs;
    long rssKb;
    double heapKb;
    int lines;
    int ticks;
    long wakeUps;  // voluntary context switches of the main thread so far
};

Sample sample(CKeloConfigurationDlg& window, int ticks) {
    return {nowMs(),
            cpuMs(),
            statusKb("VmRSS"),
            double(heapInUse()) / 1024.0,
            window.controls().listCount(ctl::EventList),
            ticks,
            mainThreadWakeUps()};
}

// Heap taken by one more line of the event list, measured on the window itself: the item and
// the list view's layout of it.
double heapPerEventLine(CKeloConfigurationDlg& window) {
    const int lines = 500;
    QApplication::processEvents();
    const double before = double(heapInUse());
    for (int i = 0; i < lines; ++i) {
        window.controls().addListLine(
            ctl::EventList, QStringLiteral("Event = System Set at             01/02/24 12:%1:%2")
                                .arg(i / 60, 2, 10, QLatin1Char('0'))
                                .arg(i % 60, 2, 10, QLatin1Char('0')));
        QApplication::processEvents();
    }
    return (double(heapInUse()) - before) / lines;
}

}  // namespace

int runStartup(const Options& options, double mainAtMs, double startToMainMs) {
    const std::string name = options.value("name", "startup");

    // Stamps the window's first show and the end of its first paint (a zero timer runs once
    // the paint has been flushed), then ends the program.
    class Watch final : public QObject {
    public:
        bool eventFilter(QObject* object, QEvent* event) override {
            const QEvent::Type type = event->type();
            if ((type == QEvent::Show || type == QEvent::Paint) &&
                qobject_cast<CKeloConfigurationDlg*>(object) != nullptr) {
                if (type == QEvent::Show && showAt < 0)
                    showAt = nowMs();
                if (type == QEvent::Paint && paintAt < 0) {
                    paintAt = nowMs();
                    QTimer::singleShot(0, this, [this] {
                        shownAt = nowMs();
                        hwmKb = statusKb("VmHWM");
                        rssKb = statusKb("VmRSS");
                        finish(0);
                    });
                }
            }
            return false;
        }
        double showAt = -1, paintAt = -1, shownAt = -1;
        long hwmKb = -1, rssKb = -1;
    } watch;
    qApp->installEventFilter(&watch);
    QTimer::singleShot(30000, [] {
        std::fprintf(stderr, "the window was not shown within 30 s\n");
        finish(1);
    });

    CKeloConfigurationApp app;
    app.InitInstance();
    qApp->removeEventFilter(&watch);

    if (watch.shownAt < 0)
        return 1;
    figure(name + ".start_to_main", startToMainMs, "ms");
    figure(name + ".main_to_show_event", watch.showAt - mainAtMs, "ms");
    figure(name + ".main_to_shown", watch.shownAt - mainAtMs, "ms");
    figure(name + ".start_to_shown", startToMainMs + watch.shownAt - mainAtMs, "ms");
    figure(name + ".rss_peak", double(watch.hwmKb) / 1024.0, "MiB");
    figure(name + ".rss", double(watch.rssKb) / 1024.0, "MiB");
    return 0;
}

int runIdle(const Options& options) {
    const double minutes = options.doubleValue("minutes", 3);
    const double warmupS = options.doubleValue("warmup-s", 15);
    const std::string name = options.value("name", "idle");
    const double periodMs = std::min(60.0, minutes * 60.0) * 1000.0;
    const int periods = std::max(1, int(std::ceil(minutes * 60000.0 / periodMs - 1e-9)));

    int ticks = 0;
    double perLine = 0;
    std::vector<Sample> samples;
    QTimer period;
    period.setTimerType(Qt::PreciseTimer);
    CKeloConfigurationDlg* window = nullptr;
    int result = 1;
    // --no-connect: the window open but not connected.
    const bool connect = !options.has("no-connect");

    QObject::connect(&period, &QTimer::timeout, [&] {
        samples.push_back(sample(*window, ticks));
        const Sample& a = samples[samples.size() - 2];
        const Sample& b = samples.back();
        const double cpu = b.cpuMs - a.cpuMs;
        std::printf(
            "NOTE %s minute %zu: CPU %.1f ms (%.3f%% of a core), RSS %ld kB, heap %.1f kB, "
            "event lines %d, ticks %d, main thread wake-ups %ld\n",
            name.c_str(), samples.size() - 1, cpu, 100.0 * cpu / (b.atMs - a.atMs), b.rssKb,
            b.heapKb, b.lines, b.ticks - a.ticks, b.wakeUps - a.wakeUps);
        std::fflush(stdout);
        if (int(samples.size()) > periods) {
            period.stop();
            result = window->session().engine().isConnected() == connect ? 0 : 1;
            perLine = heapPerEventLine(*window);  // after the last sample: it adds lines
            finish(result);
        }
    });

    // With --prefill N the list already holds N lines, as after a Get All.
    const int prefill = options.intValue("prefill", 0);
    Connector connector(
        [&](CKeloConfigurationDlg& w) {
            window = &w;
            QObject::connect(&w.exchangeTimer(), &QTimer::timeout, [&ticks] { ++ticks; });
            for (int i = 0; i < prefill; ++i)
                w.controls().addListLine(ctl::EventList,
                                         QStringLiteral("Event = System Set at  "
                                                        "           01/02/24 12:00:%1")
                                             .arg(i % 60, 2, 10, QLatin1Char('0')));
            QTimer::singleShot(int(warmupS * 1000), [&] {
                samples.push_back(sample(*window, ticks));
                std::printf("NOTE %s start: RSS %ld kB, heap %.1f kB, event lines %d\n",
                            name.c_str(), samples.back().rssKb, samples.back().heapKb,
                            samples.back().lines);
                period.start(int(periodMs));
            });
        },
        connect);
    connector.start();

    CKeloConfigurationApp app;
    app.InitInstance();

    if (int(samples.size()) <= periods || connector.boxesShown() > 0)
        return 1;

    const Sample& first = samples.front();
    const Sample& last = samples.back();
    const double wallMin = (last.atMs - first.atMs) / 60000.0;
    const double cpu = last.cpuMs - first.cpuMs;
    figure(name + ".minutes", wallMin, "min");
    figure(name + ".cpu_per_minute", cpu / wallMin, "ms/min");
    figure(name + ".cpu_percent", 100.0 * cpu / (last.atMs - first.atMs), "%");
    figure(name + ".ticks_per_minute", (last.ticks - first.ticks) / wallMin, "ticks/min");
    figure(name + ".wakeups_per_second",
           double(last.wakeUps - first.wakeUps) / (last.atMs - first.atMs) * 1000.0, "/s");
    figure(name + ".rss_start", double(first.rssKb) / 1024.0, "MiB");
    figure(name + ".rss_growth", double(last.rssKb - first.rssKb), "kB");
    figure(name + ".heap_growth", last.heapKb - first.heapKb, "kB");
    figure(name + ".lines_arrived", last.lines - first.lines, "lines");
    figure(name + ".heap_per_line", perLine, "bytes");
    // What the new lines do not account for.
    figure(name + ".heap_growth_beyond_lines",
           last.heapKb - first.heapKb - (last.lines - first.lines) * perLine / 1024.0, "kB");
    return result;
}

int runGetAll(const Options& options) {
    const std::string name = options.value("name", "getall");
    // A full log is 1,360 records; a shorter one ends with the empty record after its last.
    const int logRecords = options.intValue("records", 1360);
    const int expected = logRecords >= 1360 ? 1360 : logRecords + 1;
    const double boundMs = expected * 240.0;  // one exchange of two 120 ms ticks per record

    CKeloConfigurationDlg* window = nullptr;
    double pressedAt = 0, endedAt = 0, cpuAtPress = 0, cpuAtEnd = 0;
    long wakeUpsAtPress = 0, wakeUpsAtEnd = 0;
    int records = 0, lines = 0;
    bool running = false;
    // (time, CPU) at every tick of the download, for the CPU of its first and last minute.
    std::vector<std::pair<double, double>> cpuAtTick;

    Connector connector([&](CKeloConfigurationDlg& w) {
        window = &w;
        // Runs after the window's own tick handler: the first tick that finds the download
        // ended stamps its end.
        QObject::connect(&w.exchangeTimer(), &QTimer::timeout, [&] {
            if (!running)
                return;
            const EventList& events = window->session().events();
            cpuAtTick.emplace_back(nowMs(), cpuMs());
            if (!events.downloadRunning()) {
                endedAt = nowMs();
                cpuAtEnd = cpuMs();
                wakeUpsAtEnd = mainThreadWakeUps();
                running = false;
                records = events.recordsReceived();
                lines = window->controls().listCount(ctl::EventList);
                finish(0);
            } else if (nowMs() - pressedAt > boundMs * 1.5 + 60000) {
                std::fprintf(stderr, "the download did not end in time\n");
                finish(1);
            }
        });
        // A moment of idle polling first, then Get All as the user presses it.
        QTimer::singleShot(2000, [&] {
            pressedAt = nowMs();
            cpuAtPress = cpuMs();
            wakeUpsAtPress = mainThreadWakeUps();
            cpuAtTick.emplace_back(pressedAt, cpuAtPress);
            running = true;
            click(*window, ctl::GetAllButton);
        });
    });
    connector.start();

    CKeloConfigurationApp app;
    app.InitInstance();

    if (endedAt == 0 || connector.boxesShown() > 0)
        return 1;
    const double total = endedAt - pressedAt;
    figure(name + ".records", records, "records");
    figure(name + ".list_lines", lines, "lines");
    figure(name + ".total", total / 1000.0, "s");
    figure(name + ".bound", boundMs / 1000.0, "s");
    figure(name + ".ratio_to_bound", total / boundMs, "x");
    figure(name + ".per_record", total / std::max(records, 1), "ms");
    figure(name + ".cpu_percent", 100.0 * (cpuAtEnd - cpuAtPress) / total, "%");
    figure(name + ".wakeups_per_second", double(wakeUpsAtEnd - wakeUpsAtPress) / total * 1000.0,
           "/s");
    // CPU share over the first and the last minute (or third, in a shorter run) of the
    // download: a list whose cost grows with its length shows here.
    const double spanMs = std::min(60000.0, total / 3.0);
    auto cpuAt = [&](double atMs) {  // the CPU reading of the last tick at or before atMs
        double cpu = cpuAtTick.front().second;
        for (const auto& [t, c] : cpuAtTick)
            if (t <= atMs)
                cpu = c;
        return cpu;
    };
    const double firstShare = (cpuAt(pressedAt + spanMs) - cpuAtPress) / spanMs;
    const double lastShare = (cpuAtEnd - cpuAt(endedAt - spanMs)) / spanMs;
    figure(name + ".span", spanMs / 1000.0, "s");
    figure(name + ".cpu_first_span_percent", 100.0 * firstShare, "%");
    figure(name + ".cpu_last_span_percent", 100.0 * lastShare, "%");
    figure(name + ".cpu_last_to_first", lastShare / firstShare, "x");
    return records == expected ? 0 : 1;
}

}  // namespace kelo::bench

namespace kelo::bench {

// The event list of the real window (shown) taking the records of a full log as a Get All
// download brings them: one record, then the event loop, as in one exchange tick. Prints the
// time per record over the first and the last hundred records, and the whole.
int runEventList(const Options& options) {
    const std::string name = options.value("name", "eventlist");
    const int records = options.intValue("records", 1360);
    CKeloConfigurationDlg window;
    window.show();
    QApplication::processEvents();
    EventList& events = window.session().events();

    std::vector<double> perRecord;
    std::vector<double> cpuPerRecord;  // CPU time of the process: steadier on a loaded machine
    std::vector<int> linesBefore;      // list length when each record came
    const double cpuStart = cpuMs();
    const double start = nowMs();
    for (int i = 0; i < records; ++i) {
        const double at = nowMs();
        const double cpuAt = cpuMs();
        linesBefore.push_back(window.controls().listCount(ctl::EventList));
        // Every fifth record an input change with its detail line, as in a mixed log.
        const QString time = QStringLiteral("01/02/24 %1:%2:%3")
                                 .arg(i / 3600 % 24, 2, 10, QLatin1Char('0'))
                                 .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'));
        if (i % 5 == 4)
            events.AddRecordLines(
                QStringLiteral("Event = Input Change at           ") + time,
                QStringLiteral("***Inputs = smoke off,set on,fire off,aux-in off,test off,"
                               "Case closed,OS off,PIR off"));
        else
            events.AddRecordLines(QStringLiteral("Event = System Set at             ") + time, {});
        QApplication::processEvents();  // layout and paint, as after a tick
        perRecord.push_back(nowMs() - at);
        cpuPerRecord.push_back(cpuMs() - cpuAt);
    }
    const double total = nowMs() - start;
    const double cpu = cpuMs() - cpuStart;
    const size_t hundred = std::min<size_t>(100, perRecord.size());
    const std::vector<double> first(perRecord.begin(), perRecord.begin() + long(hundred));
    const std::vector<double> last(perRecord.end() - long(hundred), perRecord.end());
    figure(name + ".lines", window.controls().listCount(ctl::EventList), "lines");
    // CPU per record at a given length of the list: the records that came while it held 100
    // to 199 lines, and 1,500 to 1,599.
    auto meanAtLines = [&](int from) {
        std::vector<double> at;
        for (size_t i = 0; i < cpuPerRecord.size(); ++i)
            if (linesBefore[i] >= from && linesBefore[i] < from + 100)
                at.push_back(cpuPerRecord[i]);
        return at.empty() ? 0.0 : statsOf(at).mean;
    };
    const double at100 = meanAtLines(100), at1500 = meanAtLines(1500);
    figure(name + ".at_100_lines", at100, "ms");
    figure(name + ".at_1500_lines", at1500, "ms");
    if (at100 > 0 && at1500 > 0)
        figure(name + ".at_1500_to_100", at1500 / at100, "x");
    figure(name + ".first_100_mean", statsOf(first).mean, "ms");
    figure(name + ".last_100_mean", statsOf(last).mean, "ms");
    figure(name + ".total", total, "ms");
    figure(name + ".cpu", cpu, "ms");
    return 0;
}

}  // namespace kelo::bench
