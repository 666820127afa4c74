#include "protocol/settings_commands.h"

#include <QString>
#include <initializer_list>

#include "controls/control_access.h"
#include "controls/control_ids.h"
#include "protocol/commands.h"
#include "protocol/exchange_engine.h"
#include "protocol/machine_settings.h"
#include "texts/text_table.h"

namespace kelo {

namespace {

void pushAll(MsgStack& stack, std::initializer_list<int> codes) {
    for (int code : codes)
        stack.Push(code);
}

// Write and Read share the bar and the queue: one starts only while the other is not running
// (`otherRunning`, else the warning `wait`) and the link is up.
bool mayStartTransfer(const ExchangeEngine& engine, bool otherRunning, txt::TextId wait,
                      IControlAccess& controls, const TextTable& texts) {
    if (otherRunning) {
        controls.showWarning(texts.text(wait));
        return false;
    }
    if (!engine.isConnected()) {
        controls.showWarning(texts.text(txt::NoPortOpen));
        return false;
    }
    return true;
}

}  // namespace

bool OnWrite(ExchangeEngine& engine, MachineSettingsRecord& record, IControlAccess& controls,
             const TextTable& texts) {
    if (!mayStartTransfer(engine, engine.isReadBusy(), txt::WaitForRx, controls, texts))
        return false;
    // A box that fails the check stops the Write: sending the old or a clamped value after
    // the message would report a failure as success. The message has put the focus on the box.
    if (!record.collectFromControls())
        return false;
    if (!record.applyWriteLimits())
        return false;

    engine.beginWrite();
    // The stack sends the last code first: the four writes, then the read-back, then a status
    // poll. Payloads are built by the engine as each frame goes out.
    pushAll(engine.stack(),
            {CMD_GET_STATUS, CMD_GET_TIMERS, CMD_GET_NAME_2, CMD_GET_NAME_1, CMD_GET_SETTINGS,
             CMD_GET_SERVICE, CMD_SET_NAME_2, CMD_SET_NAME_1, CMD_SET_TIMERS, CMD_SET_SETTINGS});
    return true;
}

void OnRead(ExchangeEngine& engine, IControlAccess& controls, const TextTable& texts) {
    if (!mayStartTransfer(engine, engine.isWriteBusy(), txt::WaitForTx, controls, texts))
        return;
    engine.beginRead();
    // Sent as service date, settings, name half 1, name half 2, timers: half 1 must arrive
    // before half 2, which shows the assembled name.
    pushAll(engine.stack(),
            {CMD_GET_TIMERS, CMD_GET_NAME_2, CMD_GET_NAME_1, CMD_GET_SETTINGS, CMD_GET_SERVICE});
}

void OnSetDefaults(MachineSettingsRecord& record, IControlAccess& controls, TextTable& texts) {
    // Name, combos, check boxes and timers; the machine keeps its settings until Write.
    record.applyDefaults();
    // Back to the user's system language for later lookups; the captions stay as they are.
    texts.matchSystemLanguage();
    controls.setComboIndex(ctl::Language, texts.currentLanguage());
}

}  // namespace kelo
