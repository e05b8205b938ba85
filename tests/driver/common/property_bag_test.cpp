/*
 * Checks the bag of driver properties shared within one process: the value a new TProperty gives
 * each field, where its password default comes from, and how long the shared bag lives. The
 * fixture gives each test its own temporary directory as the registry store, so a setting written
 * by one test can't change the defaults seen by another. Passwords go into that store through the
 * same Registry class and are read back by constructing a new TProperty. The lifetime test pairs
 * CreateProperty with FreeProperty and has to leave no bag behind, because the bag belongs to the
 * process and not to the fixture.
 */
#include "driver/common/property_bag.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/registry/registry.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

class PropertyBagTest : public ::testing::Test {
 protected:
  // Declaration order matters for these three members: dir_ is built from temp_, and env_ from
  // dir_. Destruction runs backwards, so env_ goes while the directory object still exists.
  fiscal::test::TempDir temp_{"bagtest"};
  std::string dir_ = temp_.String();
  fiscal::test::ScopedEnv env_{"FISCAL_REGISTRY_DIR", dir_};

  // Creates the settings key under the given root if it is absent. ASSERT_TRUE in a helper leaves
  // only the helper, so after a failed open the calling test runs on with the value unwritten.
  static void SetPassword(fiscal::RootKey root, const AnsiString& value) {
    fiscal::Registry reg(root);
    ASSERT_TRUE(reg.OpenKey(kSettingsKey, true));
    reg.WriteString(kDefaultPasswordValue, value);
  }
};

