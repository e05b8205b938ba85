#pragma once
// The component's traffic log: the raw bytes sent to the register in
// VorkelFPrtW.log and those received in VorkelFPrtR.log, in the state
// directory ($XDG_STATE_HOME/fiscal-drivers, files 0600). Password bytes of
// every request, and its check value (which gives away the password's byte
// sum), are written as '*'.
//
// Immediate mode writes every chunk as it passes; on-failure mode keeps the
// bytes of the current request and writes them only when the exchange ends in
// a malformed reply or a device error.

#include <cstdint>
#include <string>
#include <vector>

namespace vorkfprt {

enum class TVorkTrafficLogMode : std::uint8_t { Off, Immediate, OnFailure };

class TVorkTrafficLog {
 public:
  TVorkTrafficLog() = default;
  ~TVorkTrafficLog();
  TVorkTrafficLog(const TVorkTrafficLog&) = delete;
  TVorkTrafficLog& operator=(const TVorkTrafficLog&) = delete;

  // Creates both files anew (nothing when the mode is Off). A log that cannot
  // be created is left closed: logging never stops the register's work.
  void Open(TVorkTrafficLogMode mode);
  void Close();
  bool IsOpen() const noexcept { return sent_ >= 0 || received_ >= 0; }

  // secretOffset/secretCount: bytes of the chunk to mask.
  void Sent(const void* data, int size, int secretOffset, int secretCount);
  void Received(const void* data, int size);
  // A new request begins: forget the previous exchange (on-failure mode).
  void RequestStarted();
  // The exchange failed, but the command goes on to find out what became of
  // it (a recovery): keep it apart until the command's outcome is known.
  void HoldExchange();
  // The command failed: write the held exchanges and the current one
  // (on-failure mode). Or it did not: forget the held ones.
  void ExchangeFailed();
  void DropHeld();

  // The directory of the two files.
  static std::string Directory();

 private:
  static void Append(int fd, const std::uint8_t* data, std::size_t size);

  TVorkTrafficLogMode mode_ = TVorkTrafficLogMode::Off;
  int sent_ = -1;
  int received_ = -1;
  std::vector<std::uint8_t> sentBuffer_;
  std::vector<std::uint8_t> receivedBuffer_;
  std::vector<std::uint8_t> heldSent_;
  std::vector<std::uint8_t> heldReceived_;
};

}  // namespace vorkfprt
