/*
 * Simulates a register at the byte level: the host's bytes go in through Feed and the answers
 * queue up as send and pause events for TakeOutput. A state machine gathers a frame, or the free
 * text that follows some commands, and turns it into an Answer together with a scripted fault, if
 * one fits. The answer may first wait on ENQ exchanges; then ResolveReply picks the reply and
 * SendFrame puts it on the line with the fault's damage. Profiles built from the model table
 * supply the status, replies and records, and attached handlers take over single letters.
 */
#include "emulators/vorkel/vorkel_emulator.h"

#include <algorithm>
#include <utility>

#include "emulators/vorkel/vorkel_docs.h"
#include "emulators/vorkel/vorkel_journal.h"
#include "emulators/vorkel/vorkel_receipt.h"

namespace vorkel_emu {

namespace {

// A frame that never ends is dropped at this length.
constexpr std::size_t kMaxFrame = 1 << 16;

// Data of the operator password command: password (5), number (3), name (41).
constexpr std::size_t kOperPasswordRequestSize = 49;

bool IsTextStreamLetter(char letter) {
  return kTextStreamLetters.find(letter) != std::string_view::npos;
}

// No wanted letter matches everything, even when the letter is still unknown; a wanted letter
// fails until the letter has arrived.
bool Matches(const std::optional<char>& wanted, std::optional<char> letter) {
  if (!wanted) return true;
  return letter && *wanted == *letter;
}

}  // namespace

// Builds the block as a parameter reply: the number 306, a zero byte, then the five bytes as ten
// hex digits from offset 4. For 04 00 00 00 04 the digits read 0400000004. What is left stays '0'
// up to the final zero byte.
ExtendedStatus MakeExtendedStatus(std::array<std::uint8_t, 5> x) {
  ExtendedStatus s{};
  s.fill('0');
  s[0] = '3';
  s[1] = '0';
  s[2] = '6';
  s[3] = 0x00;
  Bytes hex;
  for (auto b : x) AppendHex(hex, b, 2);
  std::copy(hex.begin(), hex.end(), s.begin() + 4);
  s[kExtendedStatusSize - 1] = 0x00;
  return s;
}

ExtendedStatus DefaultExtendedStatus() { return MakeExtendedStatus({}); }

// Each field takes its size plus one byte, however long the text: a longer text is cut and a
// shorter one zero-filled, so the offsets of the fields never move.
Bytes IdentificationData(const Identification& id) {
  Bytes out;
  out.reserve(kIdentificationSize);
  const auto field = [&out](const std::string& text, std::size_t size) {
    const std::size_t n = std::min(text.size(), size);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    out.insert(out.end(), size - n + 1, 0x00);  // zero fill and the separator
  };
  field(id.serialNumber, kSerialNumberSize);
  field(id.modelName, kIdentificationTextSize);
  field(id.manufacturer, kIdentificationTextSize);
  field(id.firmwareVersion, kIdentificationTextSize);
  return out;
}

// Changes the protocol and its status bit together; setting the protocol member alone would leave
// the status word telling the host something else.
void Profile::UseProtocol(LinkProtocol p) {
  protocol = p;
  if (p == LinkProtocol::kXonXoff)
    statusWord |= kStatusXonXoff;
  else
    statusWord &= static_cast<std::uint16_t>(~kStatusXonXoff);
}

// Gives every command letter an empty successful reply, so no letter falls through to the model
// commands.
Profile Profile::Default() {
  Profile p;
  for (char letter : kCommandLetters) p.replies[letter] = Reply{};
  return p;
}

namespace {

// What registers of one family have in common while in service: fiscalised,
// shift closed, printer ready with paper, drawer closed.
struct FamilyTraits {
  std::uint16_t statusWord;
  std::uint8_t printerStatus;
  std::array<std::uint8_t, 5> extended;  // X0..X4
  std::string_view speedCodes;
  std::string_view displaySpeedCodes;
};
// Generations 1, 2, 6 and 8: printer status bits 3 (no printer error), 4 and
// 6 (ready); X0 bit 2 drawer closed, X4 bit 2 set.
constexpr FamilyTraits kOlderFamily = {0x0010, 0x58, {0x04, 0x00, 0x00, 0x00, 0x04}, "01", ""};
// Generations 3, 7 and 9: printer status bits 1 (drawer closed), 2 (no paper
// feed mode), 3 (no printer error), 6 (ready); X0 bits 2 and 4 drawer closed
// and printer ready, X1 bit 6 no printer error.
constexpr FamilyTraits kNewerFamily = {
    0x0010, 0x4E, {0x14, 0x40, 0x00, 0x00, 0x00}, "0123", "4567"};

// One register model. Texts are code page 866 bytes.
struct ModelRow {
  std::string_view name;
  std::string_view serialNumber;
  std::string_view modelName;
  std::string_view manufacturer;
  std::string_view firmwareVersion;
  const FamilyTraits* family;
  LinkProtocol protocol;
};

constexpr std::string_view kVorkelRu = "\x82\xAE\xE0\xAA\xA5\xAB";  // Воркел
constexpr std::string_view kMirdalRu = "\x8C\xA8\xE0\xA4\xA0\xAB";  // Мирдал
constexpr std::string_view kVorkelLatin = "VORKEL";

constexpr LinkProtocol kBS = LinkProtocol::kBS;
constexpr LinkProtocol kXonXoff = LinkProtocol::kXonXoff;

// The firmware texts carry the build numbers the hosts read after the tag:
// "1.0 VTC B3.2" is build 3.2; tags without a build number give build 0.
// clang-format off
constexpr ModelRow kModels[] = {
    // ВОРКЕЛ-ТА-Ф
    {"TaF-VTC", "0300412", "\x82\x8E\x90\x8A\x85\x8B-\x92\x80-\x94", kVorkelRu, "1.0 VTC B3.2",
     &kNewerFamily, kXonXoff},
    {"TaF-1.0", "0100178", "\x82\x8E\x90\x8A\x85\x8B-\x92\x80-\x94", kVorkelRu, "1.05",
     &kOlderFamily, kBS},
    {"TaF-2.0", "0200233", "\x82\x8E\x90\x8A\x85\x8B-\x92\x80-\x94", kVorkelRu, "2.03",
     &kOlderFamily, kBS},
    {"TaF-6.0", "0600051", "\x82\x8E\x90\x8A\x85\x8B-\x92\x80-\x94", kVorkelRu, "6.01",
     &kOlderFamily, kXonXoff},
    // ВОРКЕЛ-ТБ-Ф
    {"TbF-1.0", "1100096", "\x82\x8E\x90\x8A\x85\x8B-\x92\x81-\x94", kVorkelRu, "1.04",
     &kOlderFamily, kBS},
    {"TbF-2.0", "1200317", "\x82\x8E\x90\x8A\x85\x8B-\x92\x81-\x94", kVorkelRu, "2.05",
     &kOlderFamily, kXonXoff},
    // Воркел ТЦ-K
    {"TcK", "2700845", "\x82\xAE\xE0\xAA\xA5\xAB \x92\x96-K", kVorkelRu, "1.0 TCK B3.3",
     &kNewerFamily, kXonXoff},
    {"TaFMD", "3100027", "VORKEL-TA-F", kVorkelLatin, "1.0 MD B2.4", &kNewerFamily, kXonXoff},
    // ВОРКЕЛ-ТА-К
    {"TaK", "4800563", "\x82\x8E\x90\x8A\x85\x8B-\x92\x80-\x8A", kVorkelRu, "1.02",
     &kOlderFamily, kXonXoff},
    // ВОРКЕЛ-ТБ-К
    {"TbK", "4900388", "\x82\x8E\x90\x8A\x85\x8B-\x92\x81-\x8A", kVorkelRu, "1.03",
     &kOlderFamily, kXonXoff},
    // Воркел-ТД-K
    {"TdK", "5901274", "\x82\xAE\xE0\xAA\xA5\xAB-\x92\x84-K", kVorkelRu, "1.07", &kNewerFamily,
     kXonXoff},
    // Воркел-ТЕ-K
    {"TeK", "5800931", "\x82\xAE\xE0\xAA\xA5\xAB-\x92\x85-K", kVorkelRu, "1.07", &kNewerFamily,
     kXonXoff},
    {"TeFAZ", "6900142", "VORKEL-TE-F", kVorkelLatin, "1.0 AZ3", &kNewerFamily, kXonXoff},
    {"TdFAZ", "6800219", "VORKEL-TD-F", kVorkelLatin, "1.0 AZ3", &kNewerFamily, kXonXoff},
    // Мирдал МДЛ-Ф
    {"TfSF", "7300066", "\x8C\xA8\xE0\xA4\xA0\xAB \x8C\x84\x8B-\x94", kMirdalRu, "1.0 BY B7.5",
     &kNewerFamily, kXonXoff},
    // TG-ФKZ
    {"TgFKZ", "8300410", "TG-\x94KZ", kVorkelLatin, "3.14.2", &kNewerFamily, kXonXoff},
    {"TcFAZ", "9300158", "VORKEL TC-F", kVorkelLatin, "1.0 AZ2.1", &kNewerFamily, kXonXoff},
};
// clang-format on

constexpr std::string_view kDefaultModel = "TdK";

// Letters the model answers itself get no fixed reply here: ResolveReply looks at the fixed
// replies first, and one would hide the model command.
Profile MakeProfile(const ModelRow& row) {
  Profile p;
  p.name = std::string(row.name);
  for (char letter : kCommandLetters)
    if (kModelCommandLetters.find(letter) == std::string_view::npos) p.replies[letter] = Reply{};
  p.statusWord = row.family->statusWord;
  p.printerStatus = row.family->printerStatus;
  p.extendedStatus = MakeExtendedStatus(row.family->extended);
  p.speedCodes = std::string(row.family->speedCodes);
  p.displaySpeedCodes = std::string(row.family->displaySpeedCodes);
  p.identification = {std::string(row.serialNumber), std::string(row.modelName),
                      std::string(row.manufacturer), std::string(row.firmwareVersion)};
  // Must follow the assignment of the status word, which would overwrite the protocol bit.
  p.UseProtocol(row.protocol);
  p.records = RecordsForModel(row.name);
  return p;
}

// Built on first use and kept until the program ends, so the pointers FindProfile gives out stay
// valid. Callers copy a profile to change it.
const std::vector<Profile>& Profiles() {
  static const std::vector<Profile> profiles = [] {
    std::vector<Profile> v;
    for (const auto& row : kModels) v.push_back(MakeProfile(row));
    return v;
  }();
  return profiles;
}

}  // namespace

// The name must match exactly, case included; an unknown one gives null.
const Profile* FindProfile(std::string_view name) {
  for (const auto& p : Profiles())
    if (p.name == name) return &p;
  return nullptr;
}

std::vector<std::string> ProfileNames() {
  std::vector<std::string> names;
  for (const auto& p : Profiles()) names.push_back(p.name);
  return names;
}

std::string_view DefaultProfileName() { return kDefaultModel; }

// ---- Fault shorthands ----

Fault Fault::Acks(int count, std::chrono::milliseconds delay) {
  Fault f;
  f.acks = count;
  f.ackDelay = delay;
  return f;
}

Fault Fault::Enq(std::vector<std::uint8_t> printerStatuses) {
  Fault f;
  f.enq = std::move(printerStatuses);
  return f;
}

Fault Fault::Silence() {
  Fault f;
  f.silent = true;
  return f;
}

// Without a resume time the rest of the frame is never sent. With one, it follows after that
// pause.
Fault Fault::Cut(std::size_t afterBytes, std::optional<std::chrono::milliseconds> resume) {
  Fault f;
  f.cutAfter = afterBytes;
  f.resumeAfter = resume;
  return f;
}

Fault Fault::BadCheck(int delta) {
  Fault f;
  f.checkDelta = delta;
  return f;
}

Fault Fault::LowerCaseCheck() {
  Fault f;
  f.lowerCaseCheck = true;
  return f;
}

Fault Fault::WrongSeparator(std::size_t offset, std::uint8_t value) {
  Fault f;
  f.patches.push_back({offset, value});
  return f;
}

// Offset 1 is the letter, right after STX.
Fault Fault::WrongEcho(char letter) {
  Fault f;
  f.patches.push_back({1, static_cast<std::uint8_t>(letter)});
  return f;
}

Fault Fault::BadEndByte(std::uint8_t value) {
  Fault f;
  f.endByte = value;
  return f;
}

Fault Fault::EtxInData(std::size_t index) {
  Fault f;
  f.etxInData = index;
  return f;
}

// Damages one digit of a hex field. An index past the field is held to its last digit: 9 in the
// two-digit printer field changes digit 1.
Fault Fault::BadHex(HexField field, std::size_t index, std::uint8_t c) {
  struct FieldPlace {
    HexField field;
    std::size_t offset;
    std::size_t width;
  };
  static constexpr FieldPlace kPlaces[] = {
      {HexField::kStatus, kReplyStatusOffset, 4},
      {HexField::kError, kReplyErrorOffset, 4},
      {HexField::kPrinter, kReplyPrinterOffset, 2},
  };
  Fault f;
  for (const auto& p : kPlaces)
    if (p.field == field) f.patches.push_back({p.offset + std::min(index, p.width - 1), c});
  return f;
}

// ResolveReply returns this reply before it looks at the check sum, the password or a handler, so
// the command itself is not carried out.
Fault Fault::DeviceError(std::uint16_t error) {
  Fault f;
  f.reply = Reply{.error = error};
  return f;
}

// These bytes go out ahead of the reply, and still go out when the reply is silenced.
Fault Fault::Stray(Bytes bytes) {
  Fault f;
  f.strayBefore = std::move(bytes);
  return f;
}

// The bytes replace the whole frame, so the damage to letter, check or end byte has no effect; a
// cut still applies.
Fault Fault::Raw(Bytes bytes) {
  Fault f;
  f.raw = std::move(bytes);
  return f;
}

// ---- The register ----

VorkelEmulator::VorkelEmulator(Profile profile) : profile_(std::move(profile)) {
  // The register models with standard receipts print them; the bare link
  // register answers every letter alike.
  if (profile_.name != Profile{}.name && HasStandardReceipt(profile_.records.generation))
    AttachReceipts(*this);
  // The returned pointer can be dropped, since the handlers keep the printer. The printer refers
  // back to this emulator, which must therefore stay where it was built.
  if (profile_.name != Profile{}.name) AttachDocuments(*this);
  if (profile_.name != Profile{}.name) AttachJournal(*this);
}

// ResolveReply looks for a letter in these three places; one left behind would still answer it.
void VorkelEmulator::RemoveCommand(char letter) {
  profile_.replies.erase(letter);
  handlers_.erase(letter);
  std::erase(profile_.modelCommands, letter);
}

// Faults wait in the order scripted, and the first that fits is used once. Without a letter a
// fault fits any command.
void VorkelEmulator::ScriptFault(Fault fault, std::optional<char> letter) {
  faults_.push_back({letter, std::move(fault)});
}

void VorkelEmulator::ScriptXoff(XoffFault fault, std::optional<char> letter) {
  xoffs_.push_back({letter, fault});
}

// Leaves the queue empty, so an event is handed out once.
std::vector<OutputEvent> VorkelEmulator::TakeOutput() { return std::exchange(output_, {}); }

// Pauses are dropped here; a caller that needs the timing uses TakeOutput.
Bytes VorkelEmulator::TakeBytes() {
  Bytes out;
  for (const auto& e : TakeOutput())
    if (e.kind == OutputEvent::Kind::kSend) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
  return out;
}

// Joins bytes to the last send event, so an acknowledgement and the frame right after it make one
// event; a pause between them makes three.
void VorkelEmulator::Send(const Bytes& bytes) {
  if (bytes.empty()) return;
  if (output_.empty() || output_.back().kind != OutputEvent::Kind::kSend)
    output_.push_back({OutputEvent::Kind::kSend, {}, {}});
  auto& last = output_.back().bytes;
  last.insert(last.end(), bytes.begin(), bytes.end());
}

void VorkelEmulator::Pause(std::chrono::milliseconds ms) {
  // A zero delay adds no event and so does not split the bytes around it.
  if (ms.count() <= 0) return;
  output_.push_back({OutputEvent::Kind::kPause, {}, ms});
}

void VorkelEmulator::Feed(std::span<const std::uint8_t> bytes) {
  for (auto b : bytes) FeedByte(b);
}

void VorkelEmulator::FeedByte(std::uint8_t b) {
  // Recorded before the state is looked at, so noise and ignored bytes are in the record too.
  received_.push_back(b);
  switch (state_) {
    case State::kIdle:
      // Anything before STX is line noise to the register.
      if (b == kStx) {
        frame_.assign(1, b);
        state_ = State::kFrame;
        // The letter is not known at STX: an XOFF fault tied to a letter cannot fire on the first
        // byte.
        CheckXoff(1, false, std::nullopt);
      }
      break;
    case State::kFrame:
      FrameByte(b);
      break;
    case State::kText:
      TextByte(b);
      break;
    case State::kEnqWait:
      EnqByte(b);
      break;
  }
}

void VorkelEmulator::FrameByte(std::uint8_t b) {
  frame_.push_back(b);
  // frame_ holds at least STX and this byte, so index 1 exists. The count includes STX.
  CheckXoff(frame_.size(), false, static_cast<char>(frame_[1]));
  if (b != kEtx) {
    // Dropped without an answer and not recorded as a request; the register then waits for the
    // next STX.
    if (frame_.size() >= kMaxFrame) {
      frame_.clear();
      state_ = State::kIdle;
    }
    return;
  }
  Request request =
      profile_.shortFrames ? ParseRequestFrameEitherForm(frame_) : ParseRequestFrame(frame_);
  frame_.clear();
  state_ = State::kIdle;
  // Frames with a bad check sum are recorded as well; they are refused later, in ResolveReply.
  requests_.push_back(request);
  Answer answer;
  answer.point = FaultPoint::kReply;
  // The letter is read here, before the request is moved into the answer.
  answer.fault = TakeFault(FaultPoint::kReply, request.letter).value_or(Fault{});
  answer.request = std::move(request);
  StartAnswer(std::move(answer));
}

// Collects the free text after a text command. Two ESC bytes in a row end it; a lone ESC followed
// by another byte stays in the text.
void VorkelEmulator::TextByte(std::uint8_t b) {
  ++textCount_;
  TextStream& stream = texts_.back();
  stream.text.push_back(b);
  CheckXoff(textCount_, true, textLetter_);
  if (b == kEsc && lastWasEsc_) {
    // Both ESC bytes are taken off, so the stored text is what the host meant to print. They still
    // count in textCount_.
    stream.text.resize(stream.text.size() - 2);
    stream.ended = true;
    lastWasEsc_ = false;
    state_ = State::kIdle;
    Answer answer;
    answer.point = FaultPoint::kStreamEnd;
    answer.fault = TakeFault(FaultPoint::kStreamEnd, textLetter_).value_or(Fault{});
    answer.request.kind = Request::Kind::kStreamEnd;
    answer.request.letter = textLetter_;
    answer.request.text = stream.text;
    StartAnswer(std::move(answer));
    return;
  }
  // Set before the fault is looked for: if the text goes on after a fault on an ESC, a second ESC
  // still ends it.
  lastWasEsc_ = b == kEsc;
  // The fault path sends the acknowledgement of this byte itself, in FinishAnswer, hence the
  // return before the ordinary one.
  if (auto fault = TakeFault(FaultPoint::kTextByte, textLetter_, textCount_)) {
    Answer answer;
    answer.point = FaultPoint::kTextByte;
    answer.fault = std::move(*fault);
    answer.request.kind = Request::Kind::kStreamEnd;
    answer.request.letter = textLetter_;
    answer.request.text = stream.text;
    StartAnswer(std::move(answer));
    return;
  }
  if (profile_.protocol == LinkProtocol::kBS) Send(kAck);
}

// Counts run over the frame or over the text, never both: inText says which. The count must be hit
// exactly, and a fault that fires is removed.
void VorkelEmulator::CheckXoff(std::size_t count, bool inText, std::optional<char> letter) {
  for (auto it = xoffs_.begin(); it != xoffs_.end(); ++it) {
    if (it->fault.inText != inText || it->fault.afterBytes != count || !Matches(it->letter, letter))
      continue;
    Send(kXoff);
    // Without a pause no XON follows, and the host is left held.
    if (it->fault.pause) {
      Pause(*it->fault.pause);
      Send(kXon);
    }
    // The iterator is invalid after the erase, so the search ends here, with at most one XOFF for
    // a byte.
    xoffs_.erase(it);
    return;
  }
}

// Removes and returns the first fault that fits the point and the letter. Those that do not fit
// keep their place for a later command.
std::optional<Fault> VorkelEmulator::TakeFault(FaultPoint point, char letter,
                                               std::size_t textByte) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->fault.point != point || !Matches(it->letter, letter)) continue;
    // A text fault waits for its own byte, counted from 1 at the start of the text.
    if (point == FaultPoint::kTextByte && it->fault.textByte != textByte) continue;
    Fault f = std::move(it->fault);
    faults_.erase(it);
    return f;
  }
  return std::nullopt;
}

