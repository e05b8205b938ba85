#include "emulators/vorkel/vorkel_emulator.h"

#include <algorithm>
#include <utility>

namespace vorkel_emu {

namespace {

// A frame that never ends is dropped at this length.
constexpr std::size_t kMaxFrame = 1 << 16;

bool IsTextStreamLetter(char letter) {
  return kTextStreamLetters.find(letter) != std::string_view::npos;
}

bool Matches(const std::optional<char>& wanted, std::optional<char> letter) {
  if (!wanted) return true;
  return letter && *wanted == *letter;
}

}  // namespace

ExtendedStatus DefaultExtendedStatus() {
  // Parameter number 306 in decimal, 0x00, X0..X4 as hex pairs (all 0),
  // unused bytes, 0x00.
  ExtendedStatus s{};
  s.fill('0');
  s[0] = '3';
  s[1] = '0';
  s[2] = '6';
  s[3] = 0x00;
  s[kExtendedStatusSize - 1] = 0x00;
  return s;
}

Profile Profile::Default() {
  Profile p;
  for (char letter : kCommandLetters) p.replies[letter] = Reply{};
  return p;
}

namespace {
const std::vector<Profile>& Profiles() {
  static const std::vector<Profile> profiles = {Profile::Default()};
  return profiles;
}
}  // namespace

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

Fault Fault::DeviceError(std::uint16_t error) {
  Fault f;
  f.reply = Reply{.error = error};
  return f;
}

Fault Fault::Stray(Bytes bytes) {
  Fault f;
  f.strayBefore = std::move(bytes);
  return f;
}

Fault Fault::Raw(Bytes bytes) {
  Fault f;
  f.raw = std::move(bytes);
  return f;
}

// ---- The register ----

VorkelEmulator::VorkelEmulator(Profile profile) : profile_(std::move(profile)) {}

void VorkelEmulator::RemoveCommand(char letter) {
  profile_.replies.erase(letter);
  handlers_.erase(letter);
}

void VorkelEmulator::ScriptFault(Fault fault, std::optional<char> letter) {
  faults_.push_back({letter, std::move(fault)});
}

void VorkelEmulator::ScriptXoff(XoffFault fault, std::optional<char> letter) {
  xoffs_.push_back({letter, fault});
}

std::vector<OutputEvent> VorkelEmulator::TakeOutput() {
  return std::exchange(output_, {});
}

Bytes VorkelEmulator::TakeBytes() {
  Bytes out;
  for (const auto& e : TakeOutput())
    if (e.kind == OutputEvent::Kind::kSend) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
  return out;
}

void VorkelEmulator::Send(const Bytes& bytes) {
  if (bytes.empty()) return;
  if (output_.empty() || output_.back().kind != OutputEvent::Kind::kSend)
    output_.push_back({OutputEvent::Kind::kSend, {}, {}});
  auto& last = output_.back().bytes;
  last.insert(last.end(), bytes.begin(), bytes.end());
}

void VorkelEmulator::Pause(std::chrono::milliseconds ms) {
  if (ms.count() <= 0) return;
  output_.push_back({OutputEvent::Kind::kPause, {}, ms});
}

void VorkelEmulator::Feed(std::span<const std::uint8_t> bytes) {
  for (auto b : bytes) FeedByte(b);
}

void VorkelEmulator::FeedByte(std::uint8_t b) {
  received_.push_back(b);
  switch (state_) {
    case State::kIdle:
      // Anything before STX is line noise to the register.
      if (b == kStx) {
        frame_.assign(1, b);
        state_ = State::kFrame;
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
  CheckXoff(frame_.size(), false, static_cast<char>(frame_[1]));
  if (b != kEtx) {
    if (frame_.size() >= kMaxFrame) {
      frame_.clear();
      state_ = State::kIdle;
    }
    return;
  }
  Request request = ParseRequestFrame(frame_);
  frame_.clear();
  state_ = State::kIdle;
  requests_.push_back(request);
  Answer answer;
  answer.point = FaultPoint::kReply;
  answer.fault = TakeFault(FaultPoint::kReply, request.letter).value_or(Fault{});
  answer.request = std::move(request);
  StartAnswer(std::move(answer));
}

void VorkelEmulator::TextByte(std::uint8_t b) {
  ++textCount_;
  TextStream& stream = texts_.back();
  stream.text.push_back(b);
  CheckXoff(textCount_, true, textLetter_);
  if (b == kEsc && lastWasEsc_) {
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
  lastWasEsc_ = b == kEsc;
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

void VorkelEmulator::CheckXoff(std::size_t count, bool inText, std::optional<char> letter) {
  for (auto it = xoffs_.begin(); it != xoffs_.end(); ++it) {
    if (it->fault.inText != inText || it->fault.afterBytes != count || !Matches(it->letter, letter))
      continue;
    Send(kXoff);
    if (it->fault.pause) {
      Pause(*it->fault.pause);
      Send(kXon);
    }
    xoffs_.erase(it);
    return;
  }
}

std::optional<Fault> VorkelEmulator::TakeFault(FaultPoint point, char letter, std::size_t textByte) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->fault.point != point || !Matches(it->letter, letter)) continue;
    if (point == FaultPoint::kTextByte && it->fault.textByte != textByte) continue;
    Fault f = std::move(it->fault);
    faults_.erase(it);
    return f;
  }
  return std::nullopt;
}

void VorkelEmulator::StartAnswer(Answer answer) {
  for (int i = 0; i < answer.fault.acks; ++i) {
    Pause(answer.fault.ackDelay);
    Send(kAck);
  }
  answer_ = std::move(answer);
  if (!answer_->fault.enq.empty()) {
    answer_->enqIndex = 0;
    state_ = State::kEnqWait;
    SendEnq();
    return;
  }
  FinishAnswer();
}

void VorkelEmulator::SendEnq() {
  Bytes out{kEnq};
  AppendHex(out, answer_->fault.enq[answer_->enqIndex], 2, profile_.lowerCaseHex);
  Send(out);
}

void VorkelEmulator::EnqByte(std::uint8_t b) {
  Answer& a = *answer_;
  switch (b) {
    case kHostExtendedStatus: {
      enqAnswers_.push_back(b);
      ReplyFrameParts parts;
      parts.letter = kExtendedStatusLetter;
      parts.status = profile_.statusWord;
      parts.printer = a.fault.enq[a.enqIndex];
      const ExtendedStatus ext = a.fault.extendedStatus.value_or(profile_.extendedStatus);
      parts.data.assign(ext.begin(), ext.end());
      parts.lowerCaseHex = profile_.lowerCaseHex;
      Send(BuildReplyFrame(parts));
      return;
    }
    case kHostRetry:
      enqAnswers_.push_back(b);
      if (++a.enqIndex < a.fault.enq.size()) {
        SendEnq();
        return;
      }
      FinishAnswer();
      return;
    case kHostCancel: {
      enqAnswers_.push_back(b);
      const Reply cancel = a.fault.cancelReply.value_or(Reply{.error = kErrorInterrupted});
      SendFrame(cancel, a.request.letter, a.fault);
      // A cancelled stream is over; a cancelled command opens none.
      if (a.point != FaultPoint::kReply && !texts_.empty()) texts_.back().ended = true;
      lastWasEsc_ = false;
      state_ = State::kIdle;
      answer_.reset();
      return;
    }
    default:
      return;  // the register waits for one of its three answers
  }
}

void VorkelEmulator::FinishAnswer() {
  Answer a = std::move(*answer_);
  answer_.reset();
  switch (a.point) {
    case FaultPoint::kReply: {
      const Reply reply = ResolveReply(a.request, a.fault);
      SendFrame(reply, a.request.letter, a.fault);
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
      if (a.fault.earlyReply) {
        texts_.back().ended = true;
        lastWasEsc_ = false;
        state_ = State::kIdle;
        SendFrame(ResolveReply(a.request, a.fault), a.request.letter, a.fault);
        return;
      }
      state_ = State::kText;
      if (profile_.protocol == LinkProtocol::kBS) Send(kAck);
      return;
  }
}

Reply VorkelEmulator::ResolveReply(const Request& request, const Fault& fault) const {
  if (fault.reply) return *fault.reply;
  if (request.kind == Request::Kind::kFrame) {
    if (!request.checkOk) return Reply{.error = kErrorBadCheckSum};
    if (profile_.checkPassword && request.password != profile_.password)
      return Reply{.error = kErrorBadPassword};
  }
  if (auto h = handlers_.find(request.letter); h != handlers_.end() && h->second)
    return h->second(request);
  if (auto r = profile_.replies.find(request.letter); r != profile_.replies.end()) return r->second;
  return Reply{.error = kErrorNoSuchCommand};
}

void VorkelEmulator::SendFrame(const Reply& reply, char letter, const Fault& fault) {
  Send(fault.strayBefore);
  if (fault.silent) return;
  Bytes frame;
  if (fault.raw) {
    frame = *fault.raw;
  } else {
    ReplyFrameParts parts;
    parts.letter = letter;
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
