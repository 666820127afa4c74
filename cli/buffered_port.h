#pragma once

#include <QByteArray>
#include <chrono>
#include <memory>

#include "link/serial_port.h"

namespace kelo::cli {

// An ISerialPort that can take what has arrived ahead of the engine's read, so that the
// command-line program sees when a whole reply is in without consuming it; bytes taken are
// handed to the engine's reads first, in order. It also notes when each frame went out.
class BufferedPort final : public ISerialPort {
public:
    using Clock = std::chrono::steady_clock;

    explicit BufferedPort(std::unique_ptr<ISerialPort> inner) : m_inner(std::move(inner)) {}

    bool OpenPort(const QString& deviceName) override { return m_inner->OpenPort(deviceName); }
    bool ConfigurePort() override { return m_inner->ConfigurePort(); }
    void ClosePort() override {
        m_buffer.clear();
        m_inner->ClosePort();
    }
    bool isOpen() const override { return m_inner->isOpen(); }
    int ReadByte() override;
    bool WriteByte(int byte) override { return m_inner->WriteByte(byte); }
    bool PurgeTx() override { return m_inner->PurgeTx(); }
    bool PurgeRx() override {
        m_buffer.clear();
        return m_inner->PurgeRx();
    }
    void SetBreak() override { m_inner->SetBreak(); }
    void ClearBreak() override;
    QString lastError() const override { return m_inner->lastError(); }

    // Takes what has arrived; returns how many bytes are waiting for the engine.
    int takeArrived();
    // Frames sent so far (one per break) and when the last one's break ended.
    int framesSent() const { return m_framesSent; }
    Clock::time_point lastFrameAt() const { return m_lastFrameAt; }

private:
    std::unique_ptr<ISerialPort> m_inner;
    QByteArray m_buffer;
    int m_framesSent = 0;
    Clock::time_point m_lastFrameAt{};
};

}  // namespace kelo::cli