// Sends the scripted acknowledgements, each after its delay, then either starts the ENQ exchange
// or answers at once.
void VorkelEmulator::StartAnswer(Answer answer) {
  for (int i = 0; i < answer.fault.acks; ++i) {
    Pause(answer.fault.ackDelay);
    Send(kAck);
  }
  // Kept in answer_ because the ENQ exchange spans several calls of FeedByte.
  answer_ = std::move(answer);
  if (!answer_->fault.enq.empty()) {
    answer_->enqIndex = 0;
    state_ = State::kEnqWait;
    SendEnq();
    return;
  }
  FinishAnswer();
}

// ENQ and the printer status in two hex digits: 0x58 goes out as ENQ, '5', '8'.
void VorkelEmulator::SendEnq() {
  Bytes out{kEnq};
  AppendHex(out, answer_->fault.enq[answer_->enqIndex], 2, profile_.lowerCaseHex);
  Send(out);
}

// Takes the host's answer to an ENQ. A status request leaves the exchange where it is, a retry
// moves to the next status, and a cancel ends the command.
void VorkelEmulator::EnqByte(std::uint8_t b) {
  Answer& a = *answer_;
  switch (b) {
    case kHostExtendedStatus: {
      enqAnswers_.push_back(b);
      ReplyFrameParts parts;
      parts.letter = kExtendedStatusLetter;
      parts.status = profile_.statusWord;
      // Repeats the status of the ENQ just sent, not the profile's, so the host sees the same
      // condition in both.
      parts.printer = a.fault.enq[a.enqIndex];
      const ExtendedStatus ext = a.fault.extendedStatus.value_or(profile_.extendedStatus);
      parts.data.assign(ext.begin(), ext.end());
      parts.lowerCaseHex = profile_.lowerCaseHex;
      Send(BuildReplyFrame(parts));
      return;
    }
    case kHostRetry:
      enqAnswers_.push_back(b);
      // With two statuses scripted, the first retry brings the second ENQ and the second retry the
      // reply.
      if (++a.enqIndex < a.fault.enq.size()) {
        SendEnq();
        return;
      }
      FinishAnswer();
      return;
    case kHostCancel: {
      enqAnswers_.push_back(b);
      // The command is not run: no handler is called, and the host gets the interruption error
      // unless the fault holds a reply of its own.
      const Reply cancel = a.fault.cancelReply.value_or(Reply{.error = kErrorInterrupted});
      SendFrame(cancel, a.request.letter, a.fault);
      // A cancelled stream is over; a cancelled command opens none.
      if (a.point != FaultPoint::kReply && !texts_.empty()) texts_.back().ended = true;
      lastWasEsc_ = false;
      state_ = State::kIdle;
      // Comes last, since a refers into answer_.
      answer_.reset();
      return;
    }
    default:
      return;  // the register waits for one of its three answers
  }
}

