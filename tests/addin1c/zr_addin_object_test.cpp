/*
 * Drives a small add-in through the COM interfaces a 1C host uses, IInitDone for start and stop
 * and ILanguageExtender for names, properties and methods, and checks the answers together with
 * what reaches the host's error log. The add-in registers its members in Initialize, and the order
 * of registration gives the numbers the tests rely on. The fixture creates it through the class
 * factory and calls Init with a recording host before the test body runs. A handler that throws is
 * expected as E_FAIL with a log entry, an unknown number as S_FALSE without one. Separate tests
 * cover property pages and exception mapping.
 */
#include "addin1c/zr_addin_object.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/onec/recording_host.h"

namespace fiscal::addin1c {
namespace {

using namespace automation;
using onec::RecordingHost;

// A small add-in: a counter with properties of every access and methods of
// several parameter counts, and names that show the splitting rules.
class TTestAddIn : public TZrAddInObject {
 public:
  explicit TTestAddIn(const ComObjectFactory* factory) : TZrAddInObject(factory) {}

  // Properties and methods are numbered separately from 0 in the order they are added here: Value
  // is property 0 and Big is property 4, Reset is method 0 and the method Value is method 4.
  // Inserting a member in the middle shifts the numbers written into the tests, so new ones belong
  // at the end, and the "one past the end" number 5 then has to move too.
  void Initialize() override {
    TZrAddInObject::Initialize();
    AddProperty(
        WideToAnsi(u"Value,Значение"), [this](Variant& v) { v = Variant::Int32(value_); },
        [this](const Variant& v) { value_ = v.AsInteger(); });
    // A null getter makes the property write-only, a null setter makes it read-only. Secret and
    // Flag are the two cases that the accessor test asks for by number.
    AddProperty("Secret", nullptr, [this](const Variant& v) { secret_ = v.AsString(); });
    AddProperty(
        WideToAnsi(u"Flag,Флаг"), [](Variant& v) { v = Variant::Bool(true); }, nullptr);
    AddProperty(
        WideToAnsi(u"Money,Деньги"),
        [](Variant& v) { v = Variant::Money(Currency::FromRaw(12345)); }, nullptr);
    // Hands out whatever a test has put into result_, so one property can carry a value of any
    // variant type through the conversion for the host.
    AddProperty(
        "Big", [this](Variant& v) { v = result_; }, nullptr);
    AddProc(WideToAnsi(u"Reset,Сбросить"), 0, [this](const Variant&) { value_ = 0; });
    // The name splits at the first comma alone, so the second name is "Прибавить,Ещё" as a whole.
    // The sum is complete before value_ changes, so a parameter that fails to convert leaves the
    // counter as it was.
    AddProc(WideToAnsi(u"Add,Прибавить,Ещё"), 3, [this](const Variant& p) {
      value_ += Param(p, 0).AsInteger() + Param(p, 1).AsInteger() + Param(p, 2).AsInteger();
    });
    AddFunc(WideToAnsi(u"Get,Получить"), 0,
            [this](const Variant&, Variant& r) { r = Variant::Int32(value_); });
    AddFunc(WideToAnsi(u"Fail,Ошибка"), 1,
            [](const Variant& p, Variant&) { throw Exception(u"Сбой " + Param(p, 0).AsString()); });
    // Shares its first name with property 0 on purpose: the lookup of methods must find number 4
    // here while the lookup of properties still finds 0.
    AddProc(WideToAnsi(u"Value,Дубль"), 0, [](const Variant&) {});
  }

  // Counts before it may throw, so inits holds the number of attempts, refused ones included.
  void DoInit() override {
    ++inits;
    if (failInit) throw Exception(u"init refused");
  }
  void DoDone() override {
    if (failDone) throw Exception(u"done refused");
  }

  void CallAddError(const AnsiString& text, int code) { AddError(text, code); }
  void CallReadProfile(const AnsiString& name, const Variant& def, Variant& out) {
    ReadProfileValue(name, def, out);
  }
  // Lets a test see that a failed Init has let go of the error log, which the host's reference
  // count alone would not tell apart from the other interfaces.
  bool HoldsLog() const { return HoldsErrorLog(); }

