#pragma once
// Stand-ins for the low-level server object's interfaces, made from the
// member lists of quillsrv_members.h: every value member answers what was
// last put into Name##Value (its type's zero at first), every Action member
// counts its calls in Name##Calls, and SERun counts its calls and gives an
// empty answer. A test derives from the stubs of the interfaces its object
// offers and overrides what it watches.

#include <cstdint>
#include <span>
#include <vector>

#include "driver/common/quillsrv_intf.h"

namespace quillon::test {

#define QUILLSRV_STUB(Intf, Name, Kind, Type) QUILLSRV_STUB_##Kind(Name, Type)
#define QUILLSRV_STUB_ReadOnly(Name, Type)     \
  Type Name() override { return Name##Value; } \
  Type Name##Value{};
#define QUILLSRV_STUB_Outcome QUILLSRV_STUB_ReadOnly
#define QUILLSRV_STUB_Property(Name, Type)                                        \
  QUILLSRV_STUB_ReadOnly(Name, Type) void Set##Name(TKvIn<Type> value) override { \
    Name##Value = value;                                                          \
  }
#define QUILLSRV_STUB_Action(Name, Type)  \
  void Name() override { ++Name##Calls; } \
  int Name##Calls = 0;
#define QUILLSRV_STUB_Custom(Name, Type)

class TStubLocalServer : public IKvLocalServer {
 public:
  QUILLSRV_LOCAL_SERVER_MEMBERS(QUILLSRV_STUB)
};

class TStubPortConnect : public IKvPortConnect {
 public:
  QUILLSRV_PORT_CONNECT_MEMBERS(QUILLSRV_STUB)
};

class TStubError : public IKvError {
 public:
  QUILLSRV_ERROR_MEMBERS(QUILLSRV_STUB)
};

#undef QUILLSRV_STUB_Custom
#undef QUILLSRV_STUB_Action
#undef QUILLSRV_STUB_Property
#undef QUILLSRV_STUB_Outcome
#undef QUILLSRV_STUB_ReadOnly
#undef QUILLSRV_STUB

class TStubExecutive : public IKvExecutive {
 public:
  void SERun(std::span<const std::uint8_t>, std::vector<std::uint8_t>& answer, bool, std::int32_t,
             std::span<const TTechSecretRange>, std::span<const TTechSecretRange>) override {
    answer.clear();
    ++SERunCalls;
  }
  int SERunCalls = 0;
};

// All four interfaces, as the server object offers them.
class TStubObject : public TStubLocalServer,
                    public TStubPortConnect,
                    public TStubError,
                    public TStubExecutive {};

}  // namespace quillon::test