void VorkelEmulator::FinishAnswer() {
  // Moved out first, so no answer is pending while the reply is resolved and sent.
  Answer a = std::move(*answer_);
  answer_.reset();
  switch (a.point) {
    case FaultPoint::kReply: {
      const Reply reply = ResolveReply(a.request, a.fault);
      SendFrame(reply, a.request.letter, a.fault);
      // The register goes by the reply it resolved, not by what reached the line: after a silenced
      // or cut reply without an error it still takes the next bytes as text. A refused command
      // opens no text.
      if (IsTextStreamLetter(a.request.letter) && a.request.checkOk && reply.error == 0) {
        state_ = State::kText;
        textLetter_ = a.request.letter;
        textCount_ = 0;
        lastWasEsc_ = false;
        texts_.push_back({textLetter_, {}, false});
      } else {
        state_ = State::kIdle;
      }
      return;
    }
    case FaultPoint::kStreamEnd:
      SendFrame(ResolveReply(a.request, a.fault), a.request.letter, a.fault);
      state_ = State::kIdle;
      return;
    case FaultPoint::kTextByte:
      // An early reply breaks the text off: the stream is closed with what has come so far, and
      // later bytes are taken as new frames.
      if (a.fault.earlyReply) {
        texts_.back().ended = true;
        lastWasEsc_ = false;
        state_ = State::kIdle;
        SendFrame(ResolveReply(a.request, a.fault), a.request.letter, a.fault);
        return;
      }
      // The text goes on, and the byte that met the fault now gets the acknowledgement TextByte
      // left out.
      state_ = State::kText;
      if (profile_.protocol == LinkProtocol::kBS) Send(kAck);
      return;
  }
}

