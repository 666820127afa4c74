/*
 * Holds codes in a fixed array: Push adds at m_count, Pop takes from the top, and contains scans
 * only filled slots.
 */
#include "link/msg_stack.h"

#include <algorithm>

namespace kelo {

void MsgStack::Push(int code) {
    if (m_count < kCapacity)
        m_codes[m_count++] = code;
}

bool MsgStack::contains(int code) const {
    return std::find(m_codes, m_codes + m_count, code) != m_codes + m_count;
}

int MsgStack::Pop() {
    if (m_count == 0)
        return 0;
    return m_codes[--m_count];
}

}  // namespace kelo
