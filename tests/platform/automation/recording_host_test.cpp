#include "platform/onec/recording_host.h"

#include <gtest/gtest.h>

namespace fiscal::onec {
namespace {

TEST(RecordingHostTest, AnswersTheFiveInterfacesUnlessOneIsLeftOut) {
  ComPtr<RecordingHost> host(new RecordingHost);
  EXPECT_TRUE(automation::QueryAs<IErrorLog>(host.Get()));
  EXPECT_TRUE(automation::QueryAs<IAsyncEvent>(host.Get()));
  EXPECT_TRUE(automation::QueryAs<IStatusLine>(host.Get()));
  EXPECT_TRUE(automation::QueryAs<IExtWndsSupport>(host.Get()));
  host->OmitInterface(IID_IPropertyProfile);
  EXPECT_FALSE(automation::QueryAs<IPropertyProfile>(host.Get()));
  // The pointers from the queries above were temporaries, so their references are back and the
  // test's own is left.
  EXPECT_EQ(host->RefCount(), 1u);
}

TEST(RecordingHostTest, ProfileReadsGiveTheStoredValueOrTheDefaultOfTheKey) {
  ComPtr<RecordingHost> host(new RecordingHost);
  host->SetProfileValue(u"BaudRate", Variant::Int32(19200));
  Variant v;
  // Nothing is stored for PortNum, so the text after the colon is the answer, as a string. A
  // stored value keeps its own type, as BaudRate shows below.
  ASSERT_EQ(host->Read(u"PortNum:1", &v, nullptr), automation::S_OK);
  EXPECT_EQ(v, Variant::String(u"1"));
  ASSERT_EQ(host->Read(u"BaudRate:9600", &v, nullptr), automation::S_OK);
  EXPECT_EQ(v, Variant::Int32(19200));
  Variant w = Variant::Bool(true);
  ASSERT_EQ(host->Write(u"ErrLogging", &w), automation::S_OK);
  ASSERT_EQ(host->Read(u"ErrLogging:False", &v, nullptr), automation::S_OK);
  EXPECT_EQ(v, Variant::Bool(true));
  host->FailReadsWith(automation::E_FAIL);
  EXPECT_EQ(host->Read(u"PortNum:1", &v, nullptr), automation::E_FAIL);
  // The read that failed is in the journal too, as the last entry.
  const std::vector<std::string> journal = {"Read PortNum:1", "Read BaudRate:9600",
                                            "Write ErrLogging=VT_BOOL True",
                                            "Read ErrLogging:False", "Read PortNum:1"};
  EXPECT_EQ(host->Journal(), journal);
}

}  // namespace
}  // namespace fiscal::onec
