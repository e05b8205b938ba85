// The property methods: their state, generation, duplicate and range rules,
// and the flags and data each writes into its record.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/serial/fake_serial_port.h"
#include "tests/component/vorkfprtvcl/vork_records_fixture.h"

namespace vorkfprt {
namespace {

using namespace std::string_literals;
using fiscal::Currency;
using test::Fails;

// The parse result is dereferenced unchecked, so the text must be a valid amount.
Currency Money(const char* text) { return *Currency::Parse(text); }
// Joins both codes, so errors that share the main code but differ in the extended one stay apart.
// Fails returns the same form, and an empty string when nothing was thrown.
std::string Err(const EVorkError& e) {
  return std::to_string(e.Code()) + "/" + std::to_string(e.CodeEx());
}
std::string Arg(int code) { return Err(EVorkInvalidArg(code)); }
// Builds a fixed-width record field: F("3", 3) is '3' and two NULs. Text longer than the size is
// cut, and text of exactly that size gets no NUL.
std::string F(const std::string& text, std::size_t size) {
  std::string s = text;
  s.resize(size, '\0');
  return s;
}

// Opens up inherited members so that tests can set the register's state directly and read back the
// raw records that the property methods build.
class PropsFPrt : public test::RecordsFPrt {
 public:
  using TVorkelFPrt::ConvertFlagsV03;
  using TVorkelFPrt::ResetDocuments;
  void SetEKLZ(bool on) { eklzSupported_ = on; }
  // Sets the status as if the register had reported it; without a second argument the current
  // operation becomes unknown.
  void SetRegisterDoc(TVorkDocStatus s, TVorkOperType o = motUnknown) {
    values_.DocStatus = s;
    values_.CurrentOper = o;
  }
  int PropertyCount() const { return docPropCount_; }
  // Copies the full record with an explicit length, since its fields are padded with NULs. The
  // length follows the current generation, so read records before identifying another model. The
  // index is not checked.
  std::string Record(int i) const {
    return std::string(reinterpret_cast<const char*>(docProps_[i]),
                       static_cast<std::size_t>(DocPropertySize()));
  }
  // Code, flags and data of record i as the register reads them.
  std::string Flags(int i) const {
    // The flags follow the two-digit code and its NUL, hence offset 3: four hex digits on the V03
    // layout, two on the others.
    const std::string r = Record(i);
    return r.substr(3, DocPropertySize() == kDocPropertyV03Size ? 4 : 2);
  }
  // Returns n bytes from where the property's own data begins. On V03 that is 15 for code 11 and
  // 20 for the rest; on the other layouts it is 13 for the 54-byte record and 12 otherwise.
  std::string Data(int i, std::size_t n) const {
    const std::string r = Record(i);
    const std::size_t at = DocPropertySize() == kDocPropertyV03Size
                               ? (r.substr(0, 2) == "11" ? 15 : 20)
                           : DocPropertySize() == 54 ? 13  // generation 8
                                                     : 12;
    return r.substr(at, n);
  }
};

// The identity that Open gives the driver. EKLZ support is a separate field because Open sets it
// by hand after the identification.
struct Model {
  TVorkEcrModel model;
  int generation;
  bool eklz;
};
constexpr Model kGen1{memTaF, 1, false};
constexpr Model kGen2{memTaF, 2, false};
constexpr Model kGen6{memTbF, 6, false};
constexpr Model kGen7{memTdK, 7, true};
constexpr Model kGen8{memTaK, 8, true};

class VorkDocPropsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver owns the port it gets from the factory; the fixture keeps a plain pointer, valid
    // while the driver holds that port. The factory must be set before OpenPort, which asks it for
    // the port.
    fprt.SetPortFactory([this](int) {
      auto p = std::make_unique<fiscal::FakeSerialPort>();
      port = p.get();
      return p;
    });
    fprt.OpenPort();
  }
  // Opens the document this generation has: composed on 3, 7, 9, else custom.
  void Open(const Model& m, TVorkOperType oper = motSale, bool form = false) {
    // Can be called again within a test: it identifies the model, marks the register's document
    // closed and drops the driver's own documents before opening a new one. The form argument has
    // no effect on generation 7, because OpenFiscalDoc takes the operation alone.
    fprt.Identify(m.model, m.generation);
    fprt.SetEKLZ(m.eklz);
    fprt.SetRegisterDoc(mdsClosed);
    // Without this, the records of the preceding case would remain and the property counts and
    // record indexes in the tests would no longer start at zero.
    fprt.ResetDocuments();
    if (m.generation == 7)
      fprt.OpenFiscalDoc(oper);
    else
      fprt.OpenCustomDoc(form, oper);
  }