// Picks the reply in a fixed order: scripted reply, check sum and password, handler, fixed reply,
// model command. The end of a text has no check sum or password, so those tests are for frames
// alone.
Reply VorkelEmulator::ResolveReply(const Request& request, const Fault& fault) {
  if (fault.reply) return *fault.reply;
  if (request.kind == Request::Kind::kFrame) {
    // Tested before the password, because a damaged frame may have a damaged password too.
    if (!request.checkOk) return Reply{.error = kErrorBadCheckSum};
    if (profile_.checkPassword && (request.shortForm || request.password != profile_.password))
      return Reply{.error = kErrorBadPassword};
  }
  // A handler also gets the end of a text under the same letter; the request's kind tells it which
  // of the two it has.
  if (auto h = handlers_.find(request.letter); h != handlers_.end() && h->second)
    return h->second(request);
  if (auto r = profile_.replies.find(request.letter); r != profile_.replies.end()) return r->second;
  if (request.kind == Request::Kind::kFrame &&
      profile_.modelCommands.find(request.letter) != std::string::npos)
    return ModelCommand(request);
  return Reply{.error = kErrorNoSuchCommand};
}

Reply VorkelEmulator::ModelCommand(const Request& request) {
  switch (request.letter) {
    case 'E':
      return Reply{.data = IdentificationData(profile_.identification)};
    case kExtendedStatusLetter:
      return ParameterQuery(request);
    case 'C':
      return SetSpeed(request);
    case '7':
      return ChangePassword(request);
    default:
      if (kRecordLetters.find(request.letter) != std::string_view::npos)
        return AnswerRecord(profile_.records, request);
      return Reply{.error = kErrorNoSuchCommand};
  }
}

