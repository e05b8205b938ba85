#pragma once
// The command letters the component sends, with the time-out class of each:
// the one list the operations take their time-outs from.

#include <array>
#include <stdexcept>
#include <string_view>

#include "component/vorkfprtvcl/vork_types.h"

namespace vorkfprt {

struct TVorkCommandInfo {
  char Letter;
  TVorkCmdType CmdType;  // time-out class of the request frame
  std::string_view Operations;
  int ExtraMs = 0;  // added to the time-out of the class
};

// '6' and '^' send their text stream under the external time-out; 'D' is a
// protocol command when it also prints and on generations 7, 8 and 9.
inline constexpr std::array<TVorkCommandInfo, 38> kVorkCommands = {{
    {'E', mctInternal, "StartConnection, QueryFirmwareInfo"},
    {.Letter = 'C',
     .CmdType = mctInternal,
     .Operations = "SetBaudRate, SetDisplayBaudRate",
     .ExtraMs = 500},  // speed changes answer late
    {'7', mctInternal, "SetPassword, SetOperPassword"},
    {'\\', mctInternal, "parameter queries, QueryTitle, QueryDevExStatus"},
    {'W', mctInternal, "InternalSetParameter, SetParameters"},
    {'K', mctProtocol, "CloseReceipt"},
    {'N', mctProtocol, "CloseCustomDoc (custom document)"},
    {'P', mctProtocol, "CloseCustomDoc"},
    {'S', mctProtocol, "PrintFiscalDocBuffer, CloseFiscalDoc, CancelFiscalDoc"},
    {'T', mctProtocol, "CopyFiscalDoc"},
    {'1', mctProtocol, "OpenDay"},
    {'5', mctProtocol, "XReport, ZReport"},
    {'_', mctProtocol, "XReport, XReportByDep, XReportByOper, ZReport, PrintEKL"},
    {'B', mctProtocol, "FiscalReportByNum, FiscalReportByDate, FiscalReportAll"},
    {'A', mctProtocol, "FiscalRewrite"},
    {'O', mctProtocol, "RepeatOperation"},
    {'b', mctProtocol, "ReprintDocument"},
    {'R', mctProtocol, "FeedAndCut"},
    {'6', mctInternal, "PrintNonFiscal"},
    {'^', mctInternal, "ShowDisplay"},
    {'8', mctProtocol, "ExternalPulse"},
    {'a', mctProtocol, "PrintHeader"},
    {'J', mctInternal, "QueryLastDocInfo"},
    {'G', mctInternal, "SetEcrDateTime, SynchronizeEcrDateTime"},
    {'H', mctInternal, "QueryEcrDateTime"},
    {'F', mctInternal, "SetTax"},
    {'M', mctInternal, "QueryTax"},
    {'U', mctInternal, "QueryCounter"},
    {'L', mctInternal, "QueryCounter"},
    {'D', mctInternal, "QueryResourceInfo"},
    {']', mctInternal, "SetSerialNumber"},
    {'9', mctInternal, "SetHeader"},
    {'V', mctInternal, "SetDepartName"},
    {'[', mctInternal, "SetTitle"},
    {'3', mctInternal, "EnableGraphicHeader, DisableGraphicHeader, WriteGraphic, PrintGraphic"},
    {'X', mctProtocol, "EKLZActivate"},
    {'Y', mctProtocol, "EKLZ reports"},
    {'Z', mctProtocol, "EKLZCloseArchive"},
}};

// The row of a letter; nullptr for a letter the component does not send.
constexpr const TVorkCommandInfo* FindCommand(char letter) noexcept {
  for (const auto& c : kVorkCommands)
    if (c.Letter == letter) return &c;
  return nullptr;
}

// The row of a letter the component sends; any other letter is a
// programming error.
constexpr const TVorkCommandInfo& CommandInfo(char letter) {
  const TVorkCommandInfo* c = FindCommand(letter);
  if (!c) throw std::logic_error("command letter without a row in kVorkCommands");
  return *c;
}

constexpr TVorkCmdType CommandType(char letter) { return CommandInfo(letter).CmdType; }

}  // namespace vorkfprt
