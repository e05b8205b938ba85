#pragma once
// Member tables of automation objects: declared once as data; dispatch ids,
// name look-up (case-insensitive) and invoke checks all come from the table.

#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/automation/variant.h"

namespace fiscal::automation {

struct DispatchMember {
  DISPID id;
  std::u16string_view name;
  std::uint16_t flags;  // DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT
  int paramCount;       // of the method or of the property read
};

class DispatchNames {
 public:
  // EOleSysError (E_INVALIDARG) when two rows share an id or a name.
  explicit DispatchNames(std::span<const DispatchMember> members);

  std::optional<DISPID> Find(std::u16string_view name) const;
  const DispatchMember* ById(DISPID id) const;
  std::span<const DispatchMember> Members() const noexcept { return members_; }

  // GetIDsOfNames over the table: DISP_E_UNKNOWNNAME for an unknown name.
  HRESULT GetIDsOfNames(const char16_t* name, DISPID* id) const noexcept;
  // DISP_E_MEMBERNOTFOUND for an unknown id or a kind the row lacks,
  // DISP_E_BADPARAMCOUNT for a wrong argument count; else S_OK.
  HRESULT CheckInvoke(DISPID id, std::uint16_t flags, std::uint32_t argCount) const noexcept;

 private:
  std::span<const DispatchMember> members_;
  std::unordered_map<WideString, DISPID> byName_;
  std::unordered_map<DISPID, std::size_t> byId_;
};

}  // namespace fiscal::automation
