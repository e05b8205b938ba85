#pragma once
// What a register keeps besides its identification and status: device
// parameters, clock, tax groups, counters, fiscal memory resources, header
// lines, department names, titles and the record of the last document, with
// the commands that read and program them.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "emulators/vorkel/vorkel_frame.h"

namespace vorkel_emu {

// Letters answered from the record store.
inline constexpr std::string_view kRecordLetters = "WJGHFMULD]9V[A";

// The last document, as the 'J' record reports it.
struct LastDocument {
  unsigned oper = 1;
  unsigned number = 1;
  std::string date = "01012026";  // DDMMYYYY
  std::string time = "0000";      // HHMM
  std::string type = "00";        // '0' and the type character
  std::string sum = "0.00";       // two decimals
  unsigned receipt = 0;
  unsigned report = 0;
  std::string buyingSum = "0.00";
};

struct CounterValue {
  unsigned count = 0;
  std::string sum = "0.00";
};

struct TaxGroup {
  unsigned rate = 0;  // hundredths of a percent
  std::string name;
  std::string date = "01012026";
};

struct RecordStore {
  // How this model lays out its replies.
  int generation = 9;
  std::size_t docInfoSize = 54;   // 42, 48, 49 (the six-digit layout), 54 or 70
  std::size_t resourceSize = 41;  // 36 or 41
  std::size_t rewriteSize = 43;   // 43, 44 or 46

  // Parameter values by read number (decimal text or text in the register's
  // code page); writes land here through the write-to-read number table.
  std::map<unsigned, std::string> parameters;
  // Settings that can only be written, by write number.
  std::map<unsigned, unsigned> writeOnly;
  // The old parameter block of generations 1, 2 and 6.
  unsigned oldTimeout = 0;
  unsigned oldFlags = 0;

  std::string clockDate = "01012026";
  std::string clockTime = "0000";
  std::array<TaxGroup, 5> taxes{};
  std::map<unsigned, CounterValue> counters;
  std::optional<LastDocument> lastDocument;  // unset: none printed yet
  std::array<std::string, 4> headerLines{};
  std::map<unsigned, std::string> departNames;
  std::map<unsigned, std::string> titles;
  std::string serialNumber, regNumber, taxPayerNumber;
  unsigned rewritesLeft = 4, shiftsLeft = 2000, lastFiscalReport = 0, lastDayClosing = 0;
  std::string shiftDate = "01012026", shiftTime;  // shiftTime empty: no shift yet
  std::optional<unsigned> journalRest;            // registers with a journal
  unsigned rewriteResult = 0;                     // the digit the 'A' reply carries
  // The sale and buying totals that reports answer with (two decimals).
  std::string reportSales = "0.00", reportBuying = "0.00";
  Bytes lastRewrite;                              // data of the last 'A' request
};

// The reply to a request of one of kRecordLetters.
Reply AnswerRecord(RecordStore& store, const Request& request);
// The value behind a parameter query number, if the store has one.
std::optional<std::string> ParameterValue(const RecordStore& store, unsigned number);
// The 'J' record of the store in its size.
Bytes DocInfoRecord(const RecordStore& store);
// The store of a register model (by profile name) as it leaves the factory.
RecordStore RecordsForModel(std::string_view name);

}  // namespace vorkel_emu