  std::int32_t value_ = 0;
  std::u16string secret_;
  Variant result_;
  int inits = 0;
  bool failInit = false;
  bool failDone = false;
};

// The creating lambda asks Factory() for the object again instead of capturing it. That works
// because it runs from CreateObject, after the static has been built; calling it during the
// construction would enter the same initialisation twice.
const ComObjectFactory& Factory() {
  static const ComObjectFactory factory(Guid("{0D6C8F7A-1111-4222-8333-944455556666}"), "TestAddIn",
                                        "Test", Instancing::kMultiInstance, "Apartment", [] {
                                          return TZrAddInObject::Create<TTestAddIn>(&Factory());
                                        });
  return factory;
}

// Gives a test its own host and its own add-in, already initialised once, so the counter starts at
// 0, the error list is empty and inits is 1.
class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This first reference ends with SetUp. From then on the object lives through initDone_ and
    // ext_.
    ComPtr<IUnknown> object = Factory().CreateObject();
    initDone_ = QueryAs<onec::IInitDone>(object.Get());
    ext_ = QueryAs<onec::ILanguageExtender>(object.Get());
    // The cast goes down in two steps, from the interface to the framework class that implements
    // it and then to the test class. It holds only because the factory creates a TTestAddIn.
    addin_ = static_cast<TTestAddIn*>(static_cast<TZrAddInObject*>(initDone_.Get()));
    ASSERT_EQ(initDone_->Init(host_.Get()), S_OK);
  }

  // A failed lookup is reported but does not stop the test. The number then stays -1, which the
  // call that follows answers with S_FALSE.
  std::int32_t Method(const char16_t* name) {
    std::int32_t n = -1;
    EXPECT_EQ(ext_->FindMethod(name, &n), S_OK) << WideToUtf8(name);
    return n;
  }

  // Packs the arguments into an array indexed from 0 and passes the address of a pointer to it, as
  // the host does. The array dies with this call, so a test that wants to look at it afterwards
  // has to build its own.
  HRESULT Call(const char16_t* name, std::vector<Variant> args, Variant* result = nullptr) {
    SafeArray array = SafeArray::Vector(std::move(args));
    SafeArray* p = &array;
    Variant ignored;
    return ext_->CallAsFunc(Method(name), result ? result : &ignored, &p);
  }

  // Declared first and so destroyed last: the fixture drops its pointers to the add-in before its
  // own reference to the host.
  ComPtr<RecordingHost> host_{new RecordingHost};
  ComPtr<onec::IInitDone> initDone_;
  ComPtr<onec::ILanguageExtender> ext_;
  // Not counted as a reference; valid as long as initDone_ or ext_ holds the object.
  TTestAddIn* addin_ = nullptr;
};

// Matching ignores case in Latin and Cyrillic letters but does not trim spaces, and half of a
// second name that contains a comma is not a match.
TEST_F(FrameworkTest, NamesAreFoundInEitherLanguageAndAnyCase) {
  struct Case {
    const char16_t* name;
    bool property;
    std::int32_t expected;  // -1: not found
  };
  // clang-format off
  const Case cases[] = {
      {u"value", true, 0},         {u"ЗНАЧЕНИЕ", true, 0},   {u"зНаЧеНиЕ", true, 0},
      {u"Secret", true, 1},        {u" Value", true, -1},    {u"Value ", true, -1},
      {u"сбросить", false, 0},     {u"ADD", false, 1},       {u"прибавить,ещё", false, 1},
      {u"Прибавить", false, -1},   {u"Value", false, 4},     {u"дубль", false, 4},
      {u"", false, -1},            {u"Nothing", true, -1},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    // The 77 is a marker: a lookup that finds nothing must answer S_FALSE and leave the caller's
    // number untouched.
    std::int32_t n = 77;
    const HRESULT hr = c.property ? ext_->FindProp(c.name, &n) : ext_->FindMethod(c.name, &n);
    EXPECT_EQ(hr, c.expected < 0 ? S_FALSE : S_OK);
    EXPECT_EQ(n, c.expected < 0 ? 77 : c.expected);
  }
  // The second argument picks the name, 0 for the first and 1 for the second. Secret was
  // registered with a single name and gives it for both.
  std::u16string name;
  EXPECT_EQ(ext_->GetPropName(1, 0, &name), S_OK);
  EXPECT_EQ(name, u"Secret");
  EXPECT_EQ(ext_->GetPropName(1, 1, &name), S_OK);
  EXPECT_EQ(name, u"Secret");
  EXPECT_EQ(ext_->GetMethodName(1, 1, &name), S_OK);
  EXPECT_EQ(name, u"Прибавить,Ещё");
  EXPECT_EQ(ext_->GetMethodName(1, 0, &name), S_OK);
  EXPECT_EQ(name, u"Add");
  // Unlike the lookups by name, an unknown number does overwrite the output, here with an empty
  // string.
  EXPECT_EQ(ext_->GetMethodName(99, 0, &name), S_FALSE);
  EXPECT_EQ(name, u"");
  EXPECT_TRUE(host_->Errors().empty());
}