  PropsFPrt fprt;
  fiscal::FakeSerialPort* port = nullptr;
};

// Flag 2 clears 0x0020, and flag 1 counts just together with it, as 0x1000. Flags 8, 0x10 and
// 0x400 become 0x2000, 0x4000 and 0x8000. So 0x41A, which is 0x400 + 0x10 + 8 + 2, gives 0xE000
// with 0x0020 cleared.
TEST_F(VorkDocPropsTest, ConvertFlagsV03Table) {
  fprt.Identify(memTdK, 7);
  const struct {
    int flags;
    std::uint16_t word;
  } cases[] = {{0, 0x0020},    {1, 0x0020},    {2, 0x0000},     {3, 0x1000},
               {0x08, 0x2020}, {0x10, 0x4020}, {0x400, 0x8020}, {0x41A, 0xE000}};
  for (const auto& c : cases) EXPECT_EQ(fprt.ConvertFlagsV03(c.flags), c.word) << c.flags;
  fprt.Identify(memTaK, 8);
  // Outside the V03 layout the result is 0 whatever the flags, so a caller can merge it into the
  // record's flags without harm.
  EXPECT_EQ(fprt.ConvertFlagsV03(0x41B), 0);
}

TEST_F(VorkDocPropsTest, PropertiesNeedAnOpenDocumentOtherThanAReceipt) {
  fprt.Identify(memTaK, 8);
  fprt.SetRegisterDoc(mdsClosed);
  EXPECT_EQ(Fails([&] { fprt.AddTotal(0, 0, 0, 0); }), Err(EVorkNoDocument()));
  fprt.OpenReceipt(motSale);
  // A receipt is an open document too, so this error differs from the one for no document at all.
  EXPECT_EQ(Fails([&] { fprt.AddTotal(0, 0, 0, 0); }),
            Err(EVorkForbidden(forbidden::kDocProperty)));
  // The code of a thrown error also stays readable on the driver afterwards.
  EXPECT_EQ(fprt.ErrCode(), EVorkForbidden(forbidden::kDocProperty).Code());
  fprt.CancelReceipt();
  fprt.ClosePort(true);
  // The receipt is cancelled and the port closed, so both refusals could apply; the connection is
  // checked first.
  EXPECT_EQ(Fails([&] { fprt.AddTotal(0, 0, 0, 0); }), Err(EVorkConnClosed()));
}

struct DuplicateCase {
  const char* what;
  Model model;
  std::function<void(TVorkelFPrt&)> add;
  int code;
};

