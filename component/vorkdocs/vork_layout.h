/*
 * Builds, measures and prints a tree of layout items in which groups own their children and each
 * child keeps a plain pointer back to its group. A print call travels down the tree with one
 * TVorkLayoutPass and the document. A group walks its children to find their rows, queues them
 * with their positions, and then prints the queue by priority. A repeating group sets Current for
 * each run, and the properties inside depend on that state, so they give their proper text or sum
 * only during such a run. Creation, placement checks and .slp type codes share the TVorkItemClass
 * descriptor that each class returns from Class().
 */
#pragma once
// Layouts of custom, form and fiscal documents: a tree of groups and
// properties placed at rows and columns, some groups repeated once per receipt
// item or adjustment. A layout measures itself against a document and the
// connected register, places every property and hands each one to the
// register's document property operations; it is read from and written to
// .slp files.
//
// Item classes are values (TVorkItemClass): a group is asked whether it may
// hold a class, and a file's type code names a class, before any item exists.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "component/vorkdocs/vork_document.h"
#include "component/vorkdocs/vork_layout_errors.h"
#include "component/vorkdocs/vork_register.h"

namespace vorkdocs {

// Declared ahead because TVorkItemClass mentions both types before they are defined. An incomplete
// type is enough for Create, as the unique_ptr there is only the return type of a function
// pointer.
class TVorkLayoutItem;
class TVorkLayoutGroup;
class TVorkSlpReader;
class TVorkSlpWriter;

// Describes one class at run time. The Base links have to follow the C++ inheritance, because a
// check against a base class such as TVorkProperty accepts a derived class only through this
// chain.
struct TVorkItemClass {
  // A view that owns no characters, like NameFormat below, so the text must live as long as the
  // descriptor; string literals do.
  std::string_view ClassName;
  const TVorkItemClass* Base;  // null for TVorkLayoutItem
  // Valid codes are 0..35, so -1 cannot collide with a code read from a file.
  int ItemType;                // the .slp type code; -1 for a class that has no items
  std::u16string_view NameFormat;
  bool AllowMultiple;
  int Number;  // TaxIndex of a tax sum, LineNumber of a header line; else 0
  // Hands ownership of the new item to the caller. The owner argument only becomes the back
  // pointer; putting the item into the owner's list is a separate step.
  std::unique_ptr<TVorkLayoutItem> (*Create)(TVorkLayoutGroup* owner);

  // This class is other or derives from it.
  bool InheritsFrom(const TVorkItemClass& other) const noexcept;
  // The display name ("%d" filled with Number).
  WideString ItemName() const;
};

// The class of a .slp type code 0..35; EVorkTmplUnknownItem otherwise.
const TVorkItemClass& LayoutItemClass(int typeCode);

// One measuring or printing pass over a layout: the register, and what the
// pass has asked of it once (whether header lines were printed in advance).
// A pass is made from the register wherever a caller passes one.
class TVorkLayoutPass {
 public:
  // Implicit on purpose: a call such as GetHeight(component, document) builds a temporary pass
  // that lives until the call ends. Each such call starts with nothing remembered, while code that
  // already has a pass should hand on the same one to keep its answers. Only a reference is
  // stored, so the register must outlive the pass.
  TVorkLayoutPass(IVorkRegister& component) noexcept : component_(component) {}  // NOLINT
  // Gives a changeable register from a const pass, since passes travel down the tree as const
  // references yet printing has to call operations on the register.
  IVorkRegister& Component() const noexcept { return component_; }
  // Asked of the register on every call; unlike the header line answers, it is not remembered in
  // the pass.
  int Generation() const { return component_.Generation(); }
  // The register has printed header line 1..4 in advance.
  bool HeaderLinePrinted(int line) const;

