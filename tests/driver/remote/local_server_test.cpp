// The driver's server link against a recording server object: which object
// it makes, what it tells it, and how failures come out.

#include "driver/remote/local_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "driver/common/driver_errors.h"
#include "driver/common/qel_utils.h"
#include "platform/ui/ui_services.h"
#include "tests/support/fake_server_object.h"

namespace quillon {
namespace {

using FullObject = test::TFakeServerObject;

// Offers only the executive and the names: no port or error interface.
using PartialObject = test::TFakePartialObject<test::TStubLocalServer, test::TStubExecutive>;

// An object that offers no way to tell it the names.
using LostObject = test::TFakePartialObject<test::TStubExecutive, test::TStubError>;

// The code and the text of the EErrorDrv that `f` raises (0 and "" when
// none).
std::pair<std::int32_t, AnsiString> ErrorOf(const std::function<void()>& f) {
  // Only EErrorDrv is caught here. Another exception, such as the runtime_error the fake
  // connection throws, would leave the helper and fail the test, so the link has to turn such
  // causes into its own error.
  try {
    f();
  } catch (const EErrorDrv& e) {
    return {e.Code(), e.Text()};
  }
  return {0, ""};
}

std::int32_t CodeOf(const std::function<void()>& f) { return ErrorOf(f).first; }

// Gives the link two makers, one for an object in this process and one that gets a machine name,
// and records what they are asked. remoteFails makes the second one throw, remoteObject replaces
// the object it returns; without either it makes a new complete fake. The request is recorded
// before the throw, so failed tries count too.
class LocalServerTest : public ::testing::Test {
 protected:
  LocalServerTest()
      : ui_(u"Касса 1"),
        scope_(ui_),
        link_(
            [this] {
              ++localMade;
              lastLocal = std::make_shared<FullObject>();
              return std::static_pointer_cast<IKvExecutive>(lastLocal);
            },
            [this](const AnsiString& machine) -> std::shared_ptr<IKvExecutive> {
              remoteAsked.push_back(machine);
              if (remoteFails) throw std::runtime_error("no route to host");
              if (remoteObject) return remoteObject;
              lastRemote = std::make_shared<FullObject>();
              return lastRemote;
            }) {}