// Makes the same call twice in a fresh document: the second must be refused and must leave the
// record list at one entry.
TEST_F(VorkDocPropsTest, DuplicatesAreRefusedWithTheirCode) {
  const DuplicateCase cases[] = {
      {"serial number", kGen6, [](TVorkelFPrt& f) { f.AddSerialNumber(0, 0, 1); }, 0},
      {"header line 2", kGen6, [](TVorkelFPrt& f) { f.AddHeaderLine(2, 0, 0, 1); }, 2},
      {"date", kGen6, [](TVorkelFPrt& f) { f.AddDateTime(0, 0, 1); }, 5},
      {"operator", kGen6, [](TVorkelFPrt& f) { f.AddOperInfo(moiName, 0, 0, 1); }, 6},
      {"document number", kGen6, [](TVorkelFPrt& f) { f.AddDocNumber(0, 0, 1); }, 7},
      {"receipt number", kGen6, [](TVorkelFPrt& f) { f.AddReceiptNumber(0, 0, 1); }, 8},
      {"account", kGen6, [](TVorkelFPrt& f) { f.AddAccount(u"1", 0, 0, 1); }, 9},
      {"tax-payer number", kGen6, [](TVorkelFPrt& f) { f.AddTaxPayerNumber(0, 0, 1); }, 10},
      {"total", kGen6, [](TVorkelFPrt& f) { f.AddTotal(0, 0, 1, 0); }, 12},
      {"tax sum 3", kGen6, [](TVorkelFPrt& f) { f.AddTaxSum(3, 0, 0, 1, 0); }, 18},
      {"fiscal sign", kGen6, [](TVorkelFPrt& f) { f.AddFiscalSign(0, 0, 1); }, 20},
      {"EKLZ data", kGen8, [](TVorkelFPrt& f) { f.AddEKLZData(0, 0, 1); }, 22},
      {"graphic header", kGen7, [](TVorkelFPrt& f) { f.AddGraphicHeader(0, 0, 1); }, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.model);
    // Called outside Fails on purpose: if the first call were refused, the exception would end the
    // test instead of passing for a duplicate.
    c.add(fprt);
    EXPECT_EQ(Fails([&] { c.add(fprt); }), Err(EVorkDuplication(c.code)));
    EXPECT_EQ(fprt.PropertyCount(), 1);
  }
  // The change may be printed twice.
  Open(kGen6);
  fprt.AddChange(0, 0, 1, 0);
  fprt.AddChange(0, 0, 2, 0);
  EXPECT_EQ(fprt.PropertyCount(), 2);
}

// One call in one kind of document. The operation and the form flag matter because several
// properties are allowed in a sale but refused in a refund, a cash-in or a form.
struct RuleCase {
  const char* what;
  Model model;
  TVorkOperType oper;
  bool form;
  std::function<void(TVorkelFPrt&)> add;
  // The error text from Err, or empty when the call must be accepted.
  std::string expected;
};