 private:
  IVorkRegister& component_;
  // Unset means not asked yet, which differs from an answer of false. Mutable because
  // HeaderLinePrinted is const but records what it learned.
  mutable std::optional<bool> canPrePrint_;
  mutable std::optional<bool> printed_[4];
};

// Base of everything in the tree. It stays abstract until a class overrides ItemClass, through
// which the type code, the name and the multiplicity are all answered.
class TVorkLayoutItem {
 public:
  // Virtual because groups destroy their children through pointers to this base class.
  virtual ~TVorkLayoutItem() = default;
  // A copy would carry the same owner and index as the original without being in the owner's list,
  // so copying is ruled out.
  TVorkLayoutItem(const TVorkLayoutItem&) = delete;
  TVorkLayoutItem& operator=(const TVorkLayoutItem&) = delete;

  // Static, so that a class can be named before an item exists. Each derived class hides it with
  // its own version, and ItemClass is the way to reach the right one from an object.
  static const TVorkItemClass& Class();
  virtual const TVorkItemClass& ItemClass() const noexcept = 0;
  int ItemType() const noexcept { return ItemClass().ItemType; }
  WideString ItemName() const { return ItemClass().ItemName(); }
  bool AllowMultiple() const noexcept { return ItemClass().AllowMultiple; }

  // Only the group can change this value, as a friend; a new item starts at 0 until the group sets
  // it.
  int Index() const noexcept { return index_; }
  TVorkLayoutGroup* Owner() const noexcept { return owner_; }
  int Column = 0;
  int Row = 0;
  bool FixedRow = false;

  virtual bool IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const;
  virtual int GetPrintPriority(const TVorkLayoutPass& pass, const TVorkDocument& document) const;
  // Heights and positions are 64-bit although Row and Column are int, because repeated groups add
  // up: 100000 repeats of 40000 rows make 4000000000, beyond the int limit of 2147483647. Not
  // const, because a repeating group changes its current element while it measures.
  virtual std::int64_t GetHeight(const TVorkLayoutPass& pass, const TVorkDocument& document);
  virtual void Print(const TVorkLayoutPass& pass, const TVorkDocument& document,
                     std::int64_t columnBase, std::int64_t rowBase);
  // The version is handed down with the reader so that an override can tell file versions apart.
  // Writing takes no version, so a writer cannot be asked here for an older form.
  virtual void ReadFromStream(TVorkSlpReader& stream, int version);
  virtual void WriteToStream(TVorkSlpWriter& stream) const;

  // The nearest enclosing repeating group or layout, or null.
  TVorkLayoutGroup* FindOwnerGroup() const noexcept;

 protected:
  // Only stores the back pointer. Constructing an item with an owner does not add it to that
  // owner; AddItem and AddItemAt do that.
  explicit TVorkLayoutItem(TVorkLayoutGroup* owner) noexcept : owner_(owner) {}

