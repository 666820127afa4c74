#pragma once

// Every text id of the program, each next to its built-in text (the fallback when texts.txt
// has no text for it). Look a text up with TextTable::text(id, fallback).
//
// Ids are part of the external interface: texts.txt keys its lines by them, so they never
// change. Control captions are keyed by control id (controls/control_ids.h) instead.
namespace kelo::txt {

// -- Texts of the window and its messages --

// -- Ports and adapters --
// The Ports dialog (opened by the "Ports..." button, control 1210) and the device label.
constexpr int PortsTitle = 2040;               // "Ports"
constexpr int PortsDevicesLabel = 2041;        // "Serial devices present"
constexpr int PortsColumnDevice = 2042;        // "Device"
constexpr int PortsColumnDescription = 2043;   // "Description"
constexpr int PortsColumnManufacturer = 2044;  // "Manufacturer"
constexpr int PortsColumnSerial = 2045;        // "Serial number"
constexpr int PortsColumnUsbId = 2046;         // "USB ID"
constexpr int PortsColumnStablePath = 2047;    // "Stable path"
constexpr int PortsNumbersLabel = 2048;        // "Port numbers"
constexpr int PortsColumnNumber = 2049;        // "Port"
constexpr int PortsColumnOpens = 2050;         // "Opens"
constexpr int PortsNumberChoice = 2051;        // "&Port number:"
constexpr int PortsUseButton = 2052;           // "&Use for this port"
constexpr int PortsDefaultButton = 2053;       // "&Default"
constexpr int PortsCloseButton = 2054;         // "Close"
constexpr int PortsNotPresent = 2055;          // "not present"
constexpr int PortsNoDevice = 2056;            // "no device"
// The further line of "Port open failed" for a missing device; %1 the adapters (2058, 2059):
// "Serial adapters present: %1. Pick the machine's adapter with Ports..."
constexpr int PortsAdaptersPresent = 2057;
constexpr int PortsAdapterOnPort = 2058;  // "%1 (port %2)"
constexpr int PortsAdapterNoPort = 2059;  // "%1 (no port number)"

// -- Verified writes and the window's feedback --

// -- Hostile input --

// -- Command-line program --

// -- Texts that had no id before (installation, help, files) --

}  // namespace kelo::txt