// Answers a parameter number with its value. A faulty format is reported before a number out of
// range.
Reply VorkelEmulator::ParameterQuery(const Request& request) const {
  // The number is a decimal field, zero-filled to four bytes.
  std::size_t digits = 0;
  unsigned number = 0;
  // Up to four digits are read so that a number too long can be told apart: "1234" is out of
  // range, while in "12345" the fifth digit is a format error.
  while (digits < request.data.size() && digits < 4 && request.data[digits] >= '0' &&
         request.data[digits] <= '9')
    number = number * 10 + (request.data[digits++] - '0');
  if (digits == 0) return Reply{.error = kErrorEmptyField};
  for (std::size_t i = digits; i < request.data.size(); ++i)
    if (request.data[i] != 0x00) return Reply{.error = kErrorFieldFormat};
  if (digits > 3) return Reply{.error = kErrorOutOfRange};
  // Asked before the generation is looked at, so generation 2 answers it as well.
  if (number == kExtendedStatusParameter)
    return Reply{.data = Bytes(profile_.extendedStatus.begin(), profile_.extendedStatus.end())};
  const std::optional<std::string> value = ParameterValue(profile_.records, number);
  if (profile_.records.generation == 2) {
    // Generation 2 reads only programmable titles: the number, 0x00, the text
    // in 20 bytes, 0x00.
    Bytes title(25, 0x00);
    // At most three digits get this far, so byte 3 stays zero and parts the number from the text.
    // The text stops at byte 23, which leaves byte 24 zero.
    std::copy(request.data.begin(), request.data.begin() + static_cast<std::ptrdiff_t>(digits),
              title.begin());
    if (value)
      std::copy_n(value->begin(), std::min<std::size_t>(value->size(), 20), title.begin() + 4);
    return Reply{.data = std::move(title)};
  }
  // Other parameters: the number echoed, the value (zero when unknown).
  Bytes block(kParameterReplySize, 0x00);
  std::copy(request.data.begin(), request.data.begin() + static_cast<std::ptrdiff_t>(digits),
            block.begin());
  // An unknown parameter is no error: the host gets the number and a block of zeros.
  if (value)
    std::copy_n(value->begin(), std::min<std::size_t>(value->size(), 40), block.begin() + 4);
  return Reply{.data = std::move(block)};
}

