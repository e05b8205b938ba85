// The RPC schema against the server object's member list: every method of
// the schema belongs to exactly one row, and every row's methods are in the
// schema. A member the list lacks would otherwise fail only at run time, as
// a method the server does not implement.

#include "driver/common/quillsrv_members.h"

#include <capnp/schema.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
#include <vector>

#include "driver/remote/quillsrv.capnp.h"

namespace quillon {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The schema methods a row stands for.
std::vector<std::string> WireNames(const TKvMemberRow& row) {
  const std::string name(row.Name);
  switch (row.Kind) {
    case TKvMemberKind::Property:
      return {"get" + name, "set" + name};
    case TKvMemberKind::ReadOnly:
    case TKvMemberKind::Outcome:
      return {"get" + name};
    case TKvMemberKind::Action:
    case TKvMemberKind::Custom:
      return {"call" + name};
  }
  return {};
}

// What does not agree between the schema and the rows, one line each.
std::vector<std::string> Mismatches(capnp::InterfaceSchema schema,
                                    std::span<const TKvMemberRow> rows) {
  std::map<std::string, int> claimed;
  for (const auto& row : rows) {
    for (const auto& wire : WireNames(row)) ++claimed[wire];
  }
  std::vector<std::string> out;
  for (const auto method : schema.getMethods()) {
    const std::string name = method.getProto().getName().cStr();
    const auto it = claimed.find(name);
    const int count = it == claimed.end() ? 0 : it->second;
    if (count != 1) out.push_back(name + ": " + std::to_string(count) + " rows");
    if (it != claimed.end()) claimed.erase(it);
  }
  for (const auto& [name, count] : claimed) out.push_back(name + ": not in the schema");
  return out;
}

capnp::InterfaceSchema Schema() { return capnp::Schema::from<rpc::Quillsrv>(); }

TEST(QuillsrvMembersTest, EverySchemaMethodHasExactlyOneRow) {
  EXPECT_THAT(Mismatches(Schema(), kQuillsrvMembers), IsEmpty());
}

TEST(QuillsrvMembersTest, TheCheckFindsARemovedARepeatedAndAStrayRow) {
  const std::vector<TKvMemberRow> all(std::begin(kQuillsrvMembers), std::end(kQuillsrvMembers));
  // Each row left out in turn: the check names its methods.
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::vector<TKvMemberRow> rows = all;
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
    std::vector<std::string> expected;
    for (const auto& wire : WireNames(all[i])) expected.push_back(wire + ": 0 rows");
    EXPECT_EQ(Mismatches(Schema(), rows), expected) << all[i].Name;
  }

  std::vector<TKvMemberRow> repeated = all;
  repeated.push_back({"IKvError", "ERResult", TKvMemberKind::Outcome});
  EXPECT_THAT(Mismatches(Schema(), repeated), ElementsAre("getERResult: 2 rows"));

  // A getter-only row for a member the schema can also set.
  std::vector<TKvMemberRow> wrongKind = all;
  wrongKind[0].Kind = TKvMemberKind::ReadOnly;
  EXPECT_THAT(Mismatches(Schema(), wrongKind), ElementsAre("setLSRemoteMachineName: 0 rows"));

  std::vector<TKvMemberRow> stray = all;
  stray.push_back({"IKvPortConnect", "PCParity", TKvMemberKind::Property});
  EXPECT_THAT(Mismatches(Schema(), stray),
              ElementsAre("getPCParity: not in the schema", "setPCParity: not in the schema"));
}

}  // namespace
}  // namespace quillon
