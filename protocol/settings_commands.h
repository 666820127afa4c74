#pragma once

namespace kelo {

class ExchangeEngine;
class MachineSettingsRecord;
class IControlAccess;
class TextTable;

// The Write, Read and Set Defaults buttons. They only push codes; the engine sends them.
// True when Write queued its codes (no message stopped it).
bool OnWrite(ExchangeEngine& engine, MachineSettingsRecord& record, IControlAccess& controls,
             const TextTable& texts);
void OnRead(ExchangeEngine& engine, IControlAccess& controls, const TextTable& texts);
void OnSetDefaults(MachineSettingsRecord& record, IControlAccess& controls, TextTable& texts);

}  // namespace kelo
