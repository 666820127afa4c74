#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <mutex>
#include <vector>

#include "link/port_enumerator.h"

namespace kelo::test {

// Any list of serial devices, its by-id links resolved from `byIdFolder` as the system's list
// has them. Tests change the list while a watcher reads it from a worker thread.
class FakePortEnumerator final : public IPortEnumerator {
public:
    explicit FakePortEnumerator(QString byIdFolder = {}) : m_byIdFolder(std::move(byIdFolder)) {}

    std::vector<SerialDeviceInfo> availablePorts() const override {
        std::vector<SerialDeviceInfo> copy;
        {
            const std::lock_guard lock(m_mutex);
            ++m_reads;
            copy = m_devices;
        }
        if (!m_byIdFolder.isEmpty())
            attachStablePaths(copy, m_byIdFolder);
        return copy;
    }

    void setDevices(std::vector<SerialDeviceInfo> devices) {
        const std::lock_guard lock(m_mutex);
        m_devices = std::move(devices);
    }
    int reads() const {
        const std::lock_guard lock(m_mutex);
        return m_reads;
    }

private:
    QString m_byIdFolder;
    mutable std::mutex m_mutex;
    std::vector<SerialDeviceInfo> m_devices;
    mutable int m_reads = 0;
};

// A device folder and a by-id folder in `root`, standing in for /dev and /dev/serial/by-id:
// plugging an adapter makes its node and its by-id link, unplugging removes both, as udev does.
class FakeDevFolder {
public:
    explicit FakeDevFolder(const QString& root)
        : m_dev(root + QStringLiteral("/dev")), m_byId(root + QStringLiteral("/by-id")) {
        QDir().mkpath(m_dev);
        QDir().mkpath(m_byId);
    }
    const QString& byIdFolder() const { return m_byId; }
    QString node(const QString& name) const { return m_dev + '/' + name; }
    QString link(const QString& name) const { return m_byId + '/' + name; }

    // The device `info` with its node named `nodeName`; a by-id link named `byIdName` unless
    // that is empty.
    SerialDeviceInfo plug(const QString& nodeName, const QString& byIdName,
                          SerialDeviceInfo info = {}) const {
        QFile file(node(nodeName));
        if (file.open(QIODevice::WriteOnly))
            file.close();
        if (!byIdName.isEmpty())
            QFile::link(node(nodeName), link(byIdName));
        info.systemLocation = node(nodeName);
        return info;
    }
    void unplug(const QString& nodeName, const QString& byIdName) const {
        QFile::remove(node(nodeName));
        if (!byIdName.isEmpty())
            QFile::remove(link(byIdName));
    }

private:
    QString m_dev;
    QString m_byId;
};

}  // namespace kelo::test