TEST_F(FrameworkTest, BadNumbersAndMissingAccessorsAnswerFalseWithoutLogging) {
  std::int32_t flag = 5;
  Variant v = Variant::Int32(3);
  // The flags follow the COM convention for booleans, -1 for true and 0 for false.
  EXPECT_EQ(ext_->IsPropReadable(1, &flag), S_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(ext_->IsPropWritable(1, &flag), S_OK);
  EXPECT_EQ(flag, -1);
  // Reading a write-only property also clears the variant, so the 3 from above must not survive.
  EXPECT_EQ(ext_->GetPropVal(1, &v), S_FALSE);
  EXPECT_TRUE(v.IsEmpty());
  v = Variant::Int32(3);
  EXPECT_EQ(ext_->SetPropVal(2, &v), S_FALSE);
  // Both lists hold five entries, 0 to 4, so 5 is the first number past the end of either.
  for (std::int32_t bad : {-1, 5, std::numeric_limits<std::int32_t>::max()}) {
    EXPECT_EQ(ext_->GetPropVal(bad, &v), S_FALSE);
    EXPECT_EQ(ext_->IsPropReadable(bad, &flag), S_FALSE);
    EXPECT_EQ(ext_->HasRetVal(bad, &flag), S_FALSE);
    EXPECT_EQ(ext_->GetNParams(bad, &flag), S_FALSE);
    EXPECT_EQ(ext_->CallAsProc(bad, nullptr), S_FALSE);
  }
  // The parameter number is not checked, and 99 gets an empty default. The method number is
  // checked, so 6 is refused.
  EXPECT_EQ(ext_->GetParamDefValue(1, 99, &v), S_OK);
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_EQ(ext_->GetParamDefValue(6, 0, &v), S_FALSE);
  EXPECT_TRUE(host_->Errors().empty());
}

// No parameters can arrive in three shapes: a null argument, a pointer to a null array and an
// array without elements. They count as zero alike, which suits Reset and fails for Add with its
// three parameters.
TEST_F(FrameworkTest, ParameterCountsAreCheckedAgainstTheDeclaration) {
  SafeArray emptyDim({{0, 0}});
  SafeArray one = SafeArray::Vector({Variant::Int32(1)});
  SafeArray* none = nullptr;
  struct Case {
    const char16_t* method;
    SafeArray* array;
    bool passArray;
    HRESULT expected;
  };
  // clang-format off
  const Case cases[] = {
      {u"Reset", nullptr, false, S_OK},   {u"Reset", nullptr, true, S_OK},
      {u"Reset", &emptyDim, true, S_OK},  {u"Reset", &one, true, E_FAIL},
      {u"Add", &emptyDim, true, E_FAIL},  {u"Add", nullptr, false, E_FAIL},
      {u"Add", &one, true, E_FAIL},
  };
  // clang-format on
  int failures = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.method));
    SafeArray* p = c.array ? c.array : none;
    EXPECT_EQ(ext_->CallAsProc(Method(c.method), c.passArray ? &p : nullptr), c.expected);
    if (c.expected == E_FAIL) ++failures;
  }
  // Four rows expect E_FAIL, and a refused count must leave exactly one log entry per call. Entry
  // 0 comes from Reset called with one argument.
  ASSERT_EQ(host_->Errors().size(), static_cast<std::size_t>(failures));
  EXPECT_EQ(host_->Errors()[0].info.code, 1006);
  EXPECT_EQ(host_->Errors()[0].info.source, u"TestAddIn");
  EXPECT_EQ(host_->Errors()[0].info.scode, E_FAIL);
}

