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
// EErrorDrv(-13) with the cause in its text when the call cannot reach the
// server (link lost, server gone): a call that did not happen is never
// reported as done.
//
// Texts cross as WideString; the object keeps them as 8-bit text (code page
// 1251). Command and answer bytes cross as bytes.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "driver/common/quillsrv_members.h"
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

// Every member but SERun is declared from the lists of quillsrv_members.h.
#define QUILLSRV_PURE(Intf, Name, Kind, Type) QUILLSRV_PURE_##Kind(Name, Type)
#define QUILLSRV_PURE_Property(Name, Type) \
  virtual Type Name() = 0;                 \
  virtual void Set##Name(TKvIn<Type> value) = 0;
#define QUILLSRV_PURE_ReadOnly(Name, Type) virtual Type Name() = 0;
#define QUILLSRV_PURE_Outcome(Name, Type) virtual Type Name() = 0;
#define QUILLSRV_PURE_Action(Name, Type) virtual void Name() = 0;
#define QUILLSRV_PURE_Custom(Name, Type)

class IKvLocalServer : public virtual IKvUnknown {
 public:
  QUILLSRV_LOCAL_SERVER_MEMBERS(QUILLSRV_PURE)
};

class IKvPortConnect : public virtual IKvUnknown {
 public:
  QUILLSRV_PORT_CONNECT_MEMBERS(QUILLSRV_PURE)
};

class IKvError : public virtual IKvUnknown {
 public:
  QUILLSRV_ERROR_MEMBERS(QUILLSRV_PURE)
};

class IKvExecutive : public virtual IKvUnknown {
 public:
  // One exchange (the Custom row of the list): sends `command` (at most
  // kTechBufferSize bytes), waits for the exchange thread and leaves the
  // answer in `answer` when ERResult is 0 (else `answer` is empty).
  // `commandSecrets` and `answerSecrets` mark the bytes of the command and of
  // the answer (offsets from their first byte) that the exchange log shows
  // masked: passwords, and the settings fields that hold them. Calls of all
  // clients of one object are served one after the other.
  virtual void SERun(std::span<const std::uint8_t> command, std::vector<std::uint8_t>& answer,
                     bool waitResponse, std::int32_t intProtocol,
                     std::span<const TTechSecretRange> commandSecrets,
                     std::span<const TTechSecretRange> answerSecrets) = 0;
};

#undef QUILLSRV_PURE_Custom
#undef QUILLSRV_PURE_Action
#undef QUILLSRV_PURE_Outcome
#undef QUILLSRV_PURE_ReadOnly
#undef QUILLSRV_PURE_Property
#undef QUILLSRV_PURE

// Offered besides the four interfaces by the proxy of an object in the
// equipment server: the state of its link.
class IKvLink : public virtual IKvUnknown {
 public:
  // The link is gone (the server ended, or stopped answering): every member
  // raises EErrorDrv(-13) from now on.
  virtual bool LinkLost() = 0;
};

// Protocol numbers of SetPCProtocol.
inline constexpr std::int32_t kKvProtocolOrnik1 = 0;
inline constexpr std::int32_t kKvProtocolOrnik2 = 1;
inline constexpr std::int32_t kKvProtocolVorkel = 2;
inline constexpr std::int32_t kKvProtocolShtrih = 3;

}  // namespace quillon
