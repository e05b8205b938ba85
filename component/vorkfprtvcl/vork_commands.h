#pragma once
// The command letters the component sends, with the time-out class of each.

#include <array>
#include <optional>
#include <string_view>

#include "component/vorkfprtvcl/vork_types.h"

namespace vorkfprt {

struct TVorkCommandInfo {
  char Letter;
  TVorkCmdType CmdType;  // time-out class of the request frame
  std::string_view Operations;
};

// '6' and '^' send their text stream under the external time-out; 'D' is a
// protocol command when it also prints.
inline constexpr std::array<TVorkCommandInfo, 38> kVorkCommands = {{
    {'E', mctInternal, "StartConnection, QueryFirmwareInfo"},
    {'C', mctInternal, "SetBaudRate, SetDisplayBaudRate"},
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

constexpr std::optional<TVorkCmdType> CommandType(char letter) noexcept {
  for (const auto& c : kVorkCommands)
    if (c.Letter == letter) return c.CmdType;
  return std::nullopt;
}

}  // namespace vorkfprt
