#pragma once

// Every text id of the program, each next to its built-in text (the fallback when texts.txt
// has no text for it). Look a text up with TextTable::text(txt::Name), or
// TextTable::text(id, fallback) where the caller has a fallback of its own.
//
// Ids are part of the external interface: texts.txt keys its lines by them, so they never
// change. Control captions are keyed by control id (controls/control_ids.h) instead.
namespace kelo::txt {

// A text id and its built-in text.
struct TextId {
    int id;
    const char16_t* fallback;
};

// -- Texts of the window and its messages --
// In id order. The event labels' trailing blanks line the date up behind the label; an empty
// built-in text means nothing is shown when texts.txt has none.

inline constexpr TextId DefaultName{104, u"Insert Name Here"};
inline constexpr TextId AuxInLabel{105, u"Aux In = "};
inline constexpr TextId AuxOutLabel{106, u"Aux Out = "};
inline constexpr TextId InputAuxInOff{107, u"aux-in off,"};
inline constexpr TextId InputAuxInOn{108, u"aux-in on,"};
inline constexpr TextId BackStopLabel{109, u"BackStop Timer = "};
inline constexpr TextId StatusBatOff{110, u"Bat off,"};
inline constexpr TextId StatusBatOn{111, u"Bat on,"};
inline constexpr TextId InputCaseClosed{112, u"Case closed,"};
inline constexpr TextId InputCaseOpen{113, u"Case open,"};
inline constexpr TextId EventVovovuzoredActivation{114, u"Vovovuzored Activation at "};
inline constexpr TextId InputOsOff{117, u"OS off,"};
inline constexpr TextId InputOsOn{118, u"OS on,"};
inline constexpr TextId EventPrefix{119, u"Event = "};
inline constexpr TextId FaultSuppressLabel{120, u"Fault Suppress = "};
inline constexpr TextId InputFireOff{121, u"fire off,"};
inline constexpr TextId InputFireOn{122, u"fire on,"};
inline constexpr TextId FluidLow{123, u"Fluid Low"};
inline constexpr TextId FluidOk{124, u"Fluid Ok"};
inline constexpr TextId FluidStatusLabel{125, u"Fluid Status = "};
inline constexpr TextId EventInputChange{126, u"Input Change at           "};
inline constexpr TextId InputPolarityLabel{127, u"Input Polarity = "};
inline constexpr TextId Latching{128, u"Latching"};
inline constexpr TextId StatusLowFluidOff{129, u"Low flu off,"};
inline constexpr TextId StatusLowFluidOn{130, u"Low flu on,"};
inline constexpr TextId MachineAddressLabel{131, u"Machine Address = "};
inline constexpr TextId MachineNameLabel{132, u"Machine Name = "};
inline constexpr TextId MainFaultLabel{133, u"Main Fault = "};
inline constexpr TextId StatusMainsOff{134, u"Mains off,"};
inline constexpr TextId StatusMainsOn{135, u"Mains on,"};
inline constexpr TextId NormallyClosed{136, u"N/C"};
inline constexpr TextId NormallyOpen{137, u"N/O"};
inline constexpr TextId NextServicePrefix{138, u"Next due "};
inline constexpr TextId StatusNoFluidOff{139, u"No flu off,"};
inline constexpr TextId StatusNoFluidOn{140, u"No flu on,"};
inline constexpr TextId NonLatching{141, u"Non Latching"};
inline constexpr TextId Off{142, u"Off"};
inline constexpr TextId On{143, u"On"};
inline constexpr TextId EventPanicActivation{145, u"Panic Activation at       "};
inline constexpr TextId InputPirOff{146, u"PIR off"};
inline constexpr TextId InputPirOn{147, u"PIR on,"};
inline constexpr TextId PowerSaveLabel{148, u"Power Save = "};
inline constexpr TextId StatusReadyOff{149, u"Ready off,"};
inline constexpr TextId StatusReadyOn{150, u"Ready on,"};
inline constexpr TextId RetrigLabel{151, u"Retrig Timer = "};
inline constexpr TextId RunLabel{152, u"Run Timer = "};
inline constexpr TextId EventSaiModeEnded{153, u"SAI Mode Ended at        "};
inline constexpr TextId EventSaiModeStarted{154, u"SAI Mode Started at       "};
inline constexpr TextId EventServiceReset{155, u"Service Reset at         "};
inline constexpr TextId InputSetOff{156, u"set off,"};
inline constexpr TextId InputSetOn{157, u"set on,"};
inline constexpr TextId InputSmokeOff{158, u"smoke off,"};
inline constexpr TextId InputSmokeOn{159, u"smoke on,"};
inline constexpr TextId EventStatusChange{160, u"Status Change at           "};
inline constexpr TextId StatusSysFault{161, u"Sys fault"};
inline constexpr TextId StatusSysOk{162, u"Sys ok,"};
inline constexpr TextId EventSystemActivation{163, u"System Activation at      "};
inline constexpr TextId EventSystemActivationEnd{164, u"System Activation End at  "};
inline constexpr TextId SystemFault{165, u"System Fault"};
inline constexpr TextId SystemOk{166, u"System Ok"};
inline constexpr TextId EventSystemPowerDown{167, u"System Power-Down at      "};
inline constexpr TextId EventSystemPowerUp{168, u"System Power-Up at       "};
inline constexpr TextId EventSystemRetrigger{169, u"System Retriger at        "};
inline constexpr TextId EventSystemSet{170, u"System Set at             "};
inline constexpr TextId SystemStatusLabel{171, u"System Status = "};
inline constexpr TextId EventSystemUnset{172, u"System Unset at           "};
inline constexpr TextId StatusTempErrOff{173, u"Temp-err off,"};
inline constexpr TextId StatusTempErrOn{174, u"Temp-err on,"};
inline constexpr TextId EventTestActivation{175, u"Test Activation at        "};
inline constexpr TextId InputTestOff{176, u"test off,"};
inline constexpr TextId InputTestOn{177, u"test on,"};
inline constexpr TextId ClockPrefix{178, u"Time:"};
inline constexpr TextId TrigRelayLabel{179, u"Trig Relay = "};
inline constexpr TextId ReportTitle{181, u"KELO CONFIGURATION SETTINGS\n"};
inline constexpr TextId VoltageApplied{182, u"Voltage Applied"};
inline constexpr TextId VoltageRemoved{183, u"Voltage Removed"};
// the status line at start; empty without a text
inline constexpr TextId StartStatus{184, u""};
// incomplete reply, link still good
inline constexpr TextId NoReply{185, u""};
inline constexpr TextId NoTimers{186, u"No Timers Available"};
inline constexpr TextId Connect{187, u"Connect"};
inline constexpr TextId NotConnected{188, u"STATUS: Not connected"};
// before the version text on the status line
inline constexpr TextId ReplyPrefix{189, u""};
inline constexpr TextId InputsPrefix{190, u"***Inputs = "};
inline constexpr TextId StatusPrefix{191, u"***Status = "};
inline constexpr TextId WaitForRx{192, u"Wait for Rx to complete"};
inline constexpr TextId NoPortOpen{193, u"Error \nNo port open"};
inline constexpr TextId RetrigRange{194, u"Retrig range is \n 100s to 250s"};
inline constexpr TextId ConfirmClose{195, u"Confirm \n Close Port"};
inline constexpr TextId LinkStopped{196, u"STATUS: Link is stopped"};
inline constexpr TextId ConfigFailed{197, u"Port Config Failed"};
inline constexpr TextId Close{198, u"Close"};
inline constexpr TextId OpenFailed{199, u"Port open failed"};
inline constexpr TextId WaitForTx{200, u"Wait for Tx to complete"};
inline constexpr TextId ConfirmExit{201, u"Confirm Exit"};
inline constexpr TextId HelpNotFound{202, u"Help files not found !\n Navigate to find"};
inline constexpr TextId ManualFileName{203, u"kelo manual.pdf"};
// option list of the combo box, items separated by byte 0xA4
inline constexpr TextId TrigRelayModes{2000, u""};
inline constexpr TextId MainFaultModes{2001, u""};
inline constexpr TextId AuxInModes{2002, u""};
inline constexpr TextId AuxOutModes{2003, u""};
// %1 records received, %2 the bound 1360
inline constexpr TextId GetAllProgress{2010, u"Get All: %1 of %2 records"};
// %1 the path, %2 the reason
inline constexpr TextId ReportSaveFailed{2020, u"Could not save the settings report to %1:\n%2"};
// %1 the number, %2 the profile file
inline constexpr TextId PortNotStored{2030, u"The COM port number %1 could not be stored in %2."};

// -- Ports and adapters --
// The Ports dialog (opened by the "Ports..." button, control 1210) and the device label.
inline constexpr TextId PortsTitle{2040, u"Ports"};
inline constexpr TextId PortsDevicesLabel{2041, u"Serial devices present"};
inline constexpr TextId PortsColumnDevice{2042, u"Device"};
inline constexpr TextId PortsColumnDescription{2043, u"Description"};
inline constexpr TextId PortsColumnManufacturer{2044, u"Manufacturer"};
inline constexpr TextId PortsColumnSerial{2045, u"Serial number"};
inline constexpr TextId PortsColumnUsbId{2046, u"USB ID"};
inline constexpr TextId PortsColumnStablePath{2047, u"Stable path"};
inline constexpr TextId PortsNumbersLabel{2048, u"Port numbers"};
inline constexpr TextId PortsColumnNumber{2049, u"Port"};
inline constexpr TextId PortsColumnOpens{2050, u"Opens"};
inline constexpr TextId PortsNumberChoice{2051, u"&Port number:"};
inline constexpr TextId PortsUseButton{2052, u"&Use for this port"};
inline constexpr TextId PortsDefaultButton{2053, u"&Default"};
inline constexpr TextId PortsCloseButton{2054, u"Close"};
inline constexpr TextId PortsNotPresent{2055, u"not present"};
inline constexpr TextId PortsNoDevice{2056, u"no device"};
// The further line of "Port open failed" for a missing device; %1 the adapters (2058, 2059).
inline constexpr TextId PortsAdaptersPresent{
    2057, u"Serial adapters present: %1. Pick the machine's adapter with Ports..."};
inline constexpr TextId PortsAdapterOnPort{2058, u"%1 (port %2)"};
inline constexpr TextId PortsAdapterNoPort{2059, u"%1 (no port number)"};

// -- Verified writes and the window's feedback --
// Label 1220 after a Write whose read-back matched what was sent; %1 the time (HH:MM:SS).
inline constexpr TextId WrittenAndVerified{2080, u"Written and verified at %1"};
// First line of the warning after a Write whose read-back differs; one line 2082 per field.
inline constexpr TextId WriteDiffers{2081, u"The machine does not hold what was written:"};
// %1 the field in the window's words, %2 the value sent, %3 the value the machine holds.
inline constexpr TextId WriteFieldDiffers{2082, u"%1: sent %2, machine holds %3"};
inline constexpr TextId WriteNotVerified{
    2083,
    u"The settings were sent, but they could not be verified: the machine's answer to "
    u"reading them back did not arrive complete."};
// The machine name as a field of warning 2081.
inline constexpr TextId NameField{2084, u"Name"};
// An option combo box without a selected item, as a value of warning 2081.
inline constexpr TextId NoItem{2085, u"(none)"};
// Set Service asks first; %1 the next-due date it will give (MM/DD/YY).
inline constexpr TextId ConfirmSetService{2086, u"Reset the service timer? Next service due %1"};
// Tooltip of the status line; %1 complete, %2 incomplete replies since Connect.
inline constexpr TextId ReplyCounts{2087, u"Replies since Connect: %1 complete, %2 incomplete"};
// Get All's progress while the event pointer is known: %1 records received, %2 the records
// the pointer counts.
inline constexpr TextId GetAllProgressAbout{2088, u"Get All: %1 of about %2 records"};

// -- Hostile input --
// The first line of the event list once its oldest lines have been dropped to keep it bounded.
inline constexpr TextId OlderLinesDropped{2100, u"\u2026 older lines dropped"};

// -- Command-line program --

// -- Texts that had no id before (installation, help, files) --

// Why a serial device could not be opened, the line after "Port open failed": %1 the device.
inline constexpr TextId PortMissing{
    2120,
    u"%1: no such device. Check that the USB adapter is plugged in and that the port "
    u"number is right."};
inline constexpr TextId PortBusy{
    2121, u"%1: busy, held by another program. Close that program and try again."};
inline constexpr TextId PortNoPermission{
    2122, u"%1: permission denied. Add your user to the dialout group and log in again."};
// %2 the system's reason
inline constexpr TextId PortCannotOpen{2123, u"%1: cannot be opened (%2)."};
inline constexpr TextId PortNotSerial{2124, u"%1: not a serial port."};
inline constexpr TextId PortNumberUnassigned{2125,
                                             u"No serial device is set up for this port number."};
inline constexpr TextId PortNumberOutOfRange{
    2126, u"No serial device belongs to this port number. Enter a port number from 1 to 9."};
// Save of the event list: %1 the file, %2 the reason.
inline constexpr TextId EventLogCannotCreate{
    2127, u"The event list could not be saved: %1 cannot be created.\n%2"};
inline constexpr TextId EventLogDiskFull{2128, u"Disk full while accessing %1."};
// The window's own texts that no control id names.
inline constexpr TextId ComLabel{2129, u"COM"};
inline constexpr TextId AboutButton{2130, u"About..."};
inline constexpr TextId AboutMenuEntry{2131, u"&About Kelo Configuration..."};
inline constexpr TextId AboutTitle{2132, u"About KELO Configuration"};
inline constexpr TextId AboutVersionLine{2133, u"KELO Configuration Version %1"};
inline constexpr TextId AboutOk{2134, u"OK"};
// Tip of the device label: %1 the COM name, %2 what it opens.
inline constexpr TextId PortDeviceTip{2135, u"%1 opens %2"};
// What screen readers say for controls without a caption of their own.
inline constexpr TextId PortNumberName{2136, u"COM port number"};
inline constexpr TextId LinkStatusName{2137, u"Link status"};
inline constexpr TextId MachineClockName{2138, u"Machine clock"};
inline constexpr TextId NextServiceName{2139, u"Next service"};
inline constexpr TextId DownloadProgressName{2140, u"Download progress"};
inline constexpr TextId StatusLightDescription{2141, u"Status light, set by the machine"};
inline constexpr TextId AppIconName{2142, u"Application icon"};
inline constexpr TextId MachineAddressName{2143, u"Machine address"};
inline constexpr TextId MachineNameName{2144, u"Machine name"};
inline constexpr TextId RemoteUnitName{2145, u"Remote unit"};
// The standard messages of a numeric edit box holding no number or one out of range
// (%1 and %2 the bounds).
inline constexpr TextId EnterInteger{2146, u"Enter an integer."};
inline constexpr TextId EnterIntegerBetween{2147, u"Enter an integer between %1 and %2."};

// Save (the event log) failed for another reason than a full disk: %1 the file, %2 the reason.
inline constexpr TextId EventLogNotSaved{2070, u"The event list could not be saved to %1:\n%2"};
// Why a file was not written: the chosen name is a link that another user owns.
inline constexpr TextId ForeignLink{2071, u"It is a link owned by another user."};
// Why a file was not written: the pipe or device did not take the data in time.
inline constexpr TextId NotReadInTime{2072, u"Nothing read the data in time."};

// Command-line programs.
// --trace named a file that cannot be written (%1 the file, %2 the reason).
inline constexpr TextId TraceNotWritten{2170, u"The trace file %1 cannot be written:\n%2"};

}  // namespace kelo::txt
