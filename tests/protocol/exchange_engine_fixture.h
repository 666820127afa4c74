#pragma once

// Shared rig of the exchange engine tests: the engine on a fake port, a fake clock, fake
// controls, a text table on a file of the test's own and, in the command table, recorders in
// place of the settings record, the clock and the event list.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "link/msg_stack.h"
#include "protocol/command_table.h"
#include "protocol/commands.h"
#include "protocol/exchange_engine.h"
#include "tests/support/fake_controls.h"
#include "tests/support/fake_serial_port.h"
#include "texts/text_table.h"

// Readable QString values in failure messages (found by argument-dependent lookup).
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace kelo::test {

using Bytes = std::vector<uint8_t>;

// A reply or frame: bytes 0 and 1 zero, byte 2 `code`, then `payload`, zero-padded to 12.
inline Bytes frameOf(int code, std::vector<int> payload = {}) {
    Bytes b(kFrameSize, 0);
    b[2] = uint8_t(code);
    for (size_t i = 0; i < payload.size() && i + 3 < b.size(); ++i)
        b[i + 3] = uint8_t(payload[i]);
    return b;
}

inline Bytes toBytes(const Frame& f) {
    return Bytes(f.begin(), f.end());
}

// Stand-ins for the settings record, the clock and the event list in the command table: they
// record their calls, and their payload builders write recognisable blocks laid out as the
// settings, timer, name and time payloads are (settings 3-8 and zeros to 11, timers 3-6 and
// zeros to 11, name 3-10, time 3-6). The engine's own commands stay real.
class RecordingParts {
public:
    struct Call {
        std::string name;
        Frame frame;
    };

    struct Settings {
        RecordingParts& log;
        void buildSettingsBlock(Frame& f) {
            log.record("buildSettingsBlock", f);
            for (int i = 3; i <= 8; ++i)
                f[size_t(i)] = uint8_t(0x31 + i - 3);
            f[9] = f[10] = f[11] = 0;
        }
        void buildTimerBlock(Frame& f) {
            log.record("buildTimerBlock", f);
            for (int i = 3; i <= 6; ++i)
                f[size_t(i)] = uint8_t(0x41 + i - 3);
            for (int i = 7; i <= 11; ++i)
                f[size_t(i)] = 0;
        }
        void buildNameHalf(Frame& f, int half) {
            log.record("buildNameHalf:" + std::to_string(half), f);
            const char first = half == 1 ? 'A' : 'I';
            for (int i = 3; i <= 10; ++i)
                f[size_t(i)] = uint8_t(first + i - 3);
        }
        void applySettingsBlock(const Frame& r) { log.record("applySettingsBlock", r); }
        void applyTimerBlock(const Frame& r) { log.record("applyTimerBlock", r); }
        void applyNameHalf(const Frame& r, int half) {
            log.record("applyNameHalf:" + std::to_string(half), r);
        }
    };
    struct Clock {
        RecordingParts& log;
        void BuildTimePayload(Frame& f) {
            log.record("BuildTimePayload", f);
            f[3] = 0x78;
            f[4] = 0x56;
            f[5] = 0x34;
            f[6] = 0x12;
        }
        void OnServiceReply(const Frame& r) { log.record("OnServiceReply", r); }
        void OnClockReply(const Frame& r) { log.record("OnClockReply", r); }
    };
    struct Events {
        RecordingParts& log;
        void OnEventReply(const Frame& r) { log.record("OnEventReply", r); }
        void OnGetAllReply(const Frame& r) { log.record("OnGetAllReply", r); }
    };

    // The machine's command table on `engine`, with the recorders for the other parts, and
    // the clock refresh after each idle batch recorded too.
    void attachTo(ExchangeEngine& engine) {
        engine.setCommands(machineCommands(engine, settings, clock, events));
        engine.afterIdleBatch = [this] { record("RefreshClockText", Frame{}); };
    }

    // Names of the calls, without the payload builders and the clock refresh.
    std::vector<std::string> replyHandlerCalls() const {
        std::vector<std::string> names;
        for (const auto& c : calls)
            if (c.name.rfind("build", 0) != 0 && c.name.rfind("Build", 0) != 0 &&
                c.name != "RefreshClockText")
                names.push_back(c.name);
        return names;
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& c : calls)
            n += c.name == name;
        return n;
    }

    std::vector<Call> calls;
    Settings settings{*this};
    Clock clock{*this};
    Events events{*this};

private:
    void record(const std::string& name, const Frame& f) { calls.push_back({name, f}); }
};

// FakeClock whose sleeps may advance it by a fixed step, like a coarse system timer.
class SteppingClock : public FakeClock {
public:
    void sleepMs(int ms) override {
        sleeps.push_back(ms);
        now += step > 0 ? uint32_t(step) : uint32_t(ms);
    }
    int step = 0;  // 0: a sleep advances the clock by what was asked
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest()
        : port(&clock),
          texts(dir.path() + "/texts.txt"),
          engine(port, stack, clock, controls, texts) {
        parts.attachTo(engine);
        // A small machine: each complete frame is answered with the reply set for its code,
        // or with an empty reply carrying the code.
        port.responder = [this](const Bytes& frame) {
            const int code = frame[2];
            received.push_back(code);
            auto it = replies.find(code);
            return it != replies.end() ? it->second : frameOf(code);
        };
    }

    // The link up without the Connect batch.
    void connectDirect() {
        port.OpenPort("/dev/ttyTEST");
        engine.stateForTesting().connected = true;
        port.log.clear();
    }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            engine.OnExchangeTick();
    }

    // From idle: send `code`, wait, read its reply (three ticks).
    void exchange(int code) {
        stack.Push(code);
        tick(3);
    }

    // A texts.txt with one language; `lines` are "id;comment;text;" lines.
    void writeTexts(const std::vector<std::string>& lines) {
        QFile f(texts.filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Languages:English EN;\nNames:English;\n");
        for (const auto& l : lines)
            f.write((l + "\n").c_str());
        f.close();
        texts.loadLanguages();
    }

    QStringList statusHistory() const { return controls.textHistory(1071); }

    QTemporaryDir dir;
    SteppingClock clock;
    FakeSerialPort port;
    FakeControls controls;
    TextTable texts;
    RecordingParts parts;
    MsgStack stack;
    ExchangeEngine engine;
    std::map<int, Bytes> replies;  // the machine's answer per command code
    std::vector<int> received;     // codes of the complete frames the machine received
};

}  // namespace kelo::test