// Covers refusals by generation, by document and by range. The two accepted rows, both on
// generation 2, show where a check is absent: the operator format and the account text are not
// validated there.
TEST_F(VorkDocPropsTest, GenerationStateAndRangeRules) {
  using E = std::string;
  // clang-format off
  const RuleCase cases[] = {
      {"header line 5", kGen6, motSale, false, [](TVorkelFPrt& f) { f.AddHeaderLine(5, 0, 0, 1); },
       Arg(arg::kHeaderLineNum)},
      {"operator format", kGen6, motSale, false,
       [](TVorkelFPrt& f) { f.AddOperInfo(static_cast<TVorkOperInfo>(3), 0, 0, 1); },
       Arg(arg::kOperInfoFormat)},
      {"operator format unused on gen 2", kGen2, motSale, false,
       [](TVorkelFPrt& f) { f.AddOperInfo(static_cast<TVorkOperInfo>(3), 0, 0, 1); }, E()},
      {"receipt number in a gen 1 form", kGen1, motSale, true,
       [](TVorkelFPrt& f) { f.AddReceiptNumber(0, 0, 1); },
       Err(EVorkForbiddenVersion(forbidden_version::kReceiptNumber))},
      {"gen 1 account", kGen1, motSale, false, [](TVorkelFPrt& f) { f.AddAccount(u"12A", 0, 0, 1); },
       Arg(arg::kAccountNum)},
      {"gen 2 account", kGen2, motSale, false, [](TVorkelFPrt& f) { f.AddAccount(u"", 0, 0, 1); },
       E()},
      {"total in a form", kGen6, motSale, true, [](TVorkelFPrt& f) { f.AddTotal(0, 0, 1, 0); },
       Err(EVorkForbidden(forbidden::kTotal))},
      {"payment in a refund", kGen6, motRefund, false,
       [](TVorkelFPrt& f) { f.AddPay(mptCash, {}, {}, u"", 0, 0, 1, 0); },
       Err(EVorkForbidden(forbidden::kPay))},
      {"payment in a gen 1 form", kGen1, motSale, true,
       [](TVorkelFPrt& f) { f.AddPay(mptCash, {}, {}, u"", 0, 0, 1, 0); },
       Err(EVorkForbiddenVersion(forbidden_version::kPay))},
      {"change in a refund", kGen6, motRefund, false, [](TVorkelFPrt& f) { f.AddChange(0, 0, 1, 0); },
       Err(EVorkForbidden(forbidden::kChange))},
      {"tax sum on gen 2", kGen2, motSale, false, [](TVorkelFPrt& f) { f.AddTaxSum(0, 0, 0, 1, 0); },
       Err(EVorkUnsupported(unsupported::kTaxSum))},
      {"tax sum in a refund", kGen6, motRefund, false,
       [](TVorkelFPrt& f) { f.AddTaxSum(0, 0, 0, 1, 0); }, Err(EVorkForbidden(forbidden::kTaxSum))},
      {"tax index 5", kGen6, motSale, false, [](TVorkelFPrt& f) { f.AddTaxSum(5, 0, 0, 1, 0); },
       Arg(arg::kTaxIndex)},
      {"fiscal sign on gen 7", kGen7, motSale, false, [](TVorkelFPrt& f) { f.AddFiscalSign(0, 0, 1); },
       Err(EVorkUnsupported(unsupported::kFiscalSign))},
      {"EKLZ data without EKLZ", kGen6, motSale, false,
       [](TVorkelFPrt& f) { f.AddEKLZData(0, 0, 1); }, Err(EVorkUnsupported(unsupported::kEKLZ))},
      {"EKLZ data in a cash-in", kGen8, motCashIn, false,
       [](TVorkelFPrt& f) { f.AddEKLZData(0, 0, 1); }, Err(EVorkForbidden(forbidden::kEKLZData))},
      {"registration number", kGen8, motSale, false, [](TVorkelFPrt& f) { f.AddRegNumber(0, 0, 1); },
       Err(EVorkUnsupported(unsupported::kRegNumber))},
      {"graphic header on gen 8", kGen8, motSale, false,
       [](TVorkelFPrt& f) { f.AddGraphicHeader(0, 0, 1); },
       Err(EVorkUnsupported(unsupported::kGraphicHeader))},
      {"barcode on gen 1", kGen1, motSale, false,
       [](TVorkelFPrt& f) { f.AddBarcode(1, 2, 3, 4, 5, false, 0, 0, 1); },
       Err(EVorkUnsupported(unsupported::kBarcode))},
      {"barcode on gen 7", kGen7, motSale, false,
       [](TVorkelFPrt& f) { f.AddBarcode(1, 2, 3, 4, 5, false, 0, 0, 1); },
       Err(EVorkUnsupported(unsupported::kBarcode))},
      {"document adjustment on gen 8", kGen8, motSale, false,
       [](TVorkelFPrt& f) { f.AddDocPercentAdj(100, 0, 0, 0, 1, 0); },
       Err(EVorkUnsupported(unsupported::kDocAdjustment))},
      {"document adjustment in a cash-out", kGen7, motCashOut, false,
       [](TVorkelFPrt& f) { f.AddDocAmountAdj(Money("1"), 0, 0, 0, 1, 0); },
       Err(EVorkForbidden(forbidden::kDocAdjustment))},
      {"adjustment 0 %", kGen7, motSale, false,
       [](TVorkelFPrt& f) { f.AddDocPercentAdj(0, 0, 0, 0, 1, 0); }, Arg(arg::kAdjustment)},
      {"adjustment 100.01 %", kGen7, motSale, false,
       [](TVorkelFPrt& f) { f.AddDocPercentAdj(-10001, 0, 0, 0, 1, 0); }, Arg(arg::kAdjustment)},
      {"adjustment tax index", kGen7, motSale, false,
       [](TVorkelFPrt& f) { f.AddDocPercentAdj(100, 5, 0, 0, 1, 0); }, Arg(arg::kTaxIndex)},
      {"amount adjustment too large", kGen7, motSale, false,
       [](TVorkelFPrt& f) { f.AddDocAmountAdj(Money("100000000"), 0, 0, 0, 1, 0); },
       Arg(arg::kAdjustment)},
      {"void item on gen 8", kGen8, motSale, false,
       [](TVorkelFPrt& f) {
         // Three item-type errors are told apart, starting here: a type this generation does not
         // have, a type it has but not in this operation, and a value that is no type at all.
         f.AddItem(mitVoidItem, Money("1"), false, 1, 0, 0, -1, 0, 0, u"", 0, 0, 1, 0);
       },
       Arg(arg::kItemTypeUnsupported)},
      {"adjustment line in a cash-in", kGen7, motCashIn, false,
       [](TVorkelFPrt& f) {
         f.AddItem(mitAmountAdj, Money("1"), false, 1, 0, 0, -1, 0, 0, u"", 0, 0, 1, 0);
       },
       Arg(arg::kItemTypeForbidden)},
      {"unknown item type", kGen7, motSale, false,
       [](TVorkelFPrt& f) {
         f.AddItem(static_cast<TVorkItemType>(6), Money("1"), false, 1, 0, 0, -1, 0, 0, u"", 0,
                   0, 1, 0);
       },
       Arg(arg::kItemType)},
      {"percentage line of 0 %", kGen7, motSale, false,
       [](TVorkelFPrt& f) {
         // The percentage is the sixth argument, 0 here; the price of 1 does not make up for it.
         f.AddItem(mitPercentAdj, Money("1"), false, 1, 0, 0, -1, 0, 0, u"", 0, 0, 1, 0);
       },
       Arg(arg::kAdjustment)},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.model, c.oper, c.form);
    EXPECT_EQ(Fails([&] { c.add(fprt); }), c.expected);
    // A refused call must add nothing, so the checks have to come before the record is stored.
    EXPECT_EQ(fprt.PropertyCount(), c.expected.empty() ? 1 : 0);
  }
}

