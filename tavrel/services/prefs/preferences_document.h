#pragma once
// The preferences file's JSON object as an ordered list of members. Qt's own JSON object sorts its
// members and turns every number into a double, so members are kept as their original text: a
// member that this program does not own is written back exactly as it was read (white space
// removed), in its place.

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace tavrel {

class PreferencesDocument {
 public:
  // Reads the file's bytes. Empty bytes and a JSON value other than an object give no members.
  // Throws PreferencesException when the bytes are not UTF-8 or not valid JSON.
  static PreferencesDocument parse(const QByteArray& bytes);

  // The value of the member `name`, or none when there is no such member.
  std::optional<QJsonValue> value(const QString& name) const;

  // Sets the member `name` to `value`, in its place when present, else as a new last member.
  void set(const QString& name, const QJsonValue& value);

  // The whole object as compact JSON (no white space), members in their order.
  QByteArray toJson() const;

 private:
  struct Member {
    QString name;
    QByteArray nameJson;   // the name as it stood in the file, escapes and all
    QByteArray valueJson;  // the value's text, white space outside strings removed
  };

  Member* find(const QString& name);
  const Member* find(const QString& name) const;

  QList<Member> _members;
};

}  // namespace tavrel
