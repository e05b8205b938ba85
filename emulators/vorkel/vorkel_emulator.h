#pragma once
// A model of a Vorkel register behind its serial line: bytes from the host go
// in, the register's bytes (and the pauses between them) come out. It keeps
// everything it received for tests, and faults can be scripted per request.
//
// Not thread-safe; VorkelServer guards it with a lock.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "emulators/vorkel/vorkel_frame.h"
#include "emulators/vorkel/vorkel_records.h"

namespace vorkel_emu {

// How the register takes the unframed text of commands '6' and '^'.
enum class LinkProtocol {
  kBS,       // one byte at a time, each answered with ACK
  kXonXoff,  // one block, no answer per byte
};

// The command letters the register knows.
inline constexpr std::string_view kCommandLetters = "EC7\\WKNPST15_BAObR6^8aJGHFMULD]9V[3XYZ";
// Commands followed by an unframed text stream that ends with ESC ESC.
inline constexpr std::string_view kTextStreamLetters = "6^";
// Commands the register model answers from its own state (identification,
// parameter query, speed change, password change, and the stored records of
// kRecordLetters) unless a reply or handler is set for the letter.
inline constexpr std::string_view kModelCommandLetters = "EC7\\WJGHFMULD]9V[A";

// The extended status block for the printer status bytes X0..X4: parameter
// number, 0x00, the five bytes as hex pairs, unused bytes ('0'), 0x00.
ExtendedStatus MakeExtendedStatus(std::array<std::uint8_t, 5> x);
ExtendedStatus DefaultExtendedStatus();  // X0..X4 all 0

// The texts of the identification reply, as bytes in the register's code
// page. Longer texts are cut to their field; shorter ones are zero-filled.
struct Identification {
  std::string serialNumber;  // field of kSerialNumberSize bytes
  std::string modelName;     // fields of kIdentificationTextSize bytes
  std::string manufacturer;
  std::string firmwareVersion;
};

// The kIdentificationSize data bytes of the identification reply.
Bytes IdentificationData(const Identification& id);

// What one register model answers; regemu picks one by name.
struct Profile {
  std::string name = "default";
  std::uint16_t statusWord = 0;
  std::uint8_t printerStatus = 0;
  std::array<std::uint8_t, 4> password = {'5', '8', '2', '9'};
  bool checkPassword = false;  // a wrong password is answered with error 18
  // Frames without the password field (0x00 right after the letter) are
  // taken too; a password-checking register answers them with error 18.
  bool shortFrames = false;
  LinkProtocol protocol = LinkProtocol::kBS;
  bool lowerCaseHex = false;
  ExtendedStatus extendedStatus = DefaultExtendedStatus();
  Identification identification;
  // Speed codes command 'C' accepts ('0' 9600, '1' 19200, '2' 57600,
  // '3' 115200) and the code last set. The line itself has no speed.
  std::string speedCodes = "0123";
  char speedCode = '0';
  // Speed codes command 'C' accepts for the customer display ('4' 9600 ..
  // '7' 115200; none on the registers without a display) and the code last
  // set.
  std::string displaySpeedCodes;
  char displaySpeedCode = 0;
  std::map<char, Reply> replies;  // take precedence over the model commands
  // Letters of kModelCommandLetters the model answers itself; letters in
  // neither replies nor here get error 29.
  std::string modelCommands = std::string(kModelCommandLetters);
  // Parameters, clock, counters, last document and the other records.
  RecordStore records;

  // Sets the link protocol and the status word bit that announces it.
  void UseProtocol(LinkProtocol p);

  // Every letter of kCommandLetters answered with error 0 and no data
  // (replies shadow the model commands): a bare register for link tests.
  static Profile Default();
};

// The register models, one per model and firmware family, by name; nullptr
// for an unknown name.
const Profile* FindProfile(std::string_view name);
std::vector<std::string> ProfileNames();
// The profile regemu serves when no model is named.
std::string_view DefaultProfileName();

// Where a scripted fault takes effect.
enum class FaultPoint {
  kReply,      // the reply to the next request frame
  kStreamEnd,  // the reply after the ESC ESC that ends a text stream
  kTextByte,   // the answer to text byte number textByte (1-based) of a stream
};

// Which hexadecimal field of the reply header a BadHex fault spoils.
enum class HexField { kStatus, kError, kPrinter };

// Everything a faulty register can do to one answer. The default is a
// correct answer; the fields combine, in this order on the wire: ACKs, ENQ
// dialogues, stray bytes, the reply frame (spoilt, cut or replaced).
struct Fault {
  FaultPoint point = FaultPoint::kReply;
  std::size_t textByte = 1;

