#include "link/port_watcher.h"

#include <QMetaObject>
#include <QPointer>
#include <chrono>

namespace kelo {

PortWatcher::PortWatcher(const IPortEnumerator& enumerator, QObject* context, ListHandler onList,
                         int intervalMs)
    : m_enumerator(enumerator), m_context(context), m_onList(std::move(onList)) {
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { readNow(); });
}

PortWatcher::~PortWatcher() {
    m_timer.stop();
    if (m_reading.valid())
        m_reading.wait();
}

void PortWatcher::start() {
    m_timer.start();
    readNow();
}

void PortWatcher::stop() {
    m_timer.stop();
}

void PortWatcher::readNow() {
    if (m_reading.valid() &&
        m_reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    // The list is handed over through the context's event queue; QPointer drops it should the
    // context be gone by then (the owner's destructor waits for this reading first).
    m_reading = std::async(std::launch::async, [this, context = QPointer<QObject>(m_context)] {
        std::vector<SerialDeviceInfo> list = m_enumerator.availablePorts();
        QMetaObject::invokeMethod(
            context.data(),
            [context, handler = m_onList, list = std::move(list)]() mutable {
                if (context != nullptr)
                    handler(std::move(list));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace kelo
