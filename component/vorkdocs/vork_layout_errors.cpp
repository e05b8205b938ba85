/*
 * Gives each layout failure its Russian message, fixed at construction. The two failures that
 * concern an item pass its name through Filled first; the others hand a constant text straight to
 * the base.
 */
#include "component/vorkdocs/vork_layout_errors.h"

#include <string_view>

namespace vorkdocs {

namespace {

// The message of a text with one "%s" filled.
fiscal::WideString Filled(std::u16string_view format, const fiscal::WideString& value) {
  // The format must contain "%s", since a missing marker is not checked for; both callers pass
  // literals that have one.
  const std::size_t at = format.find(u"%s");
  // Skips the two characters of the marker. In both texts it comes last, so at + 2 equals the
  // length and the tail is empty.
  return fiscal::WideString(format.substr(0, at)) + value +
         fiscal::WideString(format.substr(at + 2));
}

}  // namespace

// clang-format off
EVorkTmplInvalidFormat::EVorkTmplInvalidFormat() : EVorkTmplError(u"Неверный формат данных") {}
EVorkTmplInvalidItem::EVorkTmplInvalidItem(const fiscal::WideString& itemName)
    : EVorkTmplError(Filled(u"Попытка включения реквизита недопустимого типа: %s", itemName)) {}
EVorkTmplItemDuplication::EVorkTmplItemDuplication(const fiscal::WideString& itemName)
    : EVorkTmplError(Filled(u"Недопустимое дублирование реквизитов: %s", itemName)) {}
EVorkTmplUnknownItem::EVorkTmplUnknownItem() : EVorkTmplError(u"Попытка включения реквизита неизвестного типа") {}
EVorkTmplInvalidDocument::EVorkTmplInvalidDocument() : EVorkTmplError(u"Неизвестный тип документа") {}
EVorkStreamReadError::EVorkStreamReadError() : EVorkTmplError(u"Ошибка чтения потока") {}
// clang-format on

}  // namespace vorkdocs