 private:
  friend class TVorkLayoutGroup;
  int index_ = 0;
  // Not owning, and null for a layout that is a root. The group holds its child by unique_ptr, so
  // a child in the tree does not need to keep its group alive.
  TVorkLayoutGroup* owner_;
};

// The print queue of one group: highest priority first, equal priorities in
// the order they were added.
class TVorkDocCache {
 public:
  // Holds the finished position, so that printing in priority order changes only the sequence of
  // register calls and not where an item lands.
  struct Entry {
    // Borrowed from the group: no child may be deleted while a queue still refers to it.
    TVorkLayoutItem* Item;
    std::int64_t Column;
    int Priority;
    std::int64_t Row;
  };
  // Reserves room without adding entries, so Entries starts empty. The capacity is a hint, and
  // adding more than that just reallocates.
  explicit TVorkDocCache(std::size_t capacity) { entries_.reserve(capacity); }
  // The order of the calls matters for ties: A, B, C, D added with priorities 0, 5, 0, 5 print as
  // B, D, A, C.
  void Add(TVorkLayoutItem& item, std::int64_t column, std::int64_t row, int priority);
  void PrintAll(const TVorkLayoutPass& pass, const TVorkDocument& document);
  // The reference sees later additions, but pointers or iterators into the vector can become
  // invalid when Add makes it grow.
  const std::vector<Entry>& Entries() const noexcept { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// Owns its children and gives the measuring and printing that all group classes build on. Walk
// without a queue only measures; with a queue it also places the children, which is what PrintOnce
// needs before it can print. The class itself cannot be created, as it leaves ItemClass to its
// descendants.
class TVorkLayoutGroup : public TVorkLayoutItem {
 public:
  static const TVorkItemClass& Class();

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  // The reference stays owned by the group and dangles once the item is deleted or the group is
  // cleared.
  TVorkLayoutItem& Items(int index) const;
  // Checks the placement and the uniqueness, then appends a new item.
  TVorkLayoutItem& AddItem(const TVorkItemClass& itemClass);
  // Beware of the two overloads: a single number is the row, but with two numbers the column comes
  // first. AddItemAt(c, 3) means row 3, while AddItemAt(c, 3, 5) means column 3, row 5.
  TVorkLayoutItem& AddItemAt(const TVorkItemClass& itemClass, int row);
  TVorkLayoutItem& AddItemAt(const TVorkItemClass& itemClass, int column, int row);
  // Typed shortcut over AddItemAt that spares the caller a cast; without arguments the item goes
  // to column 0, row 0.
  template <class T>
  T& Add(int column = 0, int row = 0) {
    // The cast is unchecked and relies on the descriptor of T creating exactly a T. A concrete
    // class without its own Class() would pick up the inherited descriptor, and the cast would
    // then be to the wrong type.
    return static_cast<T&>(AddItemAt(T::Class(), column, row));
  }
  void Delete(int index);
  // Destroys the whole subtree, as nested groups own their children in turn. The height and width
  // settings are kept.
  void Clear() noexcept { items_.clear(); }

  // The stored setting, not the measured result; GetHeight is the one that looks at the children,
  // the document and the register.
  int Height() const noexcept { return height_; }
  // Negative values become 0, so -3 is stored as 0; there is no upper limit. SetWidth follows the
  // same rule.
  void SetHeight(int value) noexcept { height_ = value < 0 ? 0 : value; }
  int Width() const noexcept { return width_; }
  void SetWidth(int value) noexcept { width_ = value < 0 ? 0 : value; }

  // EVorkTmplInvalidItem unless this group may hold items of the class.
  virtual void ValidateChild(const TVorkItemClass& itemClass, int level) const;

  std::int64_t GetHeight(const TVorkLayoutPass& pass, const TVorkDocument& document) override;
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
  bool IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
  void ReadFromStream(TVorkSlpReader& stream, int version) override;
  void WriteToStream(TVorkSlpWriter& stream) const override;

 protected:
  // Protected, so that only derived groups can be built. The owner goes straight on to the item
  // base.
  explicit TVorkLayoutGroup(TVorkLayoutGroup* owner) noexcept : TVorkLayoutItem(owner) {}
  // One measuring walk over the children (and, with a queue, the placing of
  // each); the group's height.
  std::int64_t Walk(const TVorkLayoutPass& pass, const TVorkDocument& document,
                    TVorkDocCache* queue, std::int64_t columnBase, std::int64_t rowBase);
  // Measures, places and prints the children once; the height.
  std::int64_t PrintOnce(const TVorkLayoutPass& pass, const TVorkDocument& document,
                         std::int64_t columnBase, std::int64_t rowBase);
  // Refuses classes that are not, and do not derive from, one of these.
  void Accept(const TVorkItemClass& itemClass,
              std::initializer_list<const TVorkItemClass*> allowed) const;

 private:
  // Held by pointer so that items keep their addresses when the vector grows. References returned
  // by AddItem, the children's back pointers and queue entries would otherwise break on the next
  // append.
  std::vector<std::unique_ptr<TVorkLayoutItem>> items_;
  // A new group starts as one row by 40 columns, the same width as the receipt of
  // SetDefaultLayout.
  int height_ = 1;
  int width_ = 40;
};

// A group that can vanish as a whole when nothing in it has data for the document at hand.
class TVorkPropertyGroup : public TVorkLayoutGroup {
 public:
  explicit TVorkPropertyGroup(TVorkLayoutGroup* owner) noexcept : TVorkLayoutGroup(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }

  // On by default; when off, the group stays even if all its contents are empty.
  bool HideEmpty = true;

  void ValidateChild(const TVorkItemClass& itemClass, int level) const override;
  int GetPrintPriority(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
  std::int64_t GetHeight(const TVorkLayoutPass& pass, const TVorkDocument& document) override;
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
  void ReadFromStream(TVorkSlpReader& stream, int version) override;
  void WriteToStream(TVorkSlpWriter& stream) const override;

 private:
  // The flag is tested first, so with HideEmpty off the children are not asked at all. The answer
  // depends on both the register and the document, so it must not be kept from one document to
  // another.
  bool Hidden(const TVorkLayoutPass& pass, const TVorkDocument& document) const {
    return HideEmpty && IsEmpty(pass, document);
  }
};

// The root of a layout (also a group nested in one, type code 0).
class TVorkLayout : public TVorkPropertyGroup {
 public:
  // The bytes 0x53, 0x4C, 0x49, 0x50 are S, L, I, P from the lowest up, so the number reads as
  // SLIP in a file only when stored lowest byte first.
  static constexpr std::uint32_t kMagic = 0x50494C53;  // "SLIP"
  static constexpr std::uint32_t kVersion = 0x00030000;
  // Bounds of what a file may hold.
  static constexpr int kMaxDepth = 32;
  // Together with the depth bound this keeps a damaged file from driving the reading into endless
  // nesting or memory use.
  static constexpr int kMaxItems = 10000;

  // Without an owner this is the root of its own tree; with one it is an ordinary nested group.
  explicit TVorkLayout(TVorkLayoutGroup* owner = nullptr) noexcept : TVorkPropertyGroup(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }

  // Imprint offsets of a custom document, 0..99; Offset1 also moves every row
  // of a fiscal document.
  int Offset1 = 0;
  int Offset2 = 0;
  int Offset3 = 0;

  // The built-in layout of a receipt of 40 columns.
  void SetDefaultLayout();
  // Reads an .slp file; every failure keeps its class and gets its message
  // prefixed with "Ошибка загрузки разметки документа:\r\n".
  void LoadFromFile(const std::string& fileName);
  // version 0 takes the file's version; any other must equal it.
  void ReadFromStream(std::istream& stream, int version);
  void WriteToStream(std::ostream& stream) const;

  // These two are the virtual forms reached while the tree is read or written, also for a nested
  // layout. The overloads on std::istream and std::ostream are separate, non-virtual entry points
  // for callers who hold a plain stream.
  void ReadFromStream(TVorkSlpReader& stream, int version) override;
  void WriteToStream(TVorkSlpWriter& stream) const override;
};

// A group repeated once per element (receipt item or adjustment) while it
// measures or prints; Current is that element meanwhile.
template <class Element>
class TVorkRepeatingGroup : public TVorkLayoutGroup {
 public:
  // Null outside a pass, and also during the single run made when Elements gives nullopt, so
  // children must be ready for null.
  const Element* Current() const noexcept { return current_; }

  // An empty list and nullopt are different cases: an empty list means no runs at all, nullopt
  // means one run without an element. Each element needs its own measuring, because a property
  // inside may be empty for one element and filled for the next.
  std::int64_t GetHeight(const TVorkLayoutPass& pass, const TVorkDocument& document) override;
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;

 protected:
  explicit TVorkRepeatingGroup(TVorkLayoutGroup* owner) noexcept : TVorkLayoutGroup(owner) {}
  // The elements to repeat over, or nullopt to measure and print once
  // without a current element.
  virtual std::optional<std::vector<const Element*>> Elements(
      const TVorkLayoutPass& pass, const TVorkDocument& document) const = 0;

 private:
  // Borrowed from the document of the running call, so it must not be used after that call. It is
  // shared state of the group object, which means one layout cannot serve two passes at the same
  // time.
  const Element* current_ = nullptr;
};

// Repeats its children for receipt items and is the source of the current item for the name, data
// and barcode properties inside it.
class TVorkRecItemGroup final : public TVorkRepeatingGroup<TVorkReceiptItem> {
 public:
  explicit TVorkRecItemGroup(TVorkLayoutGroup* owner) noexcept : TVorkRepeatingGroup(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  void ValidateChild(const TVorkItemClass& itemClass, int level) const override;
  // Counts as filled without looking at the document, even for a receipt that has no items.
  bool IsEmpty(const TVorkLayoutPass&, const TVorkDocument&) const override { return false; }

 private:
  std::optional<std::vector<const TVorkReceiptItem*>> Elements(
      const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
};

// Depends on an outer loop: its elements are the adjustments of the receipt item that is current
// at that moment. Two items with 3 and 1 adjustments therefore give 3 + 1 = 4 runs in all, and the
// list has to be fetched anew for each item.
class TVorkItemAdjGroup final : public TVorkRepeatingGroup<TVorkAdjustment> {
 public:
  explicit TVorkItemAdjGroup(TVorkLayoutGroup* owner) noexcept : TVorkRepeatingGroup(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  void ValidateChild(const TVorkItemClass& itemClass, int level) const override;
  bool IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
  // Chooses its own place in the print queue, whereas the other two repeating groups keep the
  // inherited priority.
  int GetPrintPriority(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
  // The receipt item whose adjustments the group repeats, or null.
  const TVorkReceiptItem* CurrentItem() const noexcept;

 private:
  std::optional<std::vector<const TVorkAdjustment*>> Elements(
      const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
};

// Repeats over the same element type as TVorkItemAdjGroup but takes the adjustments of the receipt
// as a whole, so it needs no current item. Properties must tell the two groups apart by class, as
// the element type does not show where an adjustment came from.
class TVorkRecAdjGroup final : public TVorkRepeatingGroup<TVorkAdjustment> {
 public:
  explicit TVorkRecAdjGroup(TVorkLayoutGroup* owner) noexcept : TVorkRepeatingGroup(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  void ValidateChild(const TVorkItemClass& itemClass, int level) const override;
  bool IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;

 private:
  std::optional<std::vector<const TVorkAdjustment*>> Elements(
      const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
};

// ---- Properties

class TVorkProperty : public TVorkLayoutItem {
 public:
  static const TVorkItemClass& Class();
  // Single bits to be combined in Attributes: double height with a void mark is 0x10 | 0x800 =
  // 0x810. Test them with &, not by comparing the whole value.
  static constexpr int kDoubleHeight = 0x10;
  static constexpr int kVoidAdjustment = 0x800;

  // Saved with the layout, so it describes the property itself and not one printed document.
  int Attributes = 0;

  std::int64_t GetHeight(const TVorkLayoutPass& pass, const TVorkDocument& document) override;
  void ReadFromStream(TVorkSlpReader& stream, int version) override;
  void WriteToStream(TVorkSlpWriter& stream) const override;

 protected:
  explicit TVorkProperty(TVorkLayoutGroup* owner) noexcept : TVorkLayoutItem(owner) {}
};

// A property with the field width of an amount.
class TVorkPropSum : public TVorkProperty {
 public:
  static const TVorkItemClass& Class();
  static constexpr int kMaxWidth = 39;
  // Stays within 0..39 because the field is private and SetWidth limits what it is given.
  int Width() const noexcept { return width_; }
  // Limits instead of refusing: -1 becomes 0, 12 stays 12 and 50 becomes 39. A caller who needs to
  // know the outcome has to read Width back.
  void SetWidth(int value) noexcept {
    width_ = value < 0 ? 0 : value > kMaxWidth ? kMaxWidth : value;
  }
  void ReadFromStream(TVorkSlpReader& stream, int version) override;
  void WriteToStream(TVorkSlpWriter& stream) const override;

 protected:
  explicit TVorkPropSum(TVorkLayoutGroup* owner) noexcept : TVorkProperty(owner) {}

 private:
  int width_ = kMaxWidth;
};

// A property printed as a text.
class TVorkPropCustom : public TVorkProperty {
 public:
  // Derived classes supply GetText, and the emptiness, height and printing are handled here.
  // GetText should give the same answer for the same pass, document and current element, as
  // measuring and printing have to agree on the rows taken.
  static const TVorkItemClass& Class();
  virtual WideString GetText(const TVorkLayoutPass& pass, const TVorkDocument& document) const = 0;
  bool IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
  std::int64_t GetHeight(const TVorkLayoutPass& pass, const TVorkDocument& document) override;
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;

 protected:
  explicit TVorkPropCustom(TVorkLayoutGroup* owner) noexcept : TVorkProperty(owner) {}
};

class TVorkPropFixedText final : public TVorkPropCustom {
 public:
  // Counted in code units, not characters: in UTF-16 a character outside the basic plane uses two
  // of the 255. The limit concerns the file, while assigning Text is not checked.
  static constexpr std::size_t kMaxText = 255;  // code units a file holds
  explicit TVorkPropFixedText(TVorkLayoutGroup* owner) noexcept : TVorkPropCustom(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  WideString Text;
  WideString GetText(const TVorkLayoutPass&, const TVorkDocument&) const override { return Text; }
  // Reports empty even when Text has characters, because a caption is no data of the document. A
  // HideEmpty group thus gets no reason to stay visible from its captions alone.
  bool IsEmpty(const TVorkLayoutPass&, const TVorkDocument&) const override { return true; }
  void ReadFromStream(TVorkSlpReader& stream, int version) override;
  void WriteToStream(TVorkSlpWriter& stream) const override;
};

// The current receipt item's name.
class TVorkPropRecItemName final : public TVorkPropCustom {
 public:
  explicit TVorkPropRecItemName(TVorkLayoutGroup* owner) noexcept : TVorkPropCustom(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  // The name comes from the enclosing item group's Current, so the answer changes from one repeat
  // to the next and there is no item to name outside such a run.
  WideString GetText(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
};

// The current item adjustment's name.
class TVorkPropItemAdjName final : public TVorkPropCustom {
 public:
  explicit TVorkPropItemAdjName(TVorkLayoutGroup* owner) noexcept : TVorkPropCustom(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  // Reads the adjustment that is current in a TVorkItemAdjGroup, which in turn follows the current
  // receipt item, so two levels of repetition decide this text.
  WideString GetText(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
};

// The current receipt adjustment's name.
class TVorkPropRecAdjName final : public TVorkPropCustom {
 public:
  explicit TVorkPropRecAdjName(TVorkLayoutGroup* owner) noexcept : TVorkPropCustom(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  // Takes its adjustment from a TVorkRecAdjGroup, not from the group that repeats the adjustments
  // of an item.
  WideString GetText(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
};

// The current receipt item, or the sum of a cash document.
class TVorkPropRecItemData final : public TVorkPropSum {
 public:
  explicit TVorkPropRecItemData(TVorkLayoutGroup* owner) noexcept : TVorkPropSum(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  // Can have something to print without a current element, as a cash document supplies a sum and
  // not an item.
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
};

// The current item adjustment.
class TVorkPropItemAdjData final : public TVorkPropSum {
 public:
  explicit TVorkPropItemAdjData(TVorkLayoutGroup* owner) noexcept : TVorkPropSum(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  // Sends the current adjustment as data, separately from its name, so that a layout can place the
  // two in different rows and columns.
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
};

// The current receipt adjustment; marks a void one in Attributes.
class TVorkPropRecAdjData final : public TVorkPropSum {
 public:
  explicit TVorkPropRecAdjData(TVorkLayoutGroup* owner) noexcept : TVorkPropSum(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  // With Attributes 0x10, a void adjustment gives 0x10 | 0x800 = 0x810. The mark belongs to the
  // current adjustment and not to the layout, so every element of the repeat has to be judged
  // anew.
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
};

// Decides for itself whether it is empty, so a document without an account can let the surrounding
// HideEmpty group disappear.
class TVorkPropAccount final : public TVorkProperty {
 public:
  explicit TVorkPropAccount(TVorkLayoutGroup* owner) noexcept : TVorkProperty(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  bool IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
};

// The tax sum of one tax group (TaxIndex, 0..4).
class TVorkPropTaxSum : public TVorkPropSum {
 public:
  // Holds the shared behaviour of the tax sums. It cannot be created itself, since ItemClass is
  // left to the five final classes below.
  static const TVorkItemClass& Class();
  // Taken from the descriptor and not from a field, so the index is fixed by the class and needs
  // no place of its own in the item. Each tax group thus has its own class, and AllowMultiple
  // applies to each one separately.
  int TaxIndex() const noexcept { return ItemClass().Number; }
  bool IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;

 protected:
  explicit TVorkPropTaxSum(TVorkLayoutGroup* owner) noexcept : TVorkPropSum(owner) {}
};

// Differs from its four siblings only in its descriptor; the emptiness test and the printing are
// inherited and pick the tax group through TaxIndex.
class TVorkPropTaxSum0 final : public TVorkPropTaxSum {
 public:
  explicit TVorkPropTaxSum0(TVorkLayoutGroup* owner) noexcept : TVorkPropTaxSum(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
};

class TVorkPropTaxSum1 final : public TVorkPropTaxSum {
 public:
  explicit TVorkPropTaxSum1(TVorkLayoutGroup* owner) noexcept : TVorkPropTaxSum(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
};

class TVorkPropTaxSum2 final : public TVorkPropTaxSum {
 public:
  explicit TVorkPropTaxSum2(TVorkLayoutGroup* owner) noexcept : TVorkPropTaxSum(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
};

class TVorkPropTaxSum3 final : public TVorkPropTaxSum {
 public:
  explicit TVorkPropTaxSum3(TVorkLayoutGroup* owner) noexcept : TVorkPropTaxSum(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
};

class TVorkPropTaxSum4 final : public TVorkPropTaxSum {
 public:
  explicit TVorkPropTaxSum4(TVorkLayoutGroup* owner) noexcept : TVorkPropTaxSum(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
};

// Header line LineNumber (1..4), unless the register printed it in advance.
class TVorkPropHeaderLine : public TVorkProperty {
 public:
  static const TVorkItemClass& Class();
  // Counts from 1, unlike TaxIndex, which counts from 0; an array indexed by line needs
  // LineNumber() - 1.
  int LineNumber() const noexcept { return ItemClass().Number; }
  // Needs the pass as well as the document, because a line the register has already printed must
  // not appear twice. Using one pass for the whole tree lets the register be asked once per line.
  bool IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;

 protected:
  explicit TVorkPropHeaderLine(TVorkLayoutGroup* owner) noexcept : TVorkProperty(owner) {}
};

// As with the tax sums, only the descriptor's Number separates the four line classes.
class TVorkPropHeaderLine1 final : public TVorkPropHeaderLine {
 public:
  explicit TVorkPropHeaderLine1(TVorkLayoutGroup* owner) noexcept : TVorkPropHeaderLine(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
};

class TVorkPropHeaderLine2 final : public TVorkPropHeaderLine {
 public:
  explicit TVorkPropHeaderLine2(TVorkLayoutGroup* owner) noexcept : TVorkPropHeaderLine(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
};

class TVorkPropHeaderLine3 final : public TVorkPropHeaderLine {
 public:
  explicit TVorkPropHeaderLine3(TVorkLayoutGroup* owner) noexcept : TVorkPropHeaderLine(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
};

class TVorkPropHeaderLine4 final : public TVorkPropHeaderLine {
 public:
  explicit TVorkPropHeaderLine4(TVorkLayoutGroup* owner) noexcept : TVorkPropHeaderLine(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
};

// Has no emptiness test of its own, so the answer inherited from TVorkLayoutItem applies.
class TVorkPropSerialNumber final : public TVorkProperty {
 public:
  explicit TVorkPropSerialNumber(TVorkLayoutGroup* owner) noexcept : TVorkProperty(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
};

class TVorkPropDateTime final : public TVorkProperty {
 public:
  explicit TVorkPropDateTime(TVorkLayoutGroup* owner) noexcept : TVorkProperty(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
};

class TVorkPropOperInfo final : public TVorkProperty {
 public:
  explicit TVorkPropOperInfo(TVorkLayoutGroup* owner) noexcept : TVorkProperty(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  // Selects which operator detail is requested from the register; a new item starts with
  // moiNumber.
  TVorkOperInfo OperInfoMode = vorkfprt::moiNumber;
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
  // Reads the mode in addition to the common property fields, so the order here must match
  // WriteToStream exactly, or everything after this item in the file is misread.
  void ReadFromStream(TVorkSlpReader& stream, int version) override;
  void WriteToStream(TVorkSlpWriter& stream) const override;
};

class TVorkPropDocNumber final : public TVorkProperty {
 public:
  explicit TVorkPropDocNumber(TVorkLayoutGroup* owner) noexcept : TVorkProperty(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
};

// Unlike TVorkPropDocNumber, this number can be empty for a document, so it has its own test.
class TVorkPropReceiptNumber final : public TVorkProperty {
 public:
  explicit TVorkPropReceiptNumber(TVorkLayoutGroup* owner) noexcept : TVorkProperty(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  bool IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
};

class TVorkPropTaxPayerNumber final : public TVorkProperty {
 public:
  explicit TVorkPropTaxPayerNumber(TVorkLayoutGroup* owner) noexcept : TVorkProperty(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
};

// Total, payment and change are separate classes, each with its own emptiness test, so one of them
// can be left out without affecting the others.
class TVorkPropTotal final : public TVorkPropSum {
 public:
  explicit TVorkPropTotal(TVorkLayoutGroup* owner) noexcept : TVorkPropSum(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  bool IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
};

class TVorkPropPay final : public TVorkPropSum {
 public:
  explicit TVorkPropPay(TVorkLayoutGroup* owner) noexcept : TVorkPropSum(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  bool IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
};

class TVorkPropChange final : public TVorkPropSum {
 public:
  explicit TVorkPropChange(TVorkLayoutGroup* owner) noexcept : TVorkPropSum(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  bool IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
};

// Prints no amount and so has no width, deriving from TVorkProperty directly and not from
// TVorkPropSum.
class TVorkPropFiscalSign final : public TVorkProperty {
 public:
  explicit TVorkPropFiscalSign(TVorkLayoutGroup* owner) noexcept : TVorkProperty(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  bool IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
};

class TVorkPropGraphicHeader final : public TVorkProperty {
 public:
  explicit TVorkPropGraphicHeader(TVorkLayoutGroup* owner) noexcept : TVorkProperty(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  bool IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
  // Takes up no rows whatever Attributes holds, so it does not push down the items that follow.
  std::int64_t GetHeight(const TVorkLayoutPass&, const TVorkDocument&) override { return 0; }
};

class TVorkPropBarcode final : public TVorkProperty {
 public:
  explicit TVorkPropBarcode(TVorkLayoutGroup* owner) noexcept : TVorkProperty(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  // Stored in the .slp file with the item, so it is a setting of the layout and not part of the
  // document's barcode.
  bool BarcodeFlag = false;
  // Must judge the same numbers that Print uses: inside a receipt item group one item may have a
  // barcode and the next none, so the answer can change between repeats.
  bool IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
  // One row in the layout regardless of the double height bit in Attributes, which the inherited
  // version is not asked about.
  std::int64_t GetHeight(const TVorkLayoutPass&, const TVorkDocument&) override { return 1; }
  void ReadFromStream(TVorkSlpReader& stream, int version) override;
  void WriteToStream(TVorkSlpWriter& stream) const override;

 private:
  // The item's numbers inside a receipt item group, else the document's.
  const TVorkBarcode& Numbers(const TVorkDocument& document) const;
};

// Can be empty, so whether it appears is settled for each document and register and not when the
// layout is built.
class TVorkPropEKLZData final : public TVorkProperty {
 public:
  explicit TVorkPropEKLZData(TVorkLayoutGroup* owner) noexcept : TVorkProperty(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  bool IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
};

class TVorkPropRegNumber final : public TVorkProperty {
 public:
  explicit TVorkPropRegNumber(TVorkLayoutGroup* owner) noexcept : TVorkProperty(owner) {}
  static const TVorkItemClass& Class();
  const TVorkItemClass& ItemClass() const noexcept override { return Class(); }
  // Receives both the pass and the document, and has to answer without changing the item, since it
  // is also asked while deciding whether a group is hidden.
  bool IsEmpty(const TVorkLayoutPass& pass, const TVorkDocument& document) const override;
  void Print(const TVorkLayoutPass& pass, const TVorkDocument& document, std::int64_t columnBase,
             std::int64_t rowBase) override;
};

}  // namespace vorkdocs