  // Busy: this many ACK bytes first, each after ackDelay.
  int acks = 0;
  std::chrono::milliseconds ackDelay{0};

  // ENQ dialogues: for each entry, ENQ and that printer status as two hex
  // characters, then wait for the host. Retry (0x04) goes on to the next
  // entry, after the last one to the answer. Cancel (0x01) ends the answer
  // with cancelReply (unset: error 10). 0x07 sends the extended status frame
  // (extendedStatus, unset: the register's) and waits on.
  std::vector<std::uint8_t> enq;
  std::optional<Reply> cancelReply;
  std::optional<ExtendedStatus> extendedStatus;

  Bytes strayBefore;    // sent right before the reply's STX
  bool silent = false;  // no reply at all (ACKs and ENQs still go)
  // Cut: only the first cutAfter bytes of the reply; the rest after
  // resumeAfter, or never when that is unset.
  std::optional<std::size_t> cutAfter;
  std::optional<std::chrono::milliseconds> resumeAfter;

  std::optional<Reply> reply;  // replaces the reply the register would give
  std::optional<Bytes> raw;    // replaces the reply frame byte for byte

  // Spoilt frames (the check value stays right unless checkDelta says not).
  int checkDelta = 0;
  bool lowerCaseCheck = false;
  std::vector<BytePatch> patches;
  std::optional<std::size_t> etxInData;
  std::optional<std::uint8_t> endByte;

  // kTextByte only: answer the byte with the reply frame, which ends the
  // stream, instead of ACK.
  bool earlyReply = false;

  static Fault Acks(int count, std::chrono::milliseconds delay = {});
  static Fault Enq(std::vector<std::uint8_t> printerStatuses);
  static Fault Silence();
  static Fault Cut(std::size_t afterBytes, std::optional<std::chrono::milliseconds> resume);
  static Fault BadCheck(int delta = 1);
  static Fault LowerCaseCheck();
  // A non-zero byte at separator offset 2, 7, 12 or 15.
  static Fault WrongSeparator(std::size_t offset, std::uint8_t value);
  static Fault WrongEcho(char letter);
  static Fault BadEndByte(std::uint8_t value);
  static Fault EtxInData(std::size_t index);
  // The character `index` (0-based) of a header field replaced by `c`.
  static Fault BadHex(HexField field, std::size_t index, std::uint8_t c);
  static Fault DeviceError(std::uint16_t error);
  static Fault Stray(Bytes bytes);
  static Fault Raw(Bytes bytes);
};

// XOFF while the host writes: after afterBytes bytes of a request frame
// (counted from STX), or of a text stream when inText, the register sends
// XOFF, and XON after pause (never when pause is unset).
struct XoffFault {
  std::size_t afterBytes = 1;
  std::optional<std::chrono::milliseconds> pause;
  bool inText = false;
};

// One step of the register's output: bytes to send, or a pause to keep.
struct OutputEvent {
  enum class Kind { kSend, kPause };
  Kind kind = Kind::kSend;
  Bytes bytes;
  std::chrono::milliseconds pause{0};
  bool operator==(const OutputEvent&) const = default;
};

// The text of one '6' or '^' stream.
struct TextStream {
  char letter = 0;
  Bytes text;          // without the ESC ESC end mark
  bool ended = false;  // ESC ESC came, or the register ended it with a reply
};

class VorkelEmulator {
 public:
  using Handler = std::function<Reply(const Request&)>;

  explicit VorkelEmulator(Profile profile = Profile::Default());

  // Bytes from the host.
  void Feed(std::span<const std::uint8_t> bytes);
  void Feed(std::initializer_list<std::uint8_t> bytes) {
    Feed(std::span(bytes.begin(), bytes.size()));
  }