TEST_F(VorkDocPropsTest, PaymentAndChangeExcludeCardPayments) {
  Open(kGen6);
  fprt.AddChange(0, 0, 1, 0);
  // The exclusion holds in both orders and gives the same error, so both methods need to look at
  // the records already present.
  EXPECT_EQ(Fails([&] { fprt.AddPay(mptCard, {}, {}, u"V", 0, 0, 2, 0); }),
            Err(EVorkForbidden(forbidden::kChange)));
  Open(kGen6);
  fprt.AddPay(mptCard, {}, {}, u"V", 0, 0, 2, 0);
  EXPECT_EQ(Fails([&] { fprt.AddChange(0, 0, 3, 0); }), Err(EVorkForbidden(forbidden::kChange)));
  // Record 0 is still the card payment, as the refused change left no trace.
  EXPECT_EQ(fprt.Data(0, 3), "V\0\0"s);
  // On the V03 records the payment kind joins the flags.
  Open(kGen7);
  // The flags argument 2 converts to 0x0000, so the 0004 expected below comes from the payment
  // kind alone.
  fprt.AddPay(mptCashCard, Money("5"), Money("2.5"), u"", 2, 0, 1, 0);
  EXPECT_EQ(fprt.Flags(0), "0004");
  // clang-format off
  EXPECT_EQ(fprt.Data(0, 10), "5.00\0" "2.50\0"s);
  // clang-format on
}

