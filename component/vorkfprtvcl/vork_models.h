#pragma once
// The registers the component knows: model names and firmware tags as the
// identification reply carries them, and what each one tells about protocol
// generation, coding, versions and the EKLZ journal.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "component/vorkfprtvcl/vork_types.h"

namespace vorkfprt {

struct TVorkModelRow {
  std::u16string_view Name;      // written by the register in code page 866
  std::string_view FirmwareTag;  // the firmware version begins with it
  TVorkEcrModel Model;
  TVorkCodingType Coding;
  int EcrVersion;             // major * 256 + minor
  std::string_view ParseTag;  // the build version follows it; empty: none
  int Generation;
  bool EKLZSupported;
};

// In search order: the rows of one model name are tried as listed.
std::span<const TVorkModelRow> ModelTable() noexcept;

// What the protocol generations differ in, one row per generation. Row 0
// stands for a component that has identified no register (yet: the
// identification runs with it): it has none of the features and waits as the
// oldest registers do. Rules of single models and firmware builds stay with
// the operations that apply them.
struct TVorkGenerationRow {
  int Generation = 0;
  bool Identified = false;

  // ---- Link and status
  bool HighSpeedLink = false;          // 57600 and 115200 bit/s
  bool AckSwitchesToExternal = false;  // a busy ACK moves an internal wait to the external time-out
  bool XOnXOff = false;                // the XON/XOFF protocol: its status word bit, its shift flag
  std::uint32_t DevStatusMask = 0;     // DevStatus bits the printer status byte gives
  int ExStatusFromBuild = -1;          // extended printer status from this build on (-1: by model)
  int QuickInfoFromBuild = -1;         // quick document information, header printed ahead

  // ---- Documents
  // The V03 document protocol: composed fiscal documents, the V03 record and
  // price layouts, the document state in the status word, the customer
  // display, department names and the '_' reports. Without it: standard
  // receipts and custom documents.
  bool V03 = false;
  bool RefundCashless = false;  // operation types beyond sale, refund and cash in and out
  bool Void = false;
  bool Buying = false;
  bool BuyingVoid = false;
  int ReceiptItems = 196;           // lines of a standard receipt
  int DocProperties = 300;          // property records of a document
  int DocPropertySize = 53;         // bytes of a property record
  bool ValuePosition = false;       // property records carry a value position
  bool FiscalSignBelowAll = false;  // every property lies above the fiscal sign
  bool FiscalImprintIndex = false;  // the custom document names its fiscal imprint
  bool PaymentOnForms = false;      // forms carry receipt number, payment and change
  bool AccountNumber = false;       // documents carry an account number of digits
  bool LineTaxIndex = false;        // item lines carry their tax group
  bool OperInfoFormat = false;      // the operator is printed as number, name or both
  bool OperInfoInReceipt = false;   // ... and a standard receipt says which
  bool CombinedPayments = false;    // cash with credit or card; credit or card outside sales
  bool Taxes = false;               // programmable tax rates, tax sums in documents
  bool Barcode = false;             // barcode properties
  bool GraphicHeader = false;       // the graphic header

  // ---- Reports and records
  bool Parameters = false;         // parameters '\' and 'W', the string queries through them
  bool OldParameterBlock = false;  // the one parameter block of the oldest registers
  bool TitleOwnQuery = false;      // programmable titles read with '\' of their own
  bool SetTitle = false;
  bool SetSerialNumber = false;
  bool OpenDayFlags = false;        // shift opening carries the journal and protocol flags
  bool ReportNoZeroes = false;      // report '5' can leave zero values out
  bool ReportBuyingTotal = false;   // report '5' answers with the buying total
  bool ReportRecovery = false;      // an interrupted report is looked up in the last document
  bool FiscalReportBuying = false;  // fiscal memory report with the buying total
  bool FiscalReportAll = false;     // fiscal memory report over the whole memory
  bool FeedAndCut = false;
  int CounterDigits = 0;          // digits of a counter number in 'U'; 0: the 'L' block
  bool ResourcePrint = false;     // the resource query can print
  bool ResourceProtocol = false;  // the resource query is a protocol command
  int DocInfoSize = 42;           // bytes of the last-document record
};

// The row of a generation; row 0 for a number no register has.
const TVorkGenerationRow& GenerationRow(int generation) noexcept;
std::span<const TVorkGenerationRow> GenerationTable() noexcept;

// The row for a model name and firmware version (raw bytes, up to their 0x00);
// nullptr when the name is unknown or none of its tags matches.
const TVorkModelRow* FindModelRow(std::span<const std::uint8_t> name,
                                  std::span<const std::uint8_t> firmware) noexcept;

// The version written after Tag at the start of Text, as major * 256 + minor
// ("3.2" gives 0x302, "5" gives 0x500); 0 when Text does not begin with Tag.
int ParseVersionSuffix(std::string_view text, std::string_view tag) noexcept;

// A model name in code page 866 (the bytes the register sends).
std::string ModelNameBytes(std::u16string_view name);

}  // namespace vorkfprt
