// The shared client and port blocks as other processes could leave them.
// Each input starts from blocks in a sound state (clients of running and of
// ended processes, applications, claimed ports) and is a list of steps: some
// change a field or a text of a record, or fill a whole block, as a faulty or
// hostile process could; the others are what a process does with the blocks
// (register, remove, sweep the dead, look up, claim and free ports). After
// every step the counts stay within the tables, and at the end every record
// reads within its bounds.
//
// Input: at most 32 steps, each a selector byte (below, modulo 8) and its
// operands.
// A value is one byte: below 16 an entry of kValues, else that byte and the
// next three form a little-endian int32.
//   0 field   kind (modulo 10), index byte, value
//   1 text    kind (modulo 4), index byte, length byte, that many bytes
//   2 fill    block (even: clients, odd: ports), byte
//   3 register  length byte (modulo 40), name bytes, owner byte (odd: ended)
//   4 remove  value (a client id)
//   5 sweep   the clients of ended processes
//   6 look up value (a client id)
//   7 port    number byte (modulo 32, + 1), action byte (modulo 3), value
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "driver/common/ipc_clients.h"
#include "driver/common/ipc_ports.h"

namespace {

using namespace quillon;

// The one process that runs, as far as the blocks are concerned: liveness is
// decided here, not by /proc, so that no file is read per input.
constexpr TIpcOwner kRunning{4242, 77};
constexpr std::int32_t kEndedPid = 4343;

// clang-format off
constexpr std::int32_t kValues[16] = {
    std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), -1, 0, 1, 2, 3,
    // ids and counts around the ends of the tables
    kIpcMaxClients - 1, kIpcMaxClients, kIpcMaxClients + 1, 255, 256, 257, kIpcPortCount, kRunning.pid,
    static_cast<std::int32_t>(kRunning.startTime)};
