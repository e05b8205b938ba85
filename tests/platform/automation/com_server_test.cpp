/*
 * Checks in-process COM activation from registration to release, against a registry kept in a
 * temporary directory. A test server library writes its own class keys, and objects are then
 * created by ProgID or class id and called through IDispatch. Further tests tell apart the error
 * codes of failed creation and compare the live object count before and after use. Tests that
 * create objects must register the library first, since creation finds it through those keys.
 */
#include "platform/automation/com_server.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "tests/support/temp_dir.h"

namespace fiscal::automation {
namespace {

constexpr GUID kCounterClass = Guid("{6B1C3E22-5D7A-4C1B-9E3F-0A1B2C3D4E5F}");

class ComServerTest : public ::testing::Test {
 protected:
  test::TempDir temp_{"automation"};
  // Uses temp_, so it has to be declared after it.
  test::ScopedEnv env_{"FISCAL_REGISTRY_DIR", temp_.String()};
};

TEST_F(ComServerTest, SelfRegistrationThenCreationByProgIdAndLateBoundCalls) {
  ASSERT_EQ(RegisterServerLibrary(TEST_SERVER_PATH, true), S_OK);
  Registry reg(RootKey::HKEY_CLASSES_ROOT);
  ASSERT_TRUE(reg.OpenKey("\\Fiscal.TestCounter\\CLSID", false));
  EXPECT_EQ(reg.ReadString(""), GuidToString(kCounterClass));
  ASSERT_TRUE(reg.OpenKey("\\CLSID\\" + GuidToString(kCounterClass) + "\\InprocServer32", false));
  EXPECT_EQ(reg.ReadString("ThreadingModel"), "Apartment");
  EXPECT_EQ(InprocServerPath(kCounterClass), std::filesystem::canonical(TEST_SERVER_PATH).string());

  // Differs in case from the registered ProgID, as "ADD" below may differ from the method's own
  // spelling: both lookups must ignore case.
  ComPtr<IDispatch> counter = CreateOleObject(u"fiscal.testcounter");
  ASSERT_TRUE(counter);
  DISPID add = 0;
  ASSERT_EQ(counter->GetIDsOfNames(u"ADD", &add), S_OK);
  // The argument is text, so the server must convert it; two calls add 5 each and return the
  // integer 10.
  Variant arg = Variant::String(u"5");
  Variant result;
  ASSERT_EQ(counter->Invoke(add, DISPATCH_METHOD, &arg, 1, &result, nullptr), S_OK);
  ASSERT_EQ(counter->Invoke(add, DISPATCH_METHOD, &arg, 1, &result, nullptr), S_OK);
  EXPECT_EQ(result, Variant::Int32(10));
  EXPECT_EQ(counter->Invoke(add, DISPATCH_METHOD, nullptr, 0, &result, nullptr),
            DISP_E_BADPARAMCOUNT);

  // Two objects are independent.
  ComPtr<IDispatch> other = CreateOleObject(u"Fiscal.TestCounter");
  // Reads the member with DISPID 1 without a name lookup. It is 0 although the first object has
  // reached 10.
  ASSERT_EQ(other->Invoke(1, DISPATCH_PROPERTYGET, nullptr, 0, &result, nullptr), S_OK);
  EXPECT_EQ(result, Variant::Int32(0));

  ASSERT_EQ(RegisterServerLibrary(TEST_SERVER_PATH, false), S_OK);
  GUID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"Fiscal.TestCounter", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(InprocServerPath(kCounterClass), "");
}

TEST_F(ComServerTest, CreationFailuresCarryTheirCodes) {
  GUID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"No.Such", &clsid), CO_E_CLASSSTRING);
  // A class id in braces is parsed as it stands, so it succeeds although the class is not
  // registered.
  EXPECT_EQ(CLSIDFromProgID(u"{6B1C3E22-5D7A-4C1B-9E3F-0A1B2C3D4E5F}", &clsid), S_OK);
  EXPECT_EQ(clsid, kCounterClass);
  // Starts as a non-null value, so the check below proves that the failed call cleared it.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(kCounterClass, IID_IDispatch, &object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);

  RegisterClassKeys(kCounterClass, "Fiscal.Gone", "gone", temp_.String() + "/missing.so",
                    "Apartment");
  // The class keys now exist but the library file does not, hence a different code from the
  // unregistered class above.
  EXPECT_EQ(CoCreateInstance(kCounterClass, IID_IDispatch, &object), CO_E_DLLNOTFOUND);
  try {
    CreateOleObject(u"Fiscal.Gone");
    ADD_FAILURE() << "created";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), CO_E_DLLNOTFOUND);
  }
  EXPECT_THROW(CreateOleObject(u"No.Such"), EOleSysError);
}

TEST_F(ComServerTest, ObjectsAnswerOnlyTheirInterfacesAndLiveWhileReferenced) {
  ASSERT_EQ(RegisterServerLibrary(TEST_SERVER_PATH, true), S_OK);
  // Compared as a difference, so objects already alive do not matter.
  const int before = LiveObjectCount();
  {
    ComPtr<IUnknown> object = CreateComObject(kCounterClass);
    EXPECT_EQ(LiveObjectCount(), before + 1);
    EXPECT_TRUE(object.As<IDispatch>());
    EXPECT_FALSE(object.As<IClassFactory>());
    // COM identity: asking for IUnknown through another interface must give the same pointer.
    ComPtr<IUnknown> identity = object.As<IDispatch>().As<IUnknown>();
    EXPECT_EQ(identity.Get(), object.Get());
  }
  EXPECT_EQ(LiveObjectCount(), before);
}

}  // namespace
}  // namespace fiscal::automation
