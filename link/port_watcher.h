#pragma once

#include <QTimer>
#include <functional>
#include <future>
#include <vector>

#include "link/port_enumerator.h"

class QObject;

namespace kelo {

// Reads the list of serial devices about once a second on a worker thread, so that a slow
// system list never holds up the window or the exchange tick, and hands each list to
// `onList` on the thread of `context`. One reading at a time; a tick that finds the last one
// still running is skipped. The destructor waits for a reading in progress.
class PortWatcher {
public:
    using ListHandler = std::function<void(std::vector<SerialDeviceInfo>)>;
    static constexpr int kIntervalMs = 1000;

    PortWatcher(const IPortEnumerator& enumerator, QObject* context, ListHandler onList,
                int intervalMs = kIntervalMs);
    ~PortWatcher();
    PortWatcher(const PortWatcher&) = delete;
    PortWatcher& operator=(const PortWatcher&) = delete;

    // The first reading at once, then one per interval.
    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

private:
    void readNow();

    const IPortEnumerator& m_enumerator;
    QObject* m_context;
    ListHandler m_onList;
    QTimer m_timer;
    std::future<void> m_reading;
};

}  // namespace kelo