  // The register's output since the last call, adjacent sends merged.
  std::vector<OutputEvent> TakeOutput();
  // The same with the pauses dropped.
  Bytes TakeBytes();
  bool HasOutput() const noexcept { return !output_.empty(); }

  // Register state.
  const Profile& GetProfile() const noexcept { return profile_; }
  void SetStatusWord(std::uint16_t value) { profile_.statusWord = value; }
  void SetPrinterStatus(std::uint8_t value) { profile_.printerStatus = value; }
  void SetPassword(std::array<std::uint8_t, 4> value) { profile_.password = value; }
  void SetCheckPassword(bool on) { profile_.checkPassword = on; }
  void SetShortFrames(bool on) { profile_.shortFrames = on; }
  void SetProtocol(LinkProtocol p) { profile_.protocol = p; }
  void SetLowerCaseHex(bool on) { profile_.lowerCaseHex = on; }
  void SetExtendedStatus(const ExtendedStatus& value) { profile_.extendedStatus = value; }
  RecordStore& Records() noexcept { return profile_.records; }
  void SetReply(char letter, Reply reply) { profile_.replies[letter] = std::move(reply); }
  // A computed reply; it takes precedence over the letter's reply. Called
  // for request frames and for stream ends (Request::kind tells which).
  void SetHandler(char letter, Handler handler) { handlers_[letter] = std::move(handler); }
  // The letter gets error 29 from now on (also a model command).
  void RemoveCommand(char letter);

  // Faults for coming answers, consumed in order; letter unset: any letter.
  void ScriptFault(Fault fault, std::optional<char> letter = std::nullopt);
  void ScriptXoff(XoffFault fault, std::optional<char> letter = std::nullopt);
  std::size_t PendingFaults() const noexcept { return faults_.size() + xoffs_.size(); }

  // What was received.
  const Bytes& Received() const noexcept { return received_; }
  const std::vector<Request>& Requests() const noexcept { return requests_; }
  const std::vector<TextStream>& Texts() const noexcept { return texts_; }
  // The host's answers inside ENQ dialogues, in order (0x01, 0x04, 0x07).
  const Bytes& EnqAnswers() const noexcept { return enqAnswers_; }

  bool InTextStream() const noexcept { return state_ == State::kText; }
  bool WaitingForHost() const noexcept { return state_ == State::kEnqWait; }

 private:
  enum class State { kIdle, kFrame, kText, kEnqWait };

  struct Scripted {
    std::optional<char> letter;
    Fault fault;
  };
  struct ScriptedXoff {
    std::optional<char> letter;
    XoffFault fault;
  };
  // An answer that is under way (possibly held by an ENQ dialogue).
  struct Answer {
    FaultPoint point = FaultPoint::kReply;
    Request request;
    Fault fault;
    std::size_t enqIndex = 0;
  };

  void FeedByte(std::uint8_t b);
  void FrameByte(std::uint8_t b);
  void TextByte(std::uint8_t b);
  void EnqByte(std::uint8_t b);
  void CheckXoff(std::size_t count, bool inText, std::optional<char> letter);

  std::optional<Fault> TakeFault(FaultPoint point, char letter, std::size_t textByte = 0);
  void StartAnswer(Answer answer);
  void SendEnq();
  void FinishAnswer();
  void SendFrame(const Reply& reply, char letter, const Fault& fault);
  Reply ResolveReply(const Request& request, const Fault& fault);
  Reply ModelCommand(const Request& request);
  Reply ParameterQuery(const Request& request) const;
  Reply SetSpeed(const Request& request);
  Reply ChangePassword(const Request& request);

  void Send(const Bytes& bytes);
  void Send(std::uint8_t b) { Send(Bytes{b}); }
  void Pause(std::chrono::milliseconds ms);

  Profile profile_;
  std::map<char, Handler> handlers_;
  std::deque<Scripted> faults_;
  std::deque<ScriptedXoff> xoffs_;

  State state_ = State::kIdle;
  Bytes frame_;
  char textLetter_ = 0;
  std::size_t textCount_ = 0;
  bool lastWasEsc_ = false;
  std::optional<Answer> answer_;

  Bytes received_;
  std::vector<Request> requests_;
  std::vector<TextStream> texts_;
  Bytes enqAnswers_;
  std::vector<OutputEvent> output_;
};

}  // namespace vorkel_emu
