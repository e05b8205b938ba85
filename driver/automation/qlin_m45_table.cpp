/*
 * Derives the run-time views of the member table: its rows in the automation layer's form, an
 * index from DISPID to position, and the type information and dispatch names built from those
 * rows. The rows are computed at compile time; the index and the names are built on first use and
 * then kept. A position found here is a position in kQlinM45Members, so it also selects the
 * matching entry of an array generated from the same list in the same order.
 */
#include "driver/automation/qlin_m45_table.h"

#include <unordered_map>

namespace quillon {

namespace {

constexpr std::uint16_t AccessFlags(TMemberAccess access) {
  switch (access) {
    case TMemberAccess::Get:
      return automation::DISPATCH_PROPERTYGET;
    case TMemberAccess::GetPut:
      return automation::DISPATCH_PROPERTYGET | automation::DISPATCH_PROPERTYPUT;
    case TMemberAccess::Method:
      return automation::DISPATCH_METHOD;
  }
  return 0;
}

constexpr std::array<automation::TypeMember, kQlinM45MemberCount> MakeTypeMembers() {
  std::array<automation::TypeMember, kQlinM45MemberCount> rows{};
  for (std::size_t i = 0; i < kQlinM45MemberCount; ++i) {
    const TQlinMember& m = kQlinM45Members[i];
    rows[i] = {m.DispID, m.Name, AccessFlags(m.Access), m.Type, m.HelpString};
  }
  return rows;
}

constexpr auto kTypeMembers = MakeTypeMembers();

// The index is built once, on the first call, under the language's thread-safe initialisation of
// local statics. If two rows had the same DISPID, emplace would keep the earlier one.
const std::unordered_map<DISPID, int>& IndexById() {
  static const std::unordered_map<DISPID, int> index = [] {
    std::unordered_map<DISPID, int> map;
    for (std::size_t i = 0; i < kQlinM45MemberCount; ++i)
      map.emplace(kQlinM45Members[i].DispID, static_cast<int>(i));
    return map;
  }();
  return index;
}

}  // namespace

std::span<const automation::TypeMember> QlinM45TypeMembers() noexcept { return kTypeMembers; }

int QlinM45MemberIndex(DISPID id) noexcept {
  const auto& index = IndexById();
  const auto it = index.find(id);
  return it == index.end() ? -1 : it->second;
}

const TQlinMember* FindQlinM45Member(DISPID id) noexcept {
  const int i = QlinM45MemberIndex(id);
  return i < 0 ? nullptr : &kQlinM45Members[i];
}

automation::InterfaceInfo QlinM45InterfaceInfo() noexcept {
  return {IID_IQlinM45, u"IQlinM45", kQuillonHelpString, kQuillonMajorVersion,
          kQuillonMinorVersion};
}

automation::TypeLibraryInfo QuillonTypeLibrary() {
  return {LIBID_Quillon, "Quillon", "ORNIK: Kvillon", kQuillonMajorVersion, kQuillonMinorVersion};
}

automation::ComPtr<automation::ITypeInfo> MakeQlinM45TypeInfo() {
  return automation::ComPtr<automation::ITypeInfo>(
      new automation::MemberTypeInfo(QlinM45InterfaceInfo(), kTypeMembers));
}

const automation::DispatchNames& QlinM45DispatchNames() {
  // Static and declared before names, so the rows exist when names is built from them and are
  // destroyed after it.
  static const std::vector<automation::DispatchMember> rows =
      automation::DispatchMembersOf(kTypeMembers);
  static const automation::DispatchNames names(rows);
  return names;
}

}  // namespace quillon
