#pragma once

namespace kelo {

// The command queue. It is a stack: the code pushed last is sent first, so every batch is
// pushed in the reverse of its sending order. Fixed capacity, nothing allocated per code.
class MsgStack {
public:
    static constexpr int kCapacity = 96;

    MsgStack() = default;
    virtual ~MsgStack() = default;

    void Push(int code);  // dropped silently when full
    int Pop();            // 0 when empty
    int GetCount() const { return m_count; }
    bool contains(int code) const;
    void Clear() { m_count = 0; }

private:
    int m_codes[kCapacity] = {};
    int m_count = 0;
};

}  // namespace kelo
