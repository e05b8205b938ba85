#pragma once
// The IQlinM45 interface as data: its 250 members in vtable order (name,
// access, value type, DISPID, help string ending in the 1C name, and what the
// member reaches), the type library's identity, and the type information and
// dispatch names derived from them.

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/automation/com_server.h"
#include "platform/automation/type_info.h"

namespace quillon {

namespace automation = fiscal::automation;
using automation::DISPID;
using automation::GUID;
using automation::VarType;

// What a member calls behind the interface.
enum class TMemberReach : std::uint8_t {
  Driver,      // the driver's own objects (logical devices, server link, results)
  Get,         // the getter reads TInternal::Get_<Name>
  GetSetOp,    // and the setter calls the virtual setter TInternal::Set_<Name>
  GetSetAcc,   // and the setter calls the accessor TInternal::Set_<Name>
  Op,          // the method runs the operation TInternal::<Name>
  Kept,        // a getter that leaves the result values as they are
  App,         // the application window handle
  RunCommand,  // TInternal::RunCommand
  OpSpeed,     // the operation, then the link follows the register's speed
  OpPassword,  // the operation, then the access password follows the register's
};

enum class TMemberAccess : std::uint8_t { Get, GetPut, Method };

struct TQlinMember {
  std::u16string_view Name;
  TMemberAccess Access;
  VarType Type;
  DISPID DispID;
  std::u16string_view HelpString;
  TMemberReach Reaches;
};

#define QLIN_M45_TYPE_I4 ::fiscal::automation::VT_I4
#define QLIN_M45_TYPE_R8 ::fiscal::automation::VT_R8
#define QLIN_M45_TYPE_BSTR ::fiscal::automation::VT_BSTR
#define QLIN_M45_TYPE_BOOL ::fiscal::automation::VT_BOOL

#include "driver/automation/qlin_m45_members.inc"

inline constexpr TQlinMember kQlinM45Members[] = {
#define QLIN_M45_ROW(Name, Access, Type, DispID, Help, Reaches) \
  {u"" #Name, TMemberAccess::Access, QLIN_M45_TYPE_##Type, DispID, Help, TMemberReach::Reaches},
    QLIN_M45_MEMBERS(QLIN_M45_ROW)
#undef QLIN_M45_ROW
};
inline constexpr std::size_t kQlinM45MemberCount = std::size(kQlinM45Members);

// The same rows as the automation layer's type members.
std::span<const automation::TypeMember> QlinM45TypeMembers() noexcept;
// The row of a DISPID; null when no member has it.
const TQlinMember* FindQlinM45Member(DISPID id) noexcept;
// Its index in kQlinM45Members; -1 when no member has it.
int QlinM45MemberIndex(DISPID id) noexcept;

// The type library and its two types.
inline constexpr GUID LIBID_Quillon = automation::Guid("{E4795282-3564-11D4-8E97-0080C87C930A}");
inline constexpr GUID IID_IQlinM45 = automation::Guid("{E4795280-3564-11D4-8E97-0080C87C930A}");
inline constexpr GUID CLSID_QlinM45 = automation::Guid("{E4795281-3564-11D4-8E97-0080C87C930A}");
inline constexpr GUID CLSID_TpageOptions =
    automation::Guid("{8DBBD8D1-7B5E-11D3-9BBE-0000E8DC5000}");
inline constexpr char16_t kQuillonHelpString[] = u"ORNIK: Kvillon";
inline constexpr std::uint16_t kQuillonMajorVersion = 5;
inline constexpr std::uint16_t kQuillonMinorVersion = 0;
inline constexpr std::uint32_t kQuillonLocale = 0x0409;

automation::InterfaceInfo QlinM45InterfaceInfo() noexcept;
automation::TypeLibraryInfo QuillonTypeLibrary();

// A new type information object of IQlinM45 (one per driver object: a live
// object keeps its module loaded), and the process's dispatch names.
automation::ComPtr<automation::ITypeInfo> MakeQlinM45TypeInfo();
const automation::DispatchNames& QlinM45DispatchNames();

}  // namespace quillon
