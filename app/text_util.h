#pragma once
// The one notion of "blank" the whole app shares: form fields, stored profiles and names are all
// trimmed the same way, so a value that looks empty on one screen is empty everywhere.

#include <QString>
#include <QStringView>

namespace orvessa {

// True for the characters trimmed from both ends of a text (the Unicode white space set plus
// the byte order mark, which pasted text often carries).
bool isTrimmedChar(char16_t c);
// The text without the trimmed characters at its start and end; the inside is left as it is.
QString trimText(QStringView text);
// True when the text is empty after trimming.
bool isBlankText(QStringView text);

}  // namespace orvessa