// clang-format on

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::int32_t Value() {
    const std::uint8_t first = Byte();
    if (first < 16) return kValues[first];
    std::uint32_t v = first;
    for (int i = 1; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return static_cast<std::int32_t>(v);
  }
  std::string Bytes(std::size_t count) {
    std::string out;
    while (count-- > 0 && More()) out += static_cast<char>(Byte());
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct Blocks {
  std::vector<std::byte> clients = std::vector<std::byte>(TIpcClientList::kSize);
  std::vector<std::byte> ports = std::vector<std::byte>(TIpcPortList::kSize);
};

bool Alive(const TIpcOwner& owner) {
  return owner.pid == kRunning.pid && owner.startTime == kRunning.startTime;
}

// Three applications, clients of this process and of ended ones, some ports
// claimed by each.
const Blocks& SoundBlocks() {
  static const Blocks blocks = [] {
    Blocks b;
    TIpcClientList list(b.clients, Alive);
    TIpcPortList ports(b.ports, Alive);
    AnsiString unique;
    const TIpcOwner ended{kEndedPid, 1};
    const char* names[] = {"Quillon", "Quillon", "quillsrv", "Host", "Quillon", "Host"};
    for (int i = 0; i < 6; ++i) {
      const TIpcOwner owner = i % 2 ? ended : kRunning;
      const std::int32_t id =
          list.Register(names[i], std::string("Title ") + names[i], owner, unique);
      ports.SetOwner(i + 1, id, i % 3 ? "till" : "", owner);
    }
    return b;
  }();
  return blocks;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckCounts(const TIpcClientList& list) {
  Check(list.ClientCount() >= 0 && list.ClientCount() <= kIpcMaxClients);
  Check(list.ApplicationCount() >= 0 &&
        list.ApplicationCount() <= static_cast<int>(TIpcClientList::kApplicationSlots));
}

void CheckRecords(const TIpcClientList& list, const TIpcPortList& ports) {
  CheckCounts(list);
  for (int i = 0; i < list.ClientCount(); ++i) Check(list.Client(i).name.size() <= kIpcNameMax);
  for (int i = 0; i < list.ApplicationCount(); ++i) {
    const auto application = list.Application(i);
    Check(application.name.size() <= kIpcNameMax && application.title.size() <= kIpcTitleMax);
    Check(application.clientCount >= 0 && application.clientCount <= kIpcMaxClients);
  }
  for (int n = 1; n <= kIpcPortCount; ++n) Check(ports.OwnerText(n).size() <= kIpcPortTextMax);
}

// Where a step writes: the block, the byte offset in it and the field size.
struct Place {
  bool inPorts = false;
  std::size_t at = 0;
  std::size_t size = 4;
};

// A field of a record, as kind 0..9 of step 0 picks it.
Place FieldAt(std::uint8_t kind, std::uint8_t index) {
  const std::size_t client =
      TIpcClientList::kClientsOffset + (index % kIpcMaxClients) * TIpcClientList::kClientRecordSize;
  const std::size_t application =
      TIpcClientList::kApplicationsOffset + index * TIpcClientList::kApplicationRecordSize;
  const std::size_t owner =
      TIpcClientList::kOwnersOffset + (index % kIpcMaxClients) * TIpcClientList::kOwnerRecordSize;
  const std::size_t port = index % kIpcPortCount;
  switch (kind % 10) {
    case 0:
      return {false, TIpcClientList::kClientCountOffset};
    case 1:
      return {false, TIpcClientList::kApplicationCountOffset};
    case 2:
      return {false, client};  // client id
    case 3:
      return {false, client + 4};  // its application id
    case 4:
      return {false, application};  // application id
    case 5:
      return {false, application + 236};  // its client number
    case 6:
      return {false, owner};  // owning pid
    case 7:
      return {false, owner + 4};  // its start time (low half)
    case 8:
      return {true, port * TIpcPortList::kRecordSize};  // owner client id
    default:
      return {true,
              TIpcPortList::kOwnersOffset + port * TIpcPortList::kOwnerRecordSize};  // owning pid
  }
}

// A text of a record, as kind 0..3 of step 1 picks it.
Place TextAt(std::uint8_t kind, std::uint8_t index) {
  const std::size_t client =
      TIpcClientList::kClientsOffset + (index % kIpcMaxClients) * TIpcClientList::kClientRecordSize;
  const std::size_t application =
      TIpcClientList::kApplicationsOffset + index * TIpcClientList::kApplicationRecordSize;
  switch (kind % 4) {
    case 0:
      return {false, client + 8, kIpcNameMax + 1};
    case 1:
      return {false, application + 4, kIpcNameMax + 1};
    case 2:
      return {false, application + 35, kIpcTitleMax + 1};
    default:
      return {true, (index % kIpcPortCount) * TIpcPortList::kRecordSize + 4, kIpcPortTextMax + 1};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Blocks blocks;
  blocks = SoundBlocks();
  TIpcClientList list(blocks.clients, Alive);
  TIpcPortList ports(blocks.ports, Alive);
  Input in(data, size);

  for (int step = 0; step < 32 && in.More(); ++step) {
    switch (in.Byte() % 8) {
      case 0: {
        const std::uint8_t kind = in.Byte();
        const Place place = FieldAt(kind, in.Byte());
        const std::int32_t value = in.Value();
        std::memcpy((place.inPorts ? blocks.ports : blocks.clients).data() + place.at, &value,
                    sizeof value);
        break;
      }
      case 1: {
        const std::uint8_t kind = in.Byte();
        const Place place = TextAt(kind, in.Byte());
        const std::string text = in.Bytes(in.Byte());
        std::memcpy((place.inPorts ? blocks.ports : blocks.clients).data() + place.at, text.data(),
                    std::min(text.size(), place.size));
        break;
      }
      case 2: {
        auto& block = in.Byte() % 2 ? blocks.ports : blocks.clients;
        std::memset(block.data(), in.Byte(), block.size());
        break;
      }
      case 3: {
        const std::string name = in.Bytes(in.Byte() % 40);
        const TIpcOwner owner = in.Byte() % 2 ? TIpcOwner{kEndedPid, 1} : kRunning;
        try {
          AnsiString unique;
          const std::int32_t id = list.Register(name, "Fuzz title", owner, unique);
          Check(id >= 1 && id <= kIpcMaxClients && unique.size() <= kIpcNameMax);
          Check(list.FindClient(id).has_value() && list.OwnerOf(id).pid == owner.pid);
        } catch (const EIpcClients&) {
        }
        break;
      }
      case 4:
        try {
          list.Remove(in.Value());
        } catch (const EIpcClients&) {
        }
        break;
      case 5:
        list.RemoveDeadClients();
        for (int i = 0; i < list.ClientCount(); ++i) Check(Alive(list.OwnerOf(list.Client(i).id)));
        break;
      case 6: {
        const std::int32_t id = in.Value();
        if (const auto client = list.FindClient(id)) {
          Check(client->id == id && client->name.size() <= kIpcNameMax);
          (void)list.FindApplication(client->applicationId);
        }
        Check(list.ApplicationTitleOf(id).size() <= kIpcTitleMax);
        (void)list.OwnerOf(id);
        break;
      }
      default: {
        const int n = in.Byte() % kIpcPortCount + 1;
        switch (in.Byte() % 3) {
          case 0:
            if (!ports.Owned(n)) ports.Free(n);
            break;
          case 1:
            ports.SetOwner(n, in.Value(), in.Bytes(in.Byte()), kRunning);
            Check(ports.Owned(n) == (ports.OwnerId(n) != 0));
            break;
          default:
            ports.Free(n);
            Check(!ports.Owned(n) && ports.OwnerText(n).empty());
            break;
        }
        Check(ports.OwnerText(n).size() <= kIpcPortTextMax);
        break;
      }
    }
    CheckCounts(list);
  }
  CheckRecords(list, ports);
  return 0;
}