// Callers may rely on a field they never set, so a changed default has to fail here. The store is
// empty at this point, which is why Password shows the built-in "30" and not a configured one.
TEST_F(PropertyBagTest, EveryFieldStartsAtItsDefault) {
  const TProperty p;
  EXPECT_EQ(p.Password, "30");
  EXPECT_EQ(p.CheckPaperPresent, 0);
  EXPECT_EQ(p.ControlPaperPresent, 0);
  EXPECT_EQ(p.CoverOpened, 0);
  EXPECT_EQ(p.ModelCheck, false);
  EXPECT_EQ(p.AdvancedMode, 0);
  EXPECT_EQ(p.Barcode, "");
  EXPECT_EQ(p.CacheReport, false);
  EXPECT_EQ(p.Caption, "");
  EXPECT_EQ(p.CaptionPurpose, 0);
  EXPECT_EQ(p.CheckNumber, 0);
  EXPECT_EQ(p.DocNumber, 0);
  EXPECT_EQ(p.CheckState, 0);
  EXPECT_EQ(p.Day, 1);
  EXPECT_EQ(p.Department, 1);
  EXPECT_EQ(p.Destination, 0);
  EXPECT_EQ(p.DisableParamWindow, false);
  EXPECT_EQ(p.DisablePasswordSettings, false);
  EXPECT_EQ(p.DrawerOffTimeout, 100);
  EXPECT_EQ(p.DrawerOnQuantity, 10);
  EXPECT_EQ(p.DrawerOnTimeout, 100);
  EXPECT_EQ(p.DrawerOpened, false);
  EXPECT_EQ(p.ECRError, 0);
  EXPECT_EQ(p.ECRErrorDescription, "");
  EXPECT_EQ(p.EnableCheckSumm, true);
  EXPECT_EQ(p.EndDay, 1);
  EXPECT_EQ(p.EndMonth, 1);
  EXPECT_EQ(p.EndSession, 1);
  EXPECT_EQ(p.EndYear, 1998);
  EXPECT_EQ(p.Factor, 2);
  EXPECT_EQ(p.Field, 1);
  EXPECT_EQ(p.FieldType, 0);
  EXPECT_EQ(p.FirstRecord, 1);
  EXPECT_EQ(p.FirstZone, 0);
  EXPECT_EQ(p.Fiscal, false);
  EXPECT_EQ(p.Hour, 0);
  EXPECT_EQ(p.InboundStream, "");
  EXPECT_EQ(p.INN, "");
  EXPECT_EQ(p.LastRecord, 1000);
  EXPECT_EQ(p.LastZone, 19);
  EXPECT_EQ(p.LineNumber, 1);
  EXPECT_EQ(p.LogicalNumber, 1);
  EXPECT_EQ(p.MachineNumber, "");
  EXPECT_EQ(p.Minute, 0);
  EXPECT_EQ(p.Mode, 0);
  EXPECT_EQ(p.Month, 1);
  EXPECT_EQ(p.Name, "");
  EXPECT_EQ(p.Operator, 1);
  EXPECT_EQ(p.OrderCode, "");
  EXPECT_EQ(p.OrderNumber, 1);
  EXPECT_EQ(p.OutboundStream, "");
  EXPECT_EQ(p.OutOfPaper, false);
  EXPECT_EQ(p.PasswordEntered, false);
  EXPECT_EQ(p.PLUNumber, 1);
  EXPECT_EQ(p.PrinterConnectionFailed, false);
  EXPECT_EQ(p.PrintPurpose, 3);
  EXPECT_EQ(p.RateType, 0);
  EXPECT_EQ(p.RecordType, 0);
  EXPECT_EQ(p.ReportType, 1);
  EXPECT_EQ(p.RouteCode, 1);
  EXPECT_EQ(p.RouteNumber, 1);
  EXPECT_EQ(p.Row, 1);
  EXPECT_EQ(p.Second, 0);
  EXPECT_EQ(p.SerialNumber, "");
  EXPECT_EQ(p.Session, 1);
  EXPECT_EQ(p.SessionOpened, false);
  EXPECT_EQ(p.ShowProgress, false);
  EXPECT_EQ(p.SlotNumber, 1);
  EXPECT_EQ(p.Table, 1);
  EXPECT_EQ(p.Tax, 1);
  EXPECT_EQ(p.TestMode, false);
  EXPECT_EQ(p.Timeout, 1);
  EXPECT_EQ(p.TransactionType, 0);
  EXPECT_EQ(p.TypeClose, 0);
  EXPECT_EQ(p.UCodePage, 0);
  EXPECT_EQ(p.UDescription, "");
  EXPECT_EQ(p.UMajorVersion, 0);
  EXPECT_EQ(p.UMinorVersion, 0);
  EXPECT_EQ(p.UMode, 0);
  EXPECT_EQ(p.UModel, 1);
  EXPECT_EQ(p.UProtocolVersion, 0);
  EXPECT_EQ(p.UBuild, 0);
  EXPECT_EQ(p.UType, 1);
  EXPECT_DOUBLE_EQ(p.Value, 0.0);
  EXPECT_EQ(p.ValuePurpose, 0);
  // With Day and Month both 1, the default date is 1 January 1998, the same as the End fields
  // give.
  EXPECT_EQ(p.Year, 1998);
  EXPECT_DOUBLE_EQ(p.Percents, 1.0);
  EXPECT_DOUBLE_EQ(p.Price, 1.0);
  EXPECT_DOUBLE_EQ(p.Quantity, 1.0);
  EXPECT_DOUBLE_EQ(p.Summ, 0.0);
  EXPECT_EQ(p.Frequency, 1000);
  EXPECT_EQ(p.Duration, 100);
  EXPECT_EQ(p.Count, 0);
  EXPECT_EQ(p.RegisterNumber, 1);
  EXPECT_EQ(p.UnitType, 1);
  EXPECT_EQ(p.RecFont, 0);
  EXPECT_EQ(p.RecBrightness, 0);
  EXPECT_EQ(p.RecFontHeight, 0);
  EXPECT_EQ(p.RecLineSpacing, 0);
  EXPECT_EQ(p.JrnFont, 0);
  EXPECT_EQ(p.JrnBrightness, 0);
  EXPECT_EQ(p.JrnFontHeight, 0);
  EXPECT_EQ(p.JrnLineSpacing, 0);
  EXPECT_EQ(p.SlipLineSpacing, 0);
  EXPECT_EQ(p.PictureNumber, 1);
  EXPECT_EQ(p.LeftMargin, 0);
  EXPECT_EQ(p.CheckType, 1);
  EXPECT_DOUBLE_EQ(p.Remainder, 0.0);
  EXPECT_DOUBLE_EQ(p.Change, 0.0);
  EXPECT_EQ(p.Height, 50);
  EXPECT_EQ(p.Width, 0);
  EXPECT_EQ(p.FileName, "");
  EXPECT_EQ(p.PictureState, 0);
  EXPECT_EQ(p.PrinterMechanismError, false);
  EXPECT_EQ(p.PrintBarcodeText, true);
  EXPECT_EQ(p.BarcodeControlCode, true);
  EXPECT_EQ(p.BarcodeType, 0);
  EXPECT_EQ(p.ACKTimeout, 500);
  EXPECT_EQ(p.ENQTimeout, 5000);
  EXPECT_EQ(p.StreamFormat, 0);
  EXPECT_EQ(p.EKLZKPKNumber, 0);
  EXPECT_EQ(p.EKLZFlags, 0);
  EXPECT_EQ(p.FontBold, false);
  EXPECT_EQ(p.FontItalic, false);
  EXPECT_EQ(p.FontUnderline, false);
  EXPECT_EQ(p.FontNegative, false);
  EXPECT_EQ(p.FontDblHeight, false);
  EXPECT_EQ(p.FontDblWidth, false);
  EXPECT_EQ(p.Alignment, 0);
  EXPECT_EQ(p.AutoSize, false);
  EXPECT_DOUBLE_EQ(p.Scale, 100.0);
  EXPECT_EQ(p.WorkShop, 0);
}

