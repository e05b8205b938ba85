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
// of one object are served one after the other.
//
// Waits are bounded. The exchange thread reports the end of each request to
// the object itself (TCustomTechThread::Options::RequestDone), so that a
// member can wait for it with a limit from any client thread: an exchange may take its
// time-outs plus RequestMargin, any other request RequestMargin. A thread
// that does not answer in time counts as hung: the member ends with -1 (no
// link), and until the thread has caught up every member that needs it waits
// for it (once, within the exchange limit), then gives -1 and changes
// nothing. A hung thread that is to be replaced or freed is left behind with
// the log it writes to: it is told to close its port and end, and does so
// once its request ends; the object goes on with a log of its own.
//
// The object keeps the outcome of the last operation itself (ERResult,
// ERDescription): the thread's result after each request it has answered,
// else the object's own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "driver/common/qel_log.h"
#include "driver/common/quillsrv_intf.h"
#include "driver/common/tech_thread.h"

namespace quillon {

// Default of TQuillsrv45::Options::RequestMargin.
inline constexpr std::chrono::milliseconds kQuillsrvRequestMargin{5000};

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
    // Makes the exchange thread of a protocol (0..3) that answers `caller`;
    // may raise. Empty: MakeProtocolThread. The object gives 0 for `caller`
    // and a RequestDone of its own in `options`.
    using ThreadMaker = std::function<std::unique_ptr<TCustomTechThread>(
        std::int32_t protocol, fiscal::ThreadId caller, TQelLog* log,
        const TCustomTechThread::Options& options)>;
    ThreadMaker MakeThread;
    // What a wait for the exchange thread allows beyond the exchange's own
    // time-outs, and the whole wait for a request without an exchange.
    std::chrono::milliseconds RequestMargin = kQuillsrvRequestMargin;
  };

  // The longest one member may take with the current settings: a wait of
  // the exchange limit (its time-outs plus the margin) for a thread that
  // hangs, and one margin more for a new thread.
  std::chrono::milliseconds CallLimit();

  // The thread class a protocol selects: TTechThreadOrnik (0, 1),
  // TTechThreadVelmora (2), TTechThreadShtrih (3); null for another number.
  static std::unique_ptr<TCustomTechThread> MakeProtocolThread(
      std::int32_t protocol, fiscal::ThreadId caller, TQelLog* log,
      const TCustomTechThread::Options& options);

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
  class TDoneCounter;

  explicit TQuillsrv45(Options options);

  // The members' bodies; the caller holds mutex_ and has called BeginCall.
  void SetConnectedLocked(bool value);
  void SetCommNumberLocked(std::int32_t value);
  void SetBaudRateLocked(std::int32_t value);
  void SetTimeoutLocked(std::int32_t TCustomTechThread::*field, const char16_t* logText,
                        std::int32_t value);

  // Starts a member: no wait of it has given up yet.
  void BeginCall();
  // The longest an exchange of the current thread may take: its time-outs
  // plus the margin.
  std::chrono::milliseconds ExchangeLimit() const;
  // The outcome, with an empty text or `text`.
  void SetResult(std::int32_t code, AnsiString text = AnsiString());
  // True when the thread has answered every request (no wait).
  bool ThreadCaughtUp() const;
  // Waits until it has (at most the exchange limit, and not again once a
  // wait of the member has given up); else sets -1.
  bool ThreadReady();
  // Posts `msg` to the exchange thread and waits for its answer, then takes
  // the thread's result; -1 when it does not answer in time.
  void Request(std::uint32_t msg);
  // Makes the thread of `protocol` and waits until it is ready; on failure
  // sets the result and gives null.
  std::unique_ptr<TCustomTechThread> CreateThread(std::int32_t protocol,
                                                  std::shared_ptr<TDoneCounter>& done);
  // Ends the exchange thread and frees it; a hung one is left behind.
  void FreeThread();
  void LeaveThreadBehind();
  // Writes a line of the object's own while no request of the thread is
  // under way (the thread writes to the same log).
  void AddLog(const AnsiString& text);
  // The port-open state: the thread's while it has answered every request,
  // else the last one known.
  bool PortOpen() const;

  std::mutex mutex_;
  Options options_;
  std::shared_ptr<TQelLog> log_;  // shared with a thread left behind
  bool logOn_ = false;            // the state asked of log_
  AnsiString remoteApplicationName_;
  AnsiString remoteDriverName_;
  AnsiString remoteMachineName_;
  std::int32_t commandLength_ = 0;
  std::int32_t answerLength_ = 0;
  std::shared_ptr<TDoneCounter> done_;         // the answers of thread_
  std::unique_ptr<TCustomTechThread> thread_;  // null until the first valid SetPCProtocol
  std::int32_t protocol_ = 0;
  std::int32_t result_ = 0;
  AnsiString resultText_;
  bool portOpen_ = false;  // as of the thread's last answer
  bool gaveUp_ = false;    // a wait of the member under way has given up on thread_
};

}  // namespace quillon