  fiscal::ScriptedUiServices ui_;
  fiscal::ScopedUiServices scope_;
  int localMade = 0;
  std::vector<AnsiString> remoteAsked;
  bool remoteFails = false;
  std::shared_ptr<IKvExecutive> remoteObject;
  std::shared_ptr<FullObject> lastLocal, lastRemote;
  // Declared last because its makers use the members above. Members are destroyed in reverse
  // order, so the link goes while the recorded objects and the UI services still exist.
  TLocalServer link_;
};

TEST_F(LocalServerTest, NothingIsHeldBeforeConnect) {
  EXPECT_FALSE(link_.Connected());
  EXPECT_EQ(CodeOf([&] { link_.GetExecutive(); }), -13);
  EXPECT_EQ(CodeOf([&] { link_.GetPortConnect(); }), -13);
  EXPECT_EQ(CodeOf([&] { link_.GetLocalServer(); }), -13);
  EXPECT_EQ(CodeOf([&] { link_.GetError(); }), -13);
  EXPECT_EQ(CodeOf([&] { link_.CheckError(); }), -13);
  EXPECT_EQ(CodeOf([&] { link_.SetLogEnabled(true); }), -13);
  EXPECT_EQ(CodeOf([&] { link_.GetServerVersion(); }), -13);
}

TEST_F(LocalServerTest, EmptyNameMakesTheObjectHereAndTellsItWhoUsesIt) {
  link_.Connect("");
  EXPECT_EQ(localMade, 1);
  EXPECT_TRUE(remoteAsked.empty());
  ASSERT_TRUE(lastLocal);
  EXPECT_EQ(lastLocal->LSRemoteMachineNameValue, fiscal::AnsiToWide(GetComputerNameStr()));
  EXPECT_EQ(lastLocal->LSRemoteDriverNameValue, u"Квиллон");
  EXPECT_EQ(lastLocal->LSRemoteApplicationNameValue, u"Касса 1");
  EXPECT_EQ(link_.GetExecutive().get(), static_cast<IKvExecutive*>(lastLocal.get()));
  EXPECT_EQ(link_.GetPortConnect().get(), static_cast<IKvPortConnect*>(lastLocal.get()));
  EXPECT_EQ(link_.MachineName(), "");
}

TEST_F(LocalServerTest, ApplicationNameIsCutOrReplaced) {
  link_.Connect("");
  // The title is read when SendApplicationName() is called, not remembered from Connect(). An
  // empty title is replaced by a text for an unknown application, and 300 characters are cut to
  // 255.
  ui_.SetApplicationTitle(u"");
  link_.SendApplicationName();
  EXPECT_EQ(lastLocal->LSRemoteApplicationNameValue, u"Неизвестное приложение");
  ui_.SetApplicationTitle(WideString(300, u'Я'));
  link_.SendApplicationName();
  EXPECT_EQ(lastLocal->LSRemoteApplicationNameValue, WideString(255, u'Я'));
}

TEST_F(LocalServerTest, SameMachineConnectsOnceAndAnotherReplacesIt) {
  link_.Connect("kassa-2");
  link_.Connect("kassa-2");
  ASSERT_EQ(remoteAsked, std::vector<AnsiString>{"kassa-2"});
  std::weak_ptr<FullObject> remote = lastRemote;
  // Gives up the test's own reference, so that only the link keeps the object alive. The weak
  // pointer then shows when the link lets go: not on the repeated name, but on a new one.
  lastRemote.reset();
  EXPECT_FALSE(remote.expired());

  // The comparison is exact: another spelling is another connection.
  link_.Connect("KASSA-2");
  EXPECT_EQ(remoteAsked.size(), 2u);
  EXPECT_TRUE(remote.expired());

  link_.Connect("");
  EXPECT_EQ(localMade, 1);
  EXPECT_EQ(link_.MachineName(), "");
  lastRemote.reset();
}

TEST_F(LocalServerTest, UnreachableMachineLeavesTheLinkDisconnectedAndIsTriedAgain) {
  // The failed Connect() below must also drop this working connection, or later calls would go to
  // the wrong machine. The failed name is not kept either, so asking for it again makes a new try.
  link_.Connect("");
  remoteFails = true;
  // The cause stays with the failure.
  EXPECT_EQ(ErrorOf([&] { link_.Connect("kassa-9"); }),
            (std::pair<std::int32_t, AnsiString>{-13, " (no route to host)"}));
  EXPECT_FALSE(link_.Connected());
  EXPECT_EQ(link_.MachineName(), "");
  EXPECT_EQ(CodeOf([&] { link_.GetExecutive(); }), -13);

  remoteFails = false;
  link_.Connect("kassa-9");
  EXPECT_EQ(remoteAsked.size(), 2u);
  EXPECT_TRUE(link_.Connected());
  EXPECT_EQ(link_.MachineName(), "kassa-9");
}

TEST_F(LocalServerTest, ALostLinkIsNoConnectionAndTheSameMachineIsConnectedAgain) {
  auto first = std::make_shared<FullObject>();
  remoteObject = first;
  link_.Connect("kassa-2");
  EXPECT_TRUE(link_.Connected());
  // A lost object counts as disconnected. Connect() with the same name must therefore not stop at
  // the equal name, and the new object has to be told the names again.
  first->LinkLostValue = true;
  EXPECT_FALSE(link_.Connected());

  auto second = std::make_shared<FullObject>();
  remoteObject = second;
  link_.Connect("kassa-2");
  EXPECT_EQ(remoteAsked, (std::vector<AnsiString>{"kassa-2", "kassa-2"}));
  EXPECT_TRUE(link_.Connected());
  EXPECT_EQ(link_.GetExecutive().get(), static_cast<IKvExecutive*>(second.get()));
  EXPECT_EQ(second->LSRemoteDriverNameValue, u"Квиллон");
  // A live link to the same machine is kept.
  link_.Connect("kassa-2");
  EXPECT_EQ(remoteAsked.size(), 2u);
}

TEST_F(LocalServerTest, MissingInterfacesRaiseWhenAskedFor) {
  // Connect() needs only the executive and the way to pass on the names. Missing port and error
  // interfaces come up when they are asked for, and CheckError() then fails with the same -13.
  remoteObject = std::make_shared<PartialObject>();
  link_.Connect("kassa-3");
  EXPECT_TRUE(link_.Connected());
  EXPECT_NO_THROW(link_.GetExecutive());
  EXPECT_EQ(CodeOf([&] { link_.GetPortConnect(); }), -13);
  EXPECT_EQ(CodeOf([&] { link_.GetError(); }), -13);
  EXPECT_EQ(CodeOf([&] { link_.CheckError(); }), -13);
}

TEST_F(LocalServerTest, AnObjectThatCannotBeToldItsNamesIsNoConnection) {
  remoteObject = std::make_shared<LostObject>();
  EXPECT_EQ(CodeOf([&] { link_.Connect("kassa-4"); }), -13);
  EXPECT_FALSE(link_.Connected());
  EXPECT_EQ(link_.MachineName(), "");
}

TEST_F(LocalServerTest, CheckErrorRaisesTheObjectsResultWithItsText) {
  link_.Connect("");
  EXPECT_NO_THROW(link_.CheckError());
  // The object's code must be raised unchanged, with its description converted to ANSI as the text
  // and 0 as the parameter code.
  lastLocal->ERResultValue = -14;
  lastLocal->ERDescriptionValue = u"Порт занят приложением: (\\\\kassa\\1C\\Квиллон)";
  try {
    link_.CheckError();
    FAIL() << "no error";
  } catch (const EErrorDrv& e) {
    EXPECT_EQ(e.Code(), -14);
    EXPECT_EQ(e.ParamCode(), 0);
    EXPECT_EQ(e.Text(), fiscal::WideToAnsi(u"Порт занят приложением: (\\\\kassa\\1C\\Квиллон)"));
  }
}

TEST_F(LocalServerTest, LogSwitchAndVersionGoToTheObject) {
  link_.Connect("");
  link_.SetLogEnabled(true);
  EXPECT_TRUE(lastLocal->LSLogEnabledValue);
  link_.SetLogEnabled(false);
  EXPECT_FALSE(lastLocal->LSLogEnabledValue);
  lastLocal->LSVersionValue = u"1.0.0.1";
  EXPECT_EQ(link_.GetServerVersion(), "1.0.0.1");
}

TEST(LocalServerProcessWide, LivesFromTheFirstUserToTheLast) {
  EXPECT_EQ(LocalServer(), nullptr);
  TLocalServer& a = CreateLocalServer();
  TLocalServer& b = CreateLocalServer();
  // Two calls share one object and count as two users, so it takes two FreeLocalServer() calls to
  // remove it. The test also has to leave none behind, since it expects nullptr at its start.
  EXPECT_EQ(&a, &b);
  FreeLocalServer();
  EXPECT_EQ(LocalServer(), &a);
  FreeLocalServer();
  EXPECT_EQ(LocalServer(), nullptr);
}

TEST(LocalServerInProcess, TheDefaultLinkMakesTheObjectOfThisProcess) {
  // Without makers the link uses the real object of this process, which starts with an empty
  // version, port number 1 and no error to raise.
  TLocalServer link;
  link.Connect("");
  EXPECT_EQ(link.GetServerVersion(), "");
  EXPECT_NO_THROW(link.CheckError());
  EXPECT_EQ(link.GetPortConnect()->PCCommNumber(), 1);
  EXPECT_EQ(link.GetLocalServer()->LSRemoteDriverName(), u"Квиллон");
}

}  // namespace
}  // namespace quillon
