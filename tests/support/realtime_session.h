#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "link/millis_clock.h"
#include "link/qt_serial_port.h"
#include "protocol/machine_session.h"
#include "tests/support/fake_controls.h"
#include "texts/text_table.h"

namespace kelo::test {

// The whole protocol stack on a real serial device and the real clock, with the controls
// faked: what the window runs, minus the widgets. Ticks come from run(), on the 120 ms grid.
class RealtimeSession {
public:
    RealtimeSession()
        : texts(dir.filePath("texts.txt")),  // no file: every text is its fallback
          session(port, clock, controls, texts) {
        // The window's start-up state of the settings controls.
        controls.setComboItems(1052, {"Panic", "SAI"}, 1);
        controls.setComboItems(1045, {"MainsOk", "BackStop"}, 0);
        controls.setComboItems(1061, {"No Mains", "Normal"}, 0);
        controls.setComboItems(1062, {"Smoke Active", "BackStop"}, 0);
        for (int id : {1058, 1031, 1033, 1027})
            controls.setChecked(id, true);
        session.settings().showInControls();
    }

    // Ticks until `done` holds or `timeoutMs` of real time passed; true when `done` held.
    bool runUntil(const std::function<bool()>& done, int timeoutMs) {
        using namespace std::chrono;
        const auto start = steady_clock::now();
        auto next = start;
        while (!done()) {
            if (steady_clock::now() - start > milliseconds(timeoutMs))
                return false;
            next += milliseconds(ExchangeEngine::kTickMs);
            std::this_thread::sleep_until(next);
            QCoreApplication::processEvents();
            session.OnExchangeTick();
            ++ticks;
        }
        return true;
    }
    void runTicks(int n) {
        int target = ticks + n;
        runUntil([&] { return ticks >= target; }, n * ExchangeEngine::kTickMs * 2 + 1000);
    }

    // As the window runs: Qt's event loop turns all the time (the port's hang-up watch fires
    // when the device goes) and a 120 ms timer drives the tick. Until `done` holds, checked
    // after every tick, or `timeoutMs` passed; true when `done` held.
    bool runEventLoopUntil(const std::function<bool()>& done, int timeoutMs) {
        if (done && done())
            return true;
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(ExchangeEngine::kTickMs);
        bool held = false;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            session.OnExchangeTick();
            ++ticks;
            if (done && done()) {
                held = true;
                loop.quit();
            }
        });
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        tick.start();
        loop.exec();
        return held;
    }
    // The event loop and the tick for `ms` of real time.
    void runEventLoop(int ms) { runEventLoopUntil({}, ms); }

    QTemporaryDir dir;
    FakeControls controls;
    SteadyMillisClock clock;
    QtSerialPortDevice port;
    TextTable texts;
    MachineSession session;
    int ticks = 0;
};

// A QCoreApplication for tests that need Qt's event loop (the serial port's notifiers).
inline void ensureCoreApplication() {
    static int argc = 1;
    static char name[] = "kelo-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);  // lives to the end
}

}  // namespace kelo::test