TEST_F(FrameworkTest, ParametersAreReadFromTheHostsArrayAndLeftUnchanged) {
  // The parameters are converted one by one: 1, the text "2" as 2, and 2.5 as 2, which adds up to
  // 5.
  EXPECT_EQ(Call(u"Add", {Variant::Int32(1), Variant::String(u"2"), Variant::Double(2.5)}), S_OK);
  EXPECT_EQ(addin_->value_, 5);
  // An array indexed from 1 is handed over with its bounds: index 0 is missing.
  SafeArray fromOne =
      SafeArray::Vector({Variant::Int32(1), Variant::Int32(1), Variant::Int32(1)}, 1);
  SafeArray* p = &fromOne;
  EXPECT_EQ(ext_->CallAsProc(Method(u"Add"), &p), E_FAIL);
  EXPECT_EQ(fromOne.GetAt(1), Variant::Int32(1));
  Variant r;
  // Still 5, so the call refused above has not changed the counter.
  EXPECT_EQ(Call(u"Get", {}, &r), S_OK);
  EXPECT_EQ(r, Variant::Int32(5));
  // A procedure called as a function leaves the result empty.
  r = Variant::Int32(3);
  EXPECT_EQ(Call(u"Reset", {}, &r), S_OK);
  EXPECT_TRUE(r.IsEmpty());
}

TEST_F(FrameworkTest, FailuresBecomeEFailAndOneLogEntryUnlessLoggingIsOff) {
  // Starts with a value so that the check below proves the result is cleared when the function
  // throws.
  Variant r = Variant::Int32(9);
  EXPECT_EQ(Call(u"Fail", {Variant::String(u"X")}, &r), E_FAIL);
  EXPECT_TRUE(r.IsEmpty());
  EXPECT_EQ(Call(u"Add", {Variant::String(u"abc"), Variant::Int32(0), Variant::Int32(0)}), E_FAIL);
  ASSERT_EQ(host_->Errors().size(), 2u);
  EXPECT_EQ(host_->Errors()[0].info.description, u"Сбой X");
  EXPECT_EQ(host_->Errors()[0].propName, u"");
  EXPECT_EQ(host_->Errors()[1].info.description, u"Invalid variant type conversion");
  // Turning logging off silences the entry but not the result: the call still fails, and the list
  // stays at two.
  addin_->ErrLogging = false;
  EXPECT_EQ(Call(u"Fail", {Variant::String(u"Y")}), E_FAIL);
  EXPECT_EQ(host_->Errors().size(), 2u);
}

