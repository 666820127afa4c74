#include "link/msg_stack.h"

namespace kelo {

void MsgStack::Push(int code) {
    if (m_count < kCapacity)
        m_codes[m_count++] = code;
}

int MsgStack::Pop() {
    if (m_count == 0)
        return 0;
    return m_codes[--m_count];
}

}  // namespace kelo
