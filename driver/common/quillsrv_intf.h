#pragma once
// The four interfaces of the low-level server object: what a Quillon driver
// instance reaches a serial port, its line protocol and its exchanges through.
//
// One object implements all four; the object lives as long as somebody holds
// one of its interfaces (std::shared_ptr), and any interface gives the others
// through QueryKv<I>() (null when the object does not offer it). The same
// interfaces are offered by the object in the driver's own process
// (TQuillsrv45) and by the proxy of an object in the equipment server.
//
// Members report no failure of their own: the outcome of a port or exchange
// operation is read afterwards through IKvError (ERResult, ERDescription).
// The one exception is the proxy of a remote object, whose members raise
// EErrorDrv(-13) when the call cannot reach the server (link lost, server
// gone): a call that did not happen is never reported as done.
//
// Texts cross as WideString; the object keeps them as 8-bit text (code page
// 1251). Command and answer bytes cross as bytes.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "driver/common/tech_thread.h"
#include "platform/text/text.h"

namespace quillon {

using fiscal::WideString;

class IKvUnknown {
 public:
  virtual ~IKvUnknown() = default;
};

// The interface I of the object behind `p`, or null.
template <class I, class From>
std::shared_ptr<I> QueryKv(const std::shared_ptr<From>& p) {
  return std::dynamic_pointer_cast<I>(p);
}

class IKvLocalServer : public virtual IKvUnknown {
 public:
  // The client computer's name: first part of the port owner text and the name
  // in the log's first line.
  virtual WideString LSRemoteMachineName() = 0;
  virtual void SetLSRemoteMachineName(const WideString& value) = 0;
  // The client application's name: second part of the owner text.
  virtual WideString LSRemoteApplicationName() = 0;
  virtual void SetLSRemoteApplicationName(const WideString& value) = 0;
  // The client driver's name: third part of the owner text.
  virtual WideString LSRemoteDriverName() = 0;
  virtual void SetLSRemoteDriverName(const WideString& value) = 0;
  // The equipment server's version "a.b.c.d"; empty for the in-process object.
  virtual WideString LSVersion() = 0;
  // The exchange log; switching writes the creation line.
  virtual bool LSLogEnabled() = 0;
  virtual void SetLSLogEnabled(bool value) = 0;
};

class IKvPortConnect : public virtual IKvUnknown {
 public:
  virtual std::int32_t PCCommNumber() = 0;
  virtual void SetPCCommNumber(std::int32_t value) = 0;  // 1..32
  virtual std::int32_t PCBaudRate() = 0;                 // index of kBaudRateTable
  virtual void SetPCBaudRate(std::int32_t value) = 0;    // 3 4 5 7 9 10 12 14 18
  virtual bool PCConnected() = 0;
  virtual void SetPCConnected(bool value) = 0;
  virtual std::int32_t PCProtocol() = 0;
  virtual void SetPCProtocol(std::int32_t value) = 0;  // 0..3
  virtual std::int32_t PCACKTimeout() = 0;
  virtual void SetPCACKTimeout(std::int32_t value) = 0;
  virtual std::int32_t PCENQCount() = 0;
  virtual void SetPCENQCount(std::int32_t value) = 0;
  virtual std::int32_t PCENQTimeout() = 0;
  virtual void SetPCENQTimeout(std::int32_t value) = 0;
  // The current protocol's default time-outs.
  virtual void PCSetDefault() = 0;
};

class IKvError : public virtual IKvUnknown {
 public:
  // Result of the last port or exchange operation: 0, -1, -3, -6, -11, -14.
  virtual std::int32_t ERResult() = 0;
  // Its text: empty, or the port table's message with -14.
  virtual WideString ERDescription() = 0;
};

class IKvExecutive : public virtual IKvUnknown {
 public:
  // One exchange: sends `command` (at most kTechBufferSize bytes), waits for
  // the exchange thread and leaves the answer in `answer` when ERResult is 0
  // (else `answer` is empty). `secrets` marks the command bytes the exchange
  // log shows masked. Calls of all clients of one object are served one after
  // the other.
  virtual void SERun(std::span<const std::uint8_t> command, std::vector<std::uint8_t>& answer,
                     bool waitResponse, std::int32_t intProtocol,
                     std::span<const TTechSecretRange> secrets) = 0;
};

// Protocol numbers of SetPCProtocol.
inline constexpr std::int32_t kKvProtocolOrnik1 = 0;
inline constexpr std::int32_t kKvProtocolOrnik2 = 1;
inline constexpr std::int32_t kKvProtocolVorkel = 2;
inline constexpr std::int32_t kKvProtocolShtrih = 3;

}  // namespace quillon
