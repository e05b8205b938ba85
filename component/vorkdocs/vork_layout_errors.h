#pragma once
// Failures of document layouts: building, reading and printing them.

#include "platform/sysutils/exceptions.h"

namespace vorkdocs {

class EVorkTmplError : public fiscal::Exception {
 public:
  // Puts text in front of the message, keeping the class, so that a caller can
  // say where the failure came from (the layout file's reader puts "Ошибка
  // загрузки разметки документа:" and a line break before what the file broke)
  // and still be caught by the failure's own class.
  void PrefixMessage(const fiscal::WideString& text) { SetMessage(text + Message()); }

 protected:
  using fiscal::Exception::Exception;
};

// "Неверный формат данных": the layout file breaks its format.
class EVorkTmplInvalidFormat : public EVorkTmplError {
 public:
  EVorkTmplInvalidFormat();
};
// An item class that its group may not hold.
class EVorkTmplInvalidItem : public EVorkTmplError {
 public:
  explicit EVorkTmplInvalidItem(const fiscal::WideString& itemName);
};
// A second item of a class that may occur once.
class EVorkTmplItemDuplication : public EVorkTmplError {
 public:
  explicit EVorkTmplItemDuplication(const fiscal::WideString& itemName);
};
// A type code without an item class.
class EVorkTmplUnknownItem : public EVorkTmplError {
 public:
  EVorkTmplUnknownItem();
};
// A layout that cannot print the document it is given.
class EVorkTmplInvalidDocument : public EVorkTmplError {
 public:
  EVorkTmplInvalidDocument();
};
// The layout file ends inside a record.
class EVorkStreamReadError : public EVorkTmplError {
 public:
  EVorkStreamReadError();
};

}  // namespace vorkdocs
