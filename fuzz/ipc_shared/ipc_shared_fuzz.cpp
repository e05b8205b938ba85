// The shared client and port blocks filled with arbitrary bytes, as another
// process could leave them: reading, sweeping, registering and removing stay
// inside the blocks, and the counts stay within the tables.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/common/ipc_clients.h"
#include "driver/common/ipc_ports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  // The input fills the client block from the start, then the port block.
  std::vector<std::byte> clients(TIpcClientList::kSize);
  std::vector<std::byte> ports(TIpcPortList::kSize);
  const std::size_t toClients = std::min(size, clients.size());
  if (size > 0) {
    std::memcpy(clients.data(), data, toClients);
    std::memcpy(ports.data(), data + toClients, std::min(size - toClients, ports.size()));
  }
  // A short input also lands on the client count and the first client records.
  if (size > 0 && size < 4096) {
    std::memcpy(clients.data() + TIpcClientList::kClientCountOffset - std::min<std::size_t>(size, 8), data,
                std::min<std::size_t>(size, 8 + 39 * 4));
  }

  TIpcClientList list(clients);
  if (list.ClientCount() < 0 || list.ClientCount() > kIpcMaxClients) std::abort();
  if (list.ApplicationCount() < 0 || list.ApplicationCount() > 256) std::abort();
  for (int i = 0; i < list.ClientCount(); ++i) {
    const auto client = list.Client(i);
    if (client.name.size() > kIpcNameMax) std::abort();
    (void)list.ApplicationTitleOf(client.id);
  }
  for (int i = 0; i < list.ApplicationCount(); ++i) {
    if (list.Application(i).title.size() > kIpcTitleMax) std::abort();
  }
  try {
    AnsiString unique;
    const std::int32_t id = list.Register("Fuzz", "Fuzz title", CurrentIpcOwner(), unique);
    list.Remove(id);
  } catch (const EIpcClients&) {
  }
  list.RemoveDeadClients();
  for (int i = 0; i < list.ClientCount(); ++i) {
    if (!IpcOwnerAlive(list.OwnerOf(list.Client(i).id))) std::abort();
  }

  TIpcPortList portList(ports);
  for (int n = 1; n <= kIpcPortCount; ++n) {
    if (portList.OwnerText(n).size() > kIpcPortTextMax) std::abort();
    if (!portList.Owned(n)) portList.Free(n);
  }
  return 0;
}
