#pragma once
// The text fields of a channel record, each named once in a table that serves both directions,
// so that what one side writes and the other reads cannot drift apart.

#include <QCborMap>
#include <QLatin1StringView>
#include <QString>
#include <array>
#include <cstddef>

namespace tavrel::channel_fields {

template <typename Record>
struct TextField {
  QLatin1StringView key;
  QString Record::*member;
};

template <typename Record, std::size_t N>
using TextFields = std::array<TextField<Record>, N>;

template <typename Record, std::size_t N>
void encodeTexts(const Record& record, const TextFields<Record, N>& fields, QCborMap& map) {
  for (const TextField<Record>& field : fields) map.insert(field.key, record.*field.member);
}

// A field that the map does not carry as a text is left empty.
template <typename Record, std::size_t N>
void decodeTexts(const QCborMap& map, const TextFields<Record, N>& fields, Record& record) {
  for (const TextField<Record>& field : fields) record.*field.member = map.value(field.key).toString();
}

template <typename Record, std::size_t N>
QCborMap encodeTexts(const Record& record, const TextFields<Record, N>& fields) {
  QCborMap map;
  encodeTexts(record, fields, map);
  return map;
}

template <typename Record, std::size_t N>
Record decodeTexts(const QCborMap& map, const TextFields<Record, N>& fields) {
  Record record{};
  decodeTexts(map, fields, record);
  return record;
}

}  // namespace tavrel::channel_fields
