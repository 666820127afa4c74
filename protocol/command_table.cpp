/*
 * Keeps one Command slot per possible code byte, filled once by the constructor. In debug builds
 * the constructor asserts that each code lies in 1..255 and appears only once. buildFrame writes
 * the header and then the payload, and routeReply dispatches on reply byte 2.
 */
#include "protocol/command_table.h"

#include <QtGlobal>

namespace kelo {

CommandTable::CommandTable(std::initializer_list<Command> commands) {
    for (const Command& command : commands) {
        Q_ASSERT(command.code > 0 && command.code < int(m_byCode.size()));
        Q_ASSERT(m_byCode[size_t(command.code)].code == 0);  // each code once
        m_byCode[size_t(command.code)] = command;
    }
}

void CommandTable::buildFrame(int code, Frame& frame) const {
    frame[0] = 0;
    frame[1] = 0;
    // The code byte is truncated to 8 bits: code 300 goes out as 44, with no payload.
    frame[2] = uint8_t(code);
    if (code < 0 || code >= int(m_byCode.size()))
        return;  // no command of ours: nothing beyond the code byte
    if (const Command& command = m_byCode[size_t(code)]; command.buildPayload)
        command.buildPayload(frame);
}

bool CommandTable::routeReply(const Frame& reply) const {
    // Byte 2 is a uint8_t, so the index always falls within the 256 slots. Unused slots, including
    // 0, have no handler.
    const Command& command = m_byCode[reply[2]];
    if (!command.onReply)
        return false;
    command.onReply(reply);
    return true;
}

}  // namespace kelo