// The host gets a narrow set of types. Integers and booleans become Int32, with true as -1; money
// and single become Double, so raw 12345 is 1.2345; ANSI text becomes a wide string and Null
// becomes empty. Integers must fit 32 signed bits: 0x7FFFFFFF passes, while 0x80000000 and
// -2147483649 lie one step outside and fail, as an array does.
TEST_F(FrameworkTest, ResultsAreNormalisedForTheHost) {
  struct Case {
    Variant value;
    std::optional<Variant> expected;  // nullopt: E_FAIL
  };
  SafeArray anArray({{0, 1}});
  const Case cases[] = {
      {Variant::Bool(true), Variant::Int32(-1)},
      {Variant::Bool(false), Variant::Int32(0)},
      {Variant::Integer(VT_UI1, 200), Variant::Int32(200)},
      {Variant::Integer(VT_I2, -5), Variant::Int32(-5)},
      {Variant::Integer(VT_UI4, 0x7FFFFFFF), Variant::Int32(0x7FFFFFFF)},
      {Variant::Integer(VT_UI4, 0x80000000LL), std::nullopt},
      {Variant::Integer(VT_I8, -(1LL << 31) - 1), std::nullopt},
      {Variant::Integer(VT_ERROR, 7), Variant::Int32(7)},
      {Variant::Money(Currency::FromRaw(12345)), Variant::Double(1.2345)},
      {Variant::Single(0.5f), Variant::Double(0.5)},
      {Variant::Date(45000.5), Variant::Date(45000.5)},
      {Variant::AnsiText("abc"), Variant::String(u"abc")},
      {Variant::Null(), Variant()},
      {Variant::Array(anArray), std::nullopt},
  };
  std::int32_t big = -1;
  ASSERT_EQ(ext_->FindProp(u"Big", &big), S_OK);
  for (const auto& c : cases) {
    SCOPED_TRACE(DescribeVariant(c.value));
    addin_->result_ = c.value;
    Variant out = Variant::Int32(1);
    EXPECT_EQ(ext_->GetPropVal(big, &out), c.expected ? S_OK : E_FAIL);
    if (c.expected) {
      EXPECT_EQ(out, *c.expected) << DescribeVariant(out);
    }
  }
}

TEST_F(FrameworkTest, GetInfoWritesTheVersionAtTheLowerBound) {
  SafeArray fromOne({{1, 1}});
  SafeArray* p = &fromOne;
  EXPECT_EQ(initDone_->GetInfo(&p), S_OK);
  EXPECT_EQ(fromOne.GetAt(1), Variant::Int32(2000));
  // An array without room for the version, or no array at all, is accepted and simply gets
  // nothing.
  SafeArray empty({{0, 0}});
  p = &empty;
  EXPECT_EQ(initDone_->GetInfo(&p), S_OK);
  EXPECT_EQ(initDone_->GetInfo(nullptr), S_OK);
  std::u16string name;
  EXPECT_EQ(ext_->RegisterExtensionAs(&name), S_OK);
  EXPECT_EQ(name, u"TestAddIn");
}

TEST_F(FrameworkTest, InitWithoutOneInterfaceFailsAndKeepsNoReference) {
  // Undoes the Init of SetUp, so the count taken next is the host's level without the add-in's
  // references.
  ASSERT_EQ(initDone_->Done(), S_OK);
  const std::uint32_t refs = host_->RefCount();
  // Init needs all five interfaces. Leaving out one at a time also covers the ones fetched before
  // the gap, which have to be released: the count of 1 is the reference held by partial itself.
  for (const GUID& iid : {onec::IID_IErrorLog, onec::IID_IAsyncEvent, onec::IID_IPropertyProfile,
                          onec::IID_IStatusLine, onec::IID_IExtWndsSupport}) {
    ComPtr<RecordingHost> partial(new RecordingHost);
    partial->OmitInterface(iid);
    EXPECT_EQ(initDone_->Init(partial.Get()), E_FAIL);
    EXPECT_EQ(partial->RefCount(), 1u);
    EXPECT_FALSE(addin_->HoldsLog());
    EXPECT_TRUE(partial->Errors().empty());
  }
  EXPECT_EQ(initDone_->Init(nullptr), E_FAIL);
  // Here the interfaces are all there and DoInit throws instead. The references go back as well,
  // and the refusal is not written to the log.
  addin_->failInit = true;
  EXPECT_EQ(initDone_->Init(host_.Get()), E_FAIL);
  EXPECT_EQ(host_->RefCount(), refs);
  EXPECT_TRUE(host_->Errors().empty());
}

