/*
 * Builds two hash indexes over a borrowed table of members, one from upper-cased name to dispatch
 * id and one from id to row position, and answers name look-ups and call checks from them. A
 * caller typically turns a name into an id first, then has the id, kind and argument count checked
 * before running the member.
 */
#include "platform/automation/dispatch_table.h"

namespace fiscal::automation {

// Only the span is kept, not the rows, so the table must outlive this object.
DispatchNames::DispatchNames(std::span<const DispatchMember> members) : members_(members) {
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!byName_.emplace(UpperWide(members[i].name), members[i].id).second ||
        !byId_.emplace(members[i].id, i).second)
      throw EOleSysError(u"Duplicate member " + WideString(members[i].name), E_INVALIDARG);
  }
}

// Folds the name as the constructor did, so the two always compare alike.
std::optional<DISPID> DispatchNames::Find(std::u16string_view name) const {
  const auto it = byName_.find(UpperWide(name));
  if (it == byName_.end()) return std::nullopt;
  return it->second;
}

const DispatchMember* DispatchNames::ById(DISPID id) const {
  const auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : &members_[it->second];
}

HRESULT DispatchNames::GetIDsOfNames(const char16_t* name, DISPID* id) const noexcept {
  if (!name || !id) return E_POINTER;
  try {
    const auto found = Find(name);
    *id = found ? *found : DISPID_UNKNOWN;
    return found ? S_OK : DISP_E_UNKNOWNNAME;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT DispatchNames::CheckInvoke(DISPID id, std::uint16_t flags,
                                   std::uint32_t argCount) const noexcept {
  const DispatchMember* m = ById(id);
  // One shared kind bit is enough to pass.
  if (!m || (m->flags & flags) == 0) return DISP_E_MEMBERNOTFOUND;
  const bool put = (flags & DISPATCH_PROPERTYPUT) != 0 && (m->flags & DISPATCH_PROPERTYPUT) != 0;
  // A put carries the new value as one more argument: with paramCount 0, a get expects 0 arguments
  // and a put expects 1.
  const std::uint32_t expected = static_cast<std::uint32_t>(m->paramCount) + (put ? 1u : 0u);
  return argCount == expected ? S_OK : DISP_E_BADPARAMCOUNT;
}

}  // namespace fiscal::automation
