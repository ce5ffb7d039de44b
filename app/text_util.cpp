#include "app/text_util.h"

namespace orvessa {

bool isTrimmedChar(char16_t c) {
  // QString::trimmed() would miss U+FEFF, and QChar::isSpace() follows whatever Unicode version
  // Qt ships; the app needs one fixed set on every platform.
  switch (c) {
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return (c >= 0x0009 && c <= 0x000D) || (c >= 0x2000 && c <= 0x200A);
  }
}

QString trimText(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isTrimmedChar(text[begin].unicode())) {
    ++begin;
  }
  while (end > begin && isTrimmedChar(text[end - 1].unicode())) {
    --end;
  }
  return text.sliced(begin, end - begin).toString();
}

bool isBlankText(QStringView text) {
  for (QChar c : text) {
    if (!isTrimmedChar(c.unicode())) {
      return false;
    }
  }
  return true;
}

}  // namespace orvessa
