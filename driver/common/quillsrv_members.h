#pragma once
// The members of the low-level server object's four interfaces, listed once.
//
// Everything that names the members is made from these lists: the interfaces
// (quillsrv_intf.h), the overrides of TQuillsrv45, the RPC server and proxy of
// the equipment server's link and the test stubs. The RPC schema
// (driver/remote/quillsrv.capnp) is the one copy that cannot be made from
// them; a test walks it against kQuillsrvMembers.
//
// A row is X(Interface, Name, Kind, Type). Kinds:
//   Property  a value read with Name() and written with SetName(value)
//   ReadOnly  a value read with Name()
//   Outcome   a read-only value that tells the outcome of the last operation
//             (ERResult, ERDescription); the proxy of a remote object answers
//             it from the reply of the last member that could change it
//   Action    a call without arguments and without a value: Name()
//   Custom    a call of a signature of its own, written out wherever the
//             members are (SERun)
// Type is the value type, void for Action and Custom rows.
//
// On the wire a Property is the two methods "get" + Name and "set" + Name, a
// ReadOnly or Outcome member the method "get" + Name, an Action or Custom
// member the method "call" + Name.
//
// An expander dispatches on the kind by pasting it to a name of its own:
//   #define SERVE(Intf, Name, Kind, Type) SERVE_##Kind(Intf, Name, Type)
// and defines SERVE_Property, SERVE_ReadOnly, SERVE_Outcome, SERVE_Action and
// SERVE_Custom. Comments stay inside /* */ on these lines: a // comment would
// swallow the continued line.

#include <string_view>
#include <type_traits>

namespace quillon {

// clang-format off
#define QUILLSRV_LOCAL_SERVER_MEMBERS(X)                                                   \
  /* The client computer's name: first part of the port owner text and the name  */      \
  /* in the log's first line. */                                                          \
  X(IKvLocalServer, LSRemoteMachineName, Property, WideString)                            \
  /* The client application's name: second part of the owner text. */                     \
  X(IKvLocalServer, LSRemoteApplicationName, Property, WideString)                        \
  /* The client driver's name: third part of the owner text. */                           \
  X(IKvLocalServer, LSRemoteDriverName, Property, WideString)                             \
  /* The equipment server's version "a.b.c.d"; empty for the in-process object. */        \
  X(IKvLocalServer, LSVersion, ReadOnly, WideString)                                      \
  /* The exchange log; switching writes the creation line. */                             \
  X(IKvLocalServer, LSLogEnabled, Property, bool)
// clang-format on

// clang-format off
#define QUILLSRV_PORT_CONNECT_MEMBERS(X)                                     \
  X(IKvPortConnect, PCCommNumber, Property, std::int32_t) /* 1..32 */       \
  /* An index of kBaudRateTable: 3 4 5 7 9 10 12 14 18. */                  \
  X(IKvPortConnect, PCBaudRate, Property, std::int32_t)                     \
  X(IKvPortConnect, PCConnected, Property, bool)                            \
  X(IKvPortConnect, PCProtocol, Property, std::int32_t) /* 0..3 */          \
  X(IKvPortConnect, PCACKTimeout, Property, std::int32_t)                   \
  X(IKvPortConnect, PCENQCount, Property, std::int32_t)                     \
  X(IKvPortConnect, PCENQTimeout, Property, std::int32_t)                   \
  /* The current protocol's default time-outs. */                           \
  X(IKvPortConnect, PCSetDefault, Action, void)
// clang-format on

// clang-format off
#define QUILLSRV_ERROR_MEMBERS(X)                                                          \
  /* Result of the last port or exchange operation: 0, -1, -3, -6, -11, -14. */          \
  X(IKvError, ERResult, Outcome, std::int32_t)                                            \
  /* Its text: empty, or the port table's message with -14. */                            \
  X(IKvError, ERDescription, Outcome, WideString)
// clang-format on

#define QUILLSRV_EXECUTIVE_MEMBERS(X) X(IKvExecutive, SERun, Custom, void)

#define QUILLSRV_MEMBERS(X)        \
  QUILLSRV_LOCAL_SERVER_MEMBERS(X) \
  QUILLSRV_PORT_CONNECT_MEMBERS(X) \
  QUILLSRV_ERROR_MEMBERS(X)        \
  QUILLSRV_EXECUTIVE_MEMBERS(X)

// The type a setter takes its value as.
template <class T>
using TKvIn = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

// The list as data, for the checks that hold the schema against it and for
// anything that looks members up by name.
enum class TKvMemberKind { Property, ReadOnly, Outcome, Action, Custom };

struct TKvMemberRow {
  std::string_view Interface;
  std::string_view Name;
  TKvMemberKind Kind;
};

#define QUILLSRV_MEMBER_ROW(Intf, Name, Kind, Type) {#Intf, #Name, TKvMemberKind::Kind},
inline constexpr TKvMemberRow kQuillsrvMembers[] = {QUILLSRV_MEMBERS(QUILLSRV_MEMBER_ROW)};
#undef QUILLSRV_MEMBER_ROW

// One constant per member, in the order of the list.
#define QUILLSRV_MEMBER_ID(Intf, Name, Kind, Type) Name,
enum class TQuillsrvMember { QUILLSRV_MEMBERS(QUILLSRV_MEMBER_ID) };
#undef QUILLSRV_MEMBER_ID

}  // namespace quillon
