/*
 * Bytes that takeArrived pulls off the inner port early are handed out by ReadByte first, oldest
 * first; ClearBreak counts each frame and stamps when its break ended.
 */
#include "cli/buffered_port.h"

namespace kelo::cli {

int BufferedPort::ReadByte() {
    if (!m_buffer.isEmpty()) {
        const int byte = uint8_t(m_buffer.front());
        m_buffer.remove(0, 1);
        return byte;
    }
    return m_inner->ReadByte();
}

void BufferedPort::ClearBreak() {
    m_inner->ClearBreak();
    ++m_framesSent;
    m_lastFrameAt = Clock::now();
}

int BufferedPort::takeArrived() {
    for (int byte = m_inner->ReadByte(); byte >= 0 && byte <= 0xFF; byte = m_inner->ReadByte())
        m_buffer.append(char(byte));
    return int(m_buffer.size());
}

}  // namespace kelo::cli