TEST_F(FrameworkTest, DoneThatFailsKeepsTheReferencesAndIsLogged) {
  const std::uint32_t held = host_->RefCount();
  addin_->failDone = true;
  // A refusal in DoDone comes before the release, so the log is still held and can take the entry.
  // The host may call Done again later.
  EXPECT_EQ(initDone_->Done(), E_FAIL);
  EXPECT_EQ(host_->RefCount(), held);
  ASSERT_EQ(host_->Errors().size(), 1u);
  EXPECT_EQ(host_->Errors()[0].info.description, u"done refused");
  addin_->failDone = false;
  EXPECT_EQ(initDone_->Done(), S_OK);
  // Five fewer, one for each interface that Init took.
  EXPECT_EQ(host_->RefCount(), held - 5);
  // Init again starts over.
  EXPECT_EQ(initDone_->Init(host_.Get()), S_OK);
  EXPECT_EQ(addin_->inits, 2);
}

// The key sent to the host is the name, a colon and the default as text, with booleans spelt True
// and False.
TEST_F(FrameworkTest, ProfileKeysCarryTheDefaultsText) {
  const std::pair<Variant, const char16_t*> cases[] = {
      {Variant::Int32(9600), u"BaudRate:9600"},
      {Variant::Bool(true), u"BaudRate:True"},
      {Variant::Bool(false), u"BaudRate:False"},
      {Variant::String(u"x"), u"BaudRate:x"},
  };
  for (const auto& [def, key] : cases) {
    Variant out;
    addin_->CallReadProfile("BaudRate", def, out);
    EXPECT_EQ(host_->ReadKeys().back(), key);
  }
  // When the read fails the error reaches the caller, but out already holds the default.
  host_->FailReadsWith(E_UNEXPECTED);
  Variant out;
  EXPECT_THROW(addin_->CallReadProfile("BaudRate", Variant::Int32(1), out), EOleSysError);
  EXPECT_EQ(out, Variant::Int32(1));
}

TEST(PropertyPagesTest, PagesAreCountedThenStored) {
  const GUID a = Guid("{5319B480-28DA-4E37-9B06-EC2B257661BD}");
  const GUID b = Guid("{00000000-0000-0000-0000-000000000002}");
  // The callback does nothing but name its pages, so running it more than once gives the same list
  // in the same order.
  TZrPropertyPages pages([&](const TZrPropertyPages::TDefinePage& define) {
    define(a);
    define(b);
  });
  CAUUID out;
  ASSERT_EQ(pages.GetPages(&out), S_OK);
  ASSERT_EQ(out.count, 2u);
  EXPECT_EQ(out.elements[0], a);
  EXPECT_EQ(out.elements[1], b);
  // The caller owns the page array and has to free it before out is used again.
  FreePages(out);
  TZrPropertyPages none(nullptr);
  ASSERT_EQ(none.GetPages(&out), S_OK);
  EXPECT_EQ(out.count, 0u);
  EXPECT_EQ(out.elements, nullptr);
  // An EOleSysError from the callback comes back as its own code, not as a general failure.
  TZrPropertyPages failing(
      [](const TZrPropertyPages::TDefinePage&) { throw EOleSysError(E_INVALIDARG); });
  EXPECT_EQ(failing.GetPages(&out), E_INVALIDARG);
}

// Exceptions that carry a result keep it, and a system error number goes into the low word of
// 0x80070000, so 2 gives 0x80070002. An unknown kind or a null pointer gets the second argument.
// The table stores pointers, so the exceptions are locals that outlive it.
TEST(MapExceptionTest, KindsMapToTheirResults) {
  const EOleSysError ole(DISP_E_BADPARAMCOUNT);
  const EOSError os(2);
  const std::bad_alloc memory;
  const EVariantError cast(VariantErrorKind::kTypeCast);
  const EVariantError op(VariantErrorKind::kInvalidOp);
  const Exception other(u"x");
  const std::pair<const std::exception*, HRESULT> cases[] = {
      {&ole, DISP_E_BADPARAMCOUNT}, {&os, MakeResult(0x80070002u)}, {&memory, E_OUTOFMEMORY},
      {&cast, DISP_E_TYPEMISMATCH}, {&op, MakeResult(0x800710DDu)}, {&other, E_UNEXPECTED},
      {nullptr, E_UNEXPECTED},
  };
  for (const auto& [e, hr] : cases) EXPECT_EQ(MapExceptionToHResult(e, E_UNEXPECTED), hr);
}

}  // namespace
}  // namespace fiscal::addin1c
