// Reading and writing layouts as .slp files.
#include "component/vorkdocs/vork_slp.h"

#include <cerrno>
#include <fstream>
#include <istream>
#include <ostream>

#include "component/vorkdocs/vork_layout.h"

namespace vorkdocs {

// ---- Bytes

void TVorkSlpReader::Read(unsigned char* bytes, std::size_t size) {
  in_.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(size));
  // A stream that ends early leaves gcount() below size, so this one comparison catches both an
  // empty and a partly filled read.
  if (static_cast<std::size_t>(in_.gcount()) != size) throw EVorkStreamReadError();
}

std::int32_t TVorkSlpReader::Int32() {
  unsigned char b[4];
  Read(b, 4);
  // Each byte is widened to unsigned before the shift, so a high byte of 0x80 or more does not
  // overflow a signed int. Bytes 2C 01 00 00 give 0x2C + 0x100 = 300, and FF FF FF FF gives -1.
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
      static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint8_t TVorkSlpReader::Byte() {
  unsigned char b;
  Read(&b, 1);
  return b;
}

char16_t TVorkSlpReader::CodeUnit() {
  unsigned char b[2];
  Read(b, 2);
  return static_cast<char16_t>(b[0] | b[1] << 8);
}

void TVorkSlpReader::EnterGroup() {
  // The depth is raised before the comparison, so exactly kMaxDepth nested groups pass. This is
  // what bounds the recursion of the group reading below.
  if (++depth_ > TVorkLayout::kMaxDepth) throw EVorkTmplInvalidFormat();
}

void TVorkSlpReader::CountItem() {
  // Counts items over the whole tree, not per group, and is never lowered, so many small groups
  // meet the same limit as one large one.
  if (++items_ > TVorkLayout::kMaxItems) throw EVorkTmplInvalidFormat();
}

void TVorkSlpWriter::Int32(std::int32_t value) {
  // Shifting the unsigned copy keeps negative numbers well defined: -2 goes out as FE FF FF FF.
  const auto u = static_cast<std::uint32_t>(value);
  const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8 & 0xFF),
                     static_cast<char>(u >> 16 & 0xFF), static_cast<char>(u >> 24 & 0xFF)};
  out_.write(b, 4);
}

void TVorkSlpWriter::Byte(std::uint8_t value) { out_.put(static_cast<char>(value)); }

void TVorkSlpWriter::CodeUnit(char16_t value) {
  // Low byte first, as CodeUnit() of the reader expects: 0x041E is written as 1E 04.
  Byte(static_cast<std::uint8_t>(value & 0xFF));
  Byte(static_cast<std::uint8_t>(value >> 8));
}

// ---- Records

void TVorkLayoutItem::ReadFromStream(TVorkSlpReader& stream, int) {
  // The order of these reads is the file format. WriteToStream must keep the same order, and
  // derived records put their own fields after these.
  Column = stream.Int32();
  Row = stream.Int32();
  FixedRow = stream.Boolean();
}

void TVorkLayoutItem::WriteToStream(TVorkSlpWriter& stream) const {
  stream.Int32(Column);
  stream.Int32(Row);
  stream.Boolean(FixedRow);
}

namespace {

// A size field that may not be negative: set to 0 and refused.
int ReadSize(TVorkSlpReader& stream, int& field) {
  field = stream.Int32();
  if (field < 0) {
    // The value was stored before it was checked, so it is reset here; otherwise a refused file
    // would leave a negative size in the group.
    field = 0;
    throw EVorkTmplInvalidFormat();
  }
  return field;
}

}  // namespace