// The steps build on each other: each write stays in the store for the checks after it, so their
// order can't be changed freely.
TEST_F(PropertyBagTest, DefaultPasswordIsASetting) {
  EXPECT_EQ(DefaultPassword(), "30");
  SetPassword(fiscal::RootKey::HKEY_LOCAL_MACHINE, "29");
  EXPECT_EQ(TProperty().Password, "29");
  SetPassword(fiscal::RootKey::HKEY_CURRENT_USER, "0000");
  // Compared as text: the four zeros survive, which a conversion to a number would lose.
  EXPECT_EQ(TProperty().Password, "0000");  // the user's setting first
  SetPassword(fiscal::RootKey::HKEY_CURRENT_USER, "12ab");
  // A rejected user value doesn't end the search: the machine's "29" is used next, not the
  // built-in "30".
  EXPECT_EQ(TProperty().Password, "29");  // not digits: ignored
  fiscal::Registry reg;
  // Opened without creating, which works because SetPassword made the key earlier. The write has
  // to land on the user's value: had it replaced the machine's "29", neither setting would be
  // usable and the result would be "30".
  ASSERT_TRUE(reg.OpenKey(kSettingsKey, false));
  reg.WriteInteger(kDefaultPasswordValue, 5);
  EXPECT_EQ(TProperty().Password, "29");  // not a string: ignored
}

TEST_F(PropertyBagTest, OneBagPerProcessFromFirstToLastUser) {
  // Holds only if whatever ran earlier in this process has released its bag.
  EXPECT_EQ(Property(), nullptr);
  TProperty& first = CreateProperty();
  TProperty& second = CreateProperty();
  EXPECT_EQ(&first, &second);
  first.Price = 12.5;
  EXPECT_DOUBLE_EQ(second.Price, 12.5);  // written by one user, read by another
  FreeProperty();
  // Two creations and one release leave one user, so the bag stays at the same address. ASSERT
  // stops here if it has already gone.
  ASSERT_EQ(Property(), &first);
  FreeProperty();
  EXPECT_EQ(Property(), nullptr);
  FreeProperty();                                 // one too many: harmless
  // 1.0 and not 12.5 shows that the earlier bag's contents were not carried over, and that the
  // surplus release didn't stop a new bag from being made.
  EXPECT_DOUBLE_EQ(CreateProperty().Price, 1.0);  // a new bag starts from the defaults
  // Balances the creation inside the check above, so the process is left without a bag.
  FreeProperty();
}

}  // namespace
}  // namespace quillon
