#pragma once
// Enumerations of the register component. Hosts pass and read them as ordinal
// numbers, so the order of the values is part of the interface.

#include <cstdint>

namespace vorkfprt {

enum TVorkConnState : std::uint8_t {
  mcsNone,
  mcsIdle,
  mcsWriting,
  mcsReading,
  mcsNoResponse,
  mcsPrinterError,
  mcsDisplayError
};

// Time-out class of a command.
enum TVorkCmdType : std::uint8_t { mctInternal, mctProtocol, mctExternal };

enum TVorkEcrModel : std::uint8_t {
  memUnknown,
  memTaF,
  memTbF,
  memTcK,
  memTaK,
  memTaFMD,
  memTbK,
  memTdK,
  memTeK,
  memTeFAZ,
  memTfSF,
  memTgFKZ,
  memTcFAZ,
  memTdFAZ
};

enum TVorkProtocol : std::uint8_t { mprUnknown, mprBS, mprXOnXoff };

enum TVorkCodingType : std::uint8_t { mctGeneral, mctMoldavian, mctAzerbaijani, mctBelarussian };

enum TVorkDocStatus : std::uint8_t {
  mdsUnknown,
  mdsClosed,
  mdsCached,
  mdsOpened,
  mdsTotal,
  mdsCompleted,
  mdsReceipt,
  mdsCustom,
  mdsForm
};

enum TVorkOperType : std::uint8_t {
  motUnknown,
  motSale,
  motRefund,
  motRefundCashless,
  motVoid,
  motCashIn,
  motCashOut,
  motBuying,
  motBuyingRefund,
  motBuyingVoid,
  motDayOpening,
  motXReport,
  motZReport
};

// The kind of a document line. Hosts pass these as ordinal numbers: the
// underlying type keeps any number they pass, so it can be range-checked.
enum TVorkItemType : int {
  mitItem,
  mitPercentAdj,
  mitAmountAdj,
  mitVoidItem,
  mitVoidPercentAdj,
  mitVoidAmountAdj
};

// How a receipt is paid.
enum TVorkPayType : int { mptCash, mptCredit, mptCard, mptCashCredit, mptCashCard };

// How the operator is printed: number, name or both.
enum TVorkOperInfo : int { moiNumber, moiName, moiNumberName };

}  // namespace vorkfprt