TEST_F(VorkDocPropsTest, ItemLines) {
  // An amount adjustment of -100.00 on generation 7: 100.00, negative, kind 1,
  // tax group 2 in bits 8..10, the converted flags.
  Open(kGen7);
  // The flag word adds up as 2 << 8 = 0x0200 for the tax group, 0x80 for negative, 0x20 from
  // converting flags 0, and 1 for the kind: 0x02A1.
  fprt.AddItem(mitAmountAdj, Money("-100"), false, 3, 0, 0, -1, 0, 2, u"", 0, 0, 1, 0);
  EXPECT_EQ(fprt.Flags(0), "02A1");
  // The amount is stored without its sign, which lives in the flags. The adjustment and quantity
  // fields stay empty, and the widths 3, 7, 6, 12, 12 and 5 add up to the 45 bytes compared.
  EXPECT_EQ(fprt.Data(0, 45),
            F("3", 3) + F("0", 7) + F("", 6) + F("", 12) + F("100.00", 12) + F("", 5));
  // A void item line, a void percentage line.
  fprt.AddItem(mitItem, Money("1"), true, 3, 5, 1200, 1000, 3, 0, u"kg", 0x802, 0, 2, 0);
  EXPECT_EQ(fprt.Flags(1), "004A");
  EXPECT_EQ(fprt.Data(1, 16).substr(10, 6), F("", 6));  // the line's own adjustment is dropped
  // -1250 is in hundredths of a percent: the digits go out as 12.50 and the minus becomes 0x80.
  // Tax group 1 adds 0x0100, and flag 2 keeps 0x20 out.
  fprt.AddItem(mitVoidPercentAdj, Money("1"), false, 3, 5, -1250, -1, 0, 1, u"", 2, 0, 3, 0);
  EXPECT_EQ(fprt.Flags(2), "0188");
  // Offset 10 skips the 3-byte and 7-byte fields in front of the adjustment.
  EXPECT_EQ(fprt.Data(2, 16).substr(10, 6), "12.50\0"s);
  // Standard layout with a value position on generation 8.
  Open(kGen8);
  fprt.AddItem(mitItem, Money("2"), false, 1, 9, 500, 1, 0, 3, u"", 0, 0, 1, 12);
  EXPECT_EQ(fprt.Flags(0), "03");
  // Data starts at 13 here, and the second field is 5 bytes wide, not 7. The widths 3, 5, 6, 12
  // and 12 make 38.
  EXPECT_EQ(fprt.Record(0).substr(13, 38),
            F("1", 3) + F("9", 5) + F("5.00", 6) + F("1", 12) + F("2.00", 12));
  // The value position follows directly, at 13 + 38 = 51, and fills the 54-byte record to its end.
  EXPECT_EQ(fprt.Record(0).substr(51, 3), "12\0"s);
  // A form document takes one line only.
  Open(kGen8, motSale, true);
  fprt.AddItem(mitItem, Money("2"), false, 1, 9, 500, 1, 0, 3, u"", 0, 0, 1, 0);
  EXPECT_EQ(
      Fails([&] { fprt.AddItem(mitItem, Money("2"), false, 1, 9, 0, 1, 0, 3, u"", 0, 0, 2, 0); }),
      Err(EVorkDuplication(mpcItem)));
}

TEST_F(VorkDocPropsTest, DocumentAdjustments) {
  Open(kGen7);
  // -1000 hundredths is 10.00 %, stored unsigned. In the flag word 0x0100 is tax group 1 and 0x80
  // the sign.
  fprt.AddDocPercentAdj(-1000, 1, 0x800, 0, 1, 0);
  EXPECT_EQ(fprt.Flags(0), "01A8");
  EXPECT_EQ(fprt.Data(0, 6), "10.00\0"s);
  // A zero amount is accepted, unlike 0 %, and carries the sign bit as a negative one does: 4 << 8
  // = 0x0400, plus 0x80, plus 1 for the amount kind. The positive amount below lacks the 0x80.
  fprt.AddDocAmountAdj(Money("0"), 4, 2, 0, 2, 0);
  EXPECT_EQ(fprt.Flags(1), "0481");
  EXPECT_EQ(fprt.Data(1, 5), "0.00\0"s);
  // The largest amount that fits: eleven characters and a NUL fill the 12-byte field. One
  // hundredth more is refused in the rule table above.
  fprt.AddDocAmountAdj(Money("99999999.99"), 0, 2, 0, 3, 0);
  EXPECT_EQ(fprt.Flags(2), "0001");
  EXPECT_EQ(fprt.Data(2, 12), "99999999.99\0"s);
}

