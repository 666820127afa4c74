// The device list is read on a worker thread: a slow system list holds up neither the
// window's event loop nor the exchange tick, and each list arrives on the window's thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "link/port_watcher.h"
#include "tests/support/fake_port_enumerator.h"

namespace kelo::test {
namespace {

// A system list that takes as long as the test wants.
class GatedEnumerator final : public IPortEnumerator {
public:
    std::vector<SerialDeviceInfo> availablePorts() const override {
        std::unique_lock lock(m_mutex);
        ++m_started;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        SerialDeviceInfo device;
        device.systemLocation = QStringLiteral("/dev/ttyACM0");
        return {device};
    }
    void open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int started() const {
        const std::lock_guard lock(m_mutex);
        return m_started;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable int m_started = 0;
    bool m_open = false;
};

class PortWatcherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "port-watcher-test";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr)
            static QCoreApplication app(argc, argv);
    }
    template <class Pred>
    static bool processUntil(Pred done, int timeoutMs = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
};

TEST_F(PortWatcherTest, SlowListDoesNotHoldUpTheEventLoop) {
    GatedEnumerator enumerator;
    QObject context;
    std::vector<std::vector<SerialDeviceInfo>> lists;
    Qt::HANDLE deliveredOn = nullptr;
    PortWatcher watcher(
        enumerator, &context,
        [&](std::vector<SerialDeviceInfo> list) {
            deliveredOn = QThread::currentThreadId();
            lists.push_back(std::move(list));
        },
        50);

    QElapsedTimer clock;
    clock.start();
    watcher.start();
    EXPECT_LT(clock.elapsed(), 200);  // start() does not wait for the list
    // Meanwhile the event loop runs: a 120 ms tick keeps firing while the reading hangs.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(120);
    ASSERT_TRUE(processUntil([&] { return ticks >= 4; }));
    EXPECT_TRUE(lists.empty());
    EXPECT_EQ(enumerator.started(), 1);  // one reading at a time: the timer ticks were skipped

    enumerator.open();
    ASSERT_TRUE(processUntil([&] { return !lists.empty(); }));
    EXPECT_EQ(deliveredOn, QThread::currentThreadId());
    EXPECT_EQ(lists.front().front().systemLocation, "/dev/ttyACM0");
    // And it goes on reading, about every interval.
    ASSERT_TRUE(processUntil([&] { return lists.size() >= 3; }));
    watcher.stop();
    EXPECT_FALSE(watcher.isRunning());
}

TEST_F(PortWatcherTest, PlugAndUnplugArriveWithinAboutASecond) {
    FakePortEnumerator enumerator;
    QObject context;
    std::vector<SerialDeviceInfo> latest;
    PortWatcher watcher(enumerator, &context,
                        [&](std::vector<SerialDeviceInfo> list) { latest = std::move(list); });
    watcher.start();
    SerialDeviceInfo adapter;
    adapter.systemLocation = QStringLiteral("/dev/ttyUSB0");
    enumerator.setDevices({adapter});
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(processUntil([&] { return latest.size() == 1; }, 3000));
    EXPECT_LT(clock.elapsed(), 1500);
    enumerator.setDevices({});
    clock.restart();
    ASSERT_TRUE(processUntil([&] { return latest.empty(); }, 3000));
    EXPECT_LT(clock.elapsed(), 1500);
}

TEST_F(PortWatcherTest, DestroyedWhileReadingWaitsAndDeliversNothing) {
    GatedEnumerator enumerator;
    int delivered = 0;
    std::thread opener;
    {
        QObject context;
        PortWatcher watcher(enumerator, &context, [&](auto) { ++delivered; });
        watcher.start();
        ASSERT_TRUE(processUntil([&] { return enumerator.started() == 1; }));
        opener = std::thread([&] {
            QThread::msleep(100);
            enumerator.open();
        });
    }  // the watcher waits for its reading; the list sent goes with its context
    opener.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
}

}  // namespace
}  // namespace kelo::test