Reply VorkelEmulator::SetSpeed(const Request& request) {
  // Data: the speed code and 0x00.
  if (request.data.empty()) return Reply{.error = kErrorEmptyField};
  const char code = static_cast<char>(request.data[0]);
  // One command sets two speeds, told apart by the code: on the newer family '2' is a line speed
  // and '5' a display speed, while the older family refuses both.
  if (code != 0 && profile_.displaySpeedCodes.find(code) != std::string::npos) {
    profile_.displaySpeedCode = code;
    return Reply{};
  }
  if (code == 0 || profile_.speedCodes.find(code) == std::string::npos)
    return Reply{.error = kErrorOutOfRange};
  profile_.speedCode = code;
  return Reply{};
}

Reply VorkelEmulator::ChangePassword(const Request& request) {
  // Data: the four password characters and 0x00. The long form (password,
  // operator number, name) programs an operator's own password and leaves
  // the register's alone.
  if (request.data.size() == kOperPasswordRequestSize) return Reply{};
  if (request.data.size() < profile_.password.size()) return Reply{.error = kErrorEmptyField};
  // Copies as many characters as the present password has, so its length never changes. This
  // request was still checked against the old password; the next ones need the new one.
  std::copy_n(request.data.begin(), profile_.password.size(), profile_.password.begin());
  return Reply{};
}

