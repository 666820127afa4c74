#pragma once

// Identifiers of the main window's controls. They are part of the external interface:
// texts.txt retitles controls by these numbers, so they never change.
namespace kelo::ctl {

constexpr int Exit = 1;
constexpr int MachineAddress = 1002;  // hidden edit box
constexpr int RetrigTime = 1003;
constexpr int BackStopTime = 1004;
constexpr int RunTime = 1005;
constexpr int MonitorButton = 1007;  // hidden, disabled
constexpr int BattOk = 1008;
constexpr int MainsOk = 1009;
constexpr int Ready = 1010;
constexpr int LowOk = 1013;
constexpr int FluidOk = 1014;
constexpr int SysOk = 1015;
constexpr int HtError = 1016;
constexpr int Heat = 1017;
constexpr int WriteButton = 1018;
constexpr int ReadButton = 1020;
constexpr int TransferProgress = 1021;
constexpr int CalibrationProgress = 1023;
constexpr int PortNumber = 1024;
constexpr int ConnectButton = 1026;
constexpr int AuxOutNormallyClosed = 1027;
constexpr int AuxOutLatching = 1028;
constexpr int Calibrate = 1029;
constexpr int FaultSuppressOn = 1030;
constexpr int MainFaultNormallyClosed = 1031;
constexpr int MainFaultLatching = 1032;
constexpr int TrigRelayNormallyClosed = 1033;
constexpr int TrigRelayLatching = 1034;
constexpr int GetAllButton = 1041;
constexpr int SetDateButton = 1042;
constexpr int AuxOutMode = 1045;
constexpr int SaveAllButton = 1050;
constexpr int HelpButton = 1051;
constexpr int AuxInMode = 1052;
constexpr int EventList = 1055;
constexpr int RemoteSelector = 1057;  // hidden
constexpr int VoltageApplied = 1058;
constexpr int MachineName = 1059;  // hidden edit box
constexpr int SetDefaultsButton = 1060;
constexpr int MainFaultMode = 1061;
constexpr int TrigRelayMode = 1062;
constexpr int ClockLine = 1063;
constexpr int ClearEventsButton = 1065;
constexpr int SaveEventsButton = 1066;
constexpr int PowerSaveOn = 1067;
constexpr int SetServiceButton = 1070;
constexpr int StatusLine = 1071;
constexpr int ServiceLine = 1072;
constexpr int Picture = 1074;  // hidden
constexpr int RetrigLabel = 1075;
constexpr int BackStopLabel = 1076;
constexpr int RunLabel = 1077;
constexpr int TimersGroup = 1078;
constexpr int RemoteGroup = 1079;  // hidden
constexpr int UsbGroup = 1080;
constexpr int StatusGroup = 1081;
constexpr int InputPolarityGroup = 1082;
constexpr int PowerSaveGroup = 1083;
constexpr int MachineIdGroup = 1084;
constexpr int AddressLabel = 1085;
constexpr int EventsGroup = 1086;
constexpr int DateServiceGroup = 1087;
constexpr int DateFormatHint = 1088;
constexpr int AuxOutGroup = 1089;
constexpr int FaultSuppressGroup = 1090;
constexpr int AuxInGroup = 1091;
constexpr int MainFaultGroup = 1092;
constexpr int TrigRelayGroup = 1093;
constexpr int UploadDownloadGroup = 1094;
constexpr int Language = 1095;
constexpr int FluidCalibrationGroup = 1097;

// Our own additions, outside the range of the original controls.
constexpr int GetAllProgress = 1200;  // label shown only while a Get All download runs
constexpr int PortsButton = 1210;     // USB group: opens the Ports dialog
constexpr int WriteResult = 1220;     // UPLOAD/DOWNLOAD group: "Written and verified at ..."

// Whether the control's text is a caption rather than data: false for the edit boxes, the combo
// boxes, the event list and the progress bars, whose contents are what the machine gets or
// what it sent, and for the picture; true for every other control.
constexpr bool hasCaption(int id) {
    switch (id) {
        case MachineAddress:
        case RetrigTime:
        case BackStopTime:
        case RunTime:
        case PortNumber:
        case MachineName:
        case AuxOutMode:
        case AuxInMode:
        case MainFaultMode:
        case TrigRelayMode:
        case Language:
        case RemoteSelector:
        case EventList:
        case TransferProgress:
        case CalibrationProgress:
        case Picture:
            return false;
        default:
            return true;
    }
}

}  // namespace kelo::ctl