TEST_F(VorkDocPropsTest, GraphicHeaderBarcodeAndFreeText) {
  Open(kGen7);
  // The 5 reaches the record, but the 30 does not: the field in front of it holds 0.
  fprt.AddGraphicHeader(2, 30, 5);
  // clang-format off
  EXPECT_EQ(fprt.Record(0).substr(0, 15), "23\0"s "0000\0"s "0\0\0"s "5\0\0\0"s);
  // clang-format on
  Open(kGen8);
  // Each number becomes eight hex digits, and the negative ones show how: the results match a high
  // half divided by 65536 and rounded toward zero. So -1 gives 0000 and FFFF, while -65536 gives
  // FFFF and 0000. Flag 0x40 becomes 0x20, and the true argument adds 1.
  fprt.AddBarcode(65537, -1, 0, 0x7FFFFFFF, -65536, true, 0x40, 0, 1);
  EXPECT_EQ(fprt.Flags(0), "21");
  // clang-format off
  EXPECT_EQ(fprt.Data(0, 40), "00010001" "0000FFFF" "00000000" "7FFFFFFF" "FFFF0000");
  // clang-format on
  fprt.AddBarcode(1, 1, 1, 1, 1, false, 0x80, 0, 2);
  EXPECT_EQ(fprt.Flags(1), "10");
  // Free text: the flags of the generations without the V03 conversion.
  const struct {
    // Bits 0x80 and 0x40 work inverted: 0xC0 gives 00, a missing 0x40 sets 0x10 and a missing 0x80
    // sets 0x20. The other bits add to that, so 0xC4 gives 01 and 0x1C0 gives 40.
    int flags;
    const char* byte;
  } cases[] = {{0xC0, "00"}, {0xC4, "01"}, {0xC8, "02"},  {0xD0, "04"}, {0xE0, "08"},
               {0x80, "10"}, {0x40, "20"}, {0x1C0, "40"}, {0x2C0, "C0"}};
  // Records 0 and 1 are the barcodes. After the nine cases i is 11, the index of the long text
  // added next.
  int i = 2;
  for (const auto& c : cases) {
    fprt.AddCustom(u"текст", c.flags, 0, 3);
    EXPECT_EQ(fprt.Flags(i++), c.byte) << c.flags;
  }
  EXPECT_EQ(fprt.Data(2, 6), "\xE2\xA5\xAA\xE1\xE2\0"s);  // code page 866
  // The text keeps 40 bytes.
  fprt.AddCustom(std::u16string(50, u'x'), 0, 0, 4);
  EXPECT_EQ(fprt.Data(i, 40), std::string(40, 'x'));
  // The data fills bytes 13 to 52, so byte 53 is the closing NUL, which the cut text must not
  // overwrite.
  EXPECT_EQ(fprt.Record(i)[53], '\0');
}

TEST_F(VorkDocPropsTest, OperatorInformationFlags) {
  Open(kGen7);
  fprt.AddOperInfo(moiNumberName, 0, 0, 1);
  // 0x20 comes from converting flags 0, and the remaining 0x02 from the operator format.
  EXPECT_EQ(fprt.Flags(0), "0022");
  Open(kGen2);
  fprt.AddOperInfo(moiNumberName, 0, 0, 1);
  // Generation 2 leaves the format out of the flags, which fits with its accepting an out-of-range
  // format in the rule table.
  EXPECT_EQ(fprt.Flags(0), "00");
}

}  // namespace
}  // namespace vorkfprt
