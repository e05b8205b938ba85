#pragma once
// TQuillsrv45, the low-level server object: one logical device's serial port,
// line protocol and exchanges, behind the four interfaces of quillsrv_intf.h.
// It owns one exchange thread of the class the protocol selects (none until
// the first valid SetPCProtocol) and one exchange log (off until
// SetLSLogEnabled(true)).
//
// Two builds of one behaviour: the in-process object a driver creates when its
// logical device names no machine, and the object the equipment server makes
// for each client connection (Options::Remote), which differs only in its
// version text and in the creation line of its log.
//
// Every member takes the object's lock, so calls of several clients (threads)
// of one object are served one after the other. A request to the exchange
// thread is posted with the calling thread's id and the member waits in that
// thread's message queue for WM_TECH_DONE.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "driver/common/qel_log.h"
#include "driver/common/quillsrv_intf.h"
#include "driver/common/tech_thread.h"

namespace quillon {

class TQuillsrv45 final : public IKvLocalServer,
                          public IKvPortConnect,
                          public IKvError,
                          public IKvExecutive {
 public:
  struct Options {
    // The equipment server's object: LSVersion gives Version and the log's
    // creation line names the client's computer.
    bool Remote = false;
    WideString Version;
    std::string LogFileName = DefaultQelLogFileName();
    std::shared_ptr<IQelLogClock> LogClock;  // null: the system clock
    // Port factory and port table handed to every exchange thread.
    TCustomTechThread::Options Thread;
  };

  // (Two overloads: a default argument of a nested type with member
  // initializers is not accepted inside the enclosing class.)
  static std::shared_ptr<TQuillsrv45> Create();
  static std::shared_ptr<TQuillsrv45> Create(Options options);
  ~TQuillsrv45() override;

// The members of quillsrv_members.h, each with a body of its own.
#define QUILLSRV_OBJECT_MEMBER(Intf, Name, Kind, Type) QUILLSRV_OBJECT_##Kind(Name, Type)
#define QUILLSRV_OBJECT_Property(Name, Type) \
  Type Name() override;                      \
  void Set##Name(TKvIn<Type> value) override;
#define QUILLSRV_OBJECT_ReadOnly(Name, Type) Type Name() override;
#define QUILLSRV_OBJECT_Outcome(Name, Type) Type Name() override;
#define QUILLSRV_OBJECT_Action(Name, Type) void Name() override;
#define QUILLSRV_OBJECT_Custom(Name, Type)
  QUILLSRV_MEMBERS(QUILLSRV_OBJECT_MEMBER)
#undef QUILLSRV_OBJECT_Custom
#undef QUILLSRV_OBJECT_Action
#undef QUILLSRV_OBJECT_Outcome
#undef QUILLSRV_OBJECT_ReadOnly
#undef QUILLSRV_OBJECT_Property
#undef QUILLSRV_OBJECT_MEMBER

  void SERun(std::span<const std::uint8_t> command, std::vector<std::uint8_t>& answer,
             bool waitResponse, std::int32_t intProtocol,
             std::span<const TTechSecretRange> commandSecrets,
             std::span<const TTechSecretRange> answerSecrets) override;

 private:
  explicit TQuillsrv45(Options options);

  // The members' bodies; the caller holds mutex_.
  void SetConnectedLocked(bool value);
  void SetCommNumberLocked(std::int32_t value);
  void SetBaudRateLocked(std::int32_t value);
  // Sets the result: on the thread when there is one, else on the object.
  void SetResult(std::int32_t code);
  // Posts `msg` to the exchange thread and waits for its WM_TECH_DONE.
  void Request(std::uint32_t msg);
  // Starts the exchange thread of `protocol` and waits until it is ready.
  void CreateThread(std::int32_t protocol);
  // Ends the exchange thread and frees it.
  void FreeThread();
  // A time-out put: checks, logs and stores into the thread's field.
  void SetTimeoutLocked(std::int32_t TCustomTechThread::*field, const char16_t* logText,
                        std::int32_t value);

  std::mutex mutex_;
  Options options_;
  TQelLog log_;  // declared before thread_: the thread writes to it
  AnsiString remoteApplicationName_;
  AnsiString remoteDriverName_;
  AnsiString remoteMachineName_;
  std::int32_t commandLength_ = 0;
  std::int32_t answerLength_ = 0;
  std::unique_ptr<TCustomTechThread> thread_;  // null until the first valid SetPCProtocol
  std::int32_t protocol_ = 0;
  // The result while no exchange thread exists (with a thread, its fields hold it).
  std::int32_t noThreadResult_ = 0;
  AnsiString noThreadText_;
};

}  // namespace quillon