void TVorkLayoutGroup::ReadFromStream(TVorkSlpReader& stream, int version) {
  // Clearing comes before the first read, so a load that fails midway does not bring back what the
  // group held.
  Clear();
  stream.EnterGroup();
  TVorkLayoutItem::ReadFromStream(stream, version);
  ReadSize(stream, width_);
  ReadSize(stream, height_);
  const std::int32_t count = stream.Int32();
  // The count is not used to reserve anything. Each turn reads a type number and counts an item,
  // so a count far too large ends in an exception from the reader.
  for (std::int32_t i = 0; i < count; ++i) {
    const TVorkItemClass& itemClass = LayoutItemClass(stream.Int32());
    // Counted before AddItem, so the item that passes the limit is not created.
    stream.CountItem();
    AddItem(itemClass).ReadFromStream(stream, version);
  }
  // Skipped when a read throws. That does no harm, because the reader and its depth last for one
  // load only.
  stream.LeaveGroup();
}

void TVorkLayoutGroup::WriteToStream(TVorkSlpWriter& stream) const {
  TVorkLayoutItem::WriteToStream(stream);
  stream.Int32(width_);
  stream.Int32(height_);
  stream.Int32(Count());
  for (const auto& item : items_) {
    // The type number is written by the group and not by the item, because the reader needs it to
    // choose a class before there is an item to read the fields.
    stream.Int32(item->ItemType());
    item->WriteToStream(stream);
  }
}

void TVorkPropertyGroup::ReadFromStream(TVorkSlpReader& stream, int version) {
  TVorkLayoutGroup::ReadFromStream(stream, version);
  // This flag follows the children in the file, so it can be read only after the base call has
  // consumed the whole subtree.
  HideEmpty = stream.Boolean();
}

void TVorkPropertyGroup::WriteToStream(TVorkSlpWriter& stream) const {
  TVorkLayoutGroup::WriteToStream(stream);
  stream.Boolean(HideEmpty);
}

void TVorkLayout::ReadFromStream(TVorkSlpReader& stream, int version) {
  if (stream.UInt32() != kMagic) throw EVorkTmplInvalidFormat();
  const std::uint32_t fileVersion = stream.UInt32();
  // Version 0 means the caller has no expectation; another number must equal the one in the file.
  // In both cases the file must also carry kVersion.
  if (version != 0 && static_cast<std::uint32_t>(version) != fileVersion)
    throw EVorkTmplInvalidFormat();
  if (fileVersion != kVersion) throw EVorkTmplInvalidFormat();
  for (int* offset : {&Offset1, &Offset2, &Offset3}) {
    *offset = stream.Int32();
    // Offsets run from 0 to 99. A value of 100 is refused and its field set to 0, while offsets
    // read before it keep their new values.
    if (*offset < 0 || *offset > 99) {
      *offset = 0;
      throw EVorkTmplInvalidFormat();
    }
  }
  // The caller's number is passed on, not fileVersion, so records loaded through LoadFromFile
  // receive 0 here.
  TVorkPropertyGroup::ReadFromStream(stream, version);
}

void TVorkLayout::WriteToStream(TVorkSlpWriter& stream) const {
  stream.UInt32(kMagic);
  stream.UInt32(kVersion);
  stream.Int32(Offset1);
  stream.Int32(Offset2);
  stream.Int32(Offset3);
  TVorkPropertyGroup::WriteToStream(stream);
}

void TVorkLayout::ReadFromStream(std::istream& stream, int version) {
  // A new reader for each load starts the depth and item counts from zero.
  TVorkSlpReader reader(stream);
  ReadFromStream(reader, version);
}

void TVorkLayout::WriteToStream(std::ostream& stream) const {
  TVorkSlpWriter writer(stream);
  WriteToStream(writer);
}

void TVorkProperty::ReadFromStream(TVorkSlpReader& stream, int version) {
  TVorkLayoutItem::ReadFromStream(stream, version);
  Attributes = stream.Int32();
}

void TVorkProperty::WriteToStream(TVorkSlpWriter& stream) const {
  TVorkLayoutItem::WriteToStream(stream);
  stream.Int32(Attributes);
}