// Builds the reply frame and applies the fault's damage to it. Stray bytes come first, then
// silence, raw bytes and the cut are considered in that order.
void VorkelEmulator::SendFrame(const Reply& reply, char letter, const Fault& fault) {
  Send(fault.strayBefore);
  if (fault.silent) return;
  Bytes frame;
  if (fault.raw) {
    frame = *fault.raw;
  } else {
    ReplyFrameParts parts;
    parts.letter = letter;
    // Read after the reply was resolved, so a status a handler has just changed is already in its
    // own reply.
    parts.status = reply.status.value_or(profile_.statusWord);
    parts.error = reply.error;
    parts.printer = reply.printer.value_or(profile_.printerStatus);
    parts.data = reply.data;
    parts.lowerCaseHex = profile_.lowerCaseHex;
    parts.lowerCaseCheck = fault.lowerCaseCheck;
    parts.checkDelta = fault.checkDelta;
    parts.patches = fault.patches;
    parts.etxInData = fault.etxInData;
    parts.endByte = fault.endByte;
    frame = BuildReplyFrame(parts);
  }
  // A cut at or past the end of the frame does nothing: the frame goes out whole, with no pause.
  if (fault.cutAfter && *fault.cutAfter < frame.size()) {
    const auto cut = static_cast<std::ptrdiff_t>(*fault.cutAfter);
    Send(Bytes(frame.begin(), frame.begin() + cut));
    if (fault.resumeAfter) {
      Pause(*fault.resumeAfter);
      Send(Bytes(frame.begin() + cut, frame.end()));
    }
    return;
  }
  Send(frame);
}

}  // namespace vorkel_emu