void TVorkPropSum::ReadFromStream(TVorkSlpReader& stream, int version) {
  TVorkProperty::ReadFromStream(stream, version);
  width_ = stream.Int32();
  if (width_ < 0 || width_ > kMaxWidth) {
    width_ = 0;
    throw EVorkTmplInvalidFormat();
  }
}

void TVorkPropSum::WriteToStream(TVorkSlpWriter& stream) const {
  TVorkProperty::WriteToStream(stream);
  stream.Int32(width_);
}

void TVorkPropFixedText::ReadFromStream(TVorkSlpReader& stream, int version) {
  TVorkProperty::ReadFromStream(stream, version);
  // The length counts UTF-16 code units, not bytes: a length of 3 is followed by 6 bytes.
  const int length = stream.Byte();
  Text.clear();
  bool ended = false;
  for (int i = 0; i < length; ++i) {
    const char16_t unit = stream.CodeUnit();
    // Text stops at the first zero unit, but the remaining units are still read so that the next
    // record starts at the right byte. Length 5 with units A, B, 0, C, D gives "AB" and consumes
    // 10 bytes.
    ended = ended || unit == 0;
    if (!ended) Text.push_back(unit);
  }
}

void TVorkPropFixedText::WriteToStream(TVorkSlpWriter& stream) const {
  // A longer text, or one with a zero code unit, would not read back.
  if (Text.size() > kMaxText || Text.find(u'\0') != WideString::npos)
    throw EVorkTmplInvalidFormat();
  TVorkProperty::WriteToStream(stream);
  // The length has a single byte in the file, so this cast relies on the size check above.
  stream.Byte(static_cast<std::uint8_t>(Text.size()));
  for (char16_t unit : Text) stream.CodeUnit(unit);
}

void TVorkPropOperInfo::ReadFromStream(TVorkSlpReader& stream, int version) {
  TVorkProperty::ReadFromStream(stream, version);
  const std::uint8_t mode = stream.Byte();
  // Checked before the cast, so a refused number never reaches OperInfoMode, which keeps its
  // former value.
  if (mode > vorkfprt::moiNumberName) throw EVorkTmplInvalidFormat();
  OperInfoMode = static_cast<TVorkOperInfo>(mode);
}

void TVorkPropOperInfo::WriteToStream(TVorkSlpWriter& stream) const {
  TVorkProperty::WriteToStream(stream);
  stream.Byte(static_cast<std::uint8_t>(OperInfoMode));
}

void TVorkPropBarcode::ReadFromStream(TVorkSlpReader& stream, int version) {
  TVorkProperty::ReadFromStream(stream, version);
  BarcodeFlag = stream.Boolean();
}

void TVorkPropBarcode::WriteToStream(TVorkSlpWriter& stream) const {
  TVorkProperty::WriteToStream(stream);
  stream.Boolean(BarcodeFlag);
}

// ---- Files

void TVorkLayout::LoadFromFile(const std::string& fileName) {
  // clang-format off
  static const WideString kPrefix = u"Ошибка загрузки разметки документа:\r\n";
  // clang-format on
  try {
    std::ifstream file;
    // Opening may fail without setting errno. Clearing it first keeps a stale code from an earlier
    // call out of the report, and ENOENT then stands in for a missing one.
    errno = 0;
    file.open(fileName, std::ios::binary);
    if (!file) {
      const int error = errno != 0 ? errno : ENOENT;
      throw fiscal::EOSError(error);
    }
    ReadFromStream(file, 0);
  } catch (EVorkTmplError& e) {
    // The caught object is changed in place and raised again with a bare throw, which keeps its
    // derived class.
    e.PrefixMessage(kPrefix);
    throw;
  } catch (const fiscal::EOSError& e) {
    // Also catches the open failure raised in the block above. A new exception carries the same
    // code with the prefixed message.
    throw fiscal::EOSError(e.ErrorCode(), kPrefix + e.Message());
  }
}

}  // namespace vorkdocs
