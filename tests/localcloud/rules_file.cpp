#include "rules_file.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>

namespace orvessa::test {

namespace {

using Value = std::optional<QJsonValue>;  // nothing: an evaluation error

class Evaluator {
 public:
  Evaluator(const QHash<QString, QString>& functions, const QJsonValue& auth, const QString& text, int depth)
      : _functions(functions), _auth(auth), _text(text), _depth(depth) {}

  Value run() {
    const Value value = orExpression();
    skipBlanks();
    if (_at != _text.size()) return std::nullopt;
    return value;
  }

 private:
  void skipBlanks() {
    while (_at < _text.size() && _text[_at].isSpace()) ++_at;
  }

  bool take(const QString& token) {
    skipBlanks();
    if (!_text.mid(_at).startsWith(token)) return false;
    _at += token.size();
    return true;
  }

  QString identifier() {
    skipBlanks();
    const qsizetype from = _at;
    while (_at < _text.size() && (_text[_at].isLetterOrNumber() || _text[_at] == QLatin1Char('_'))) ++_at;
    return _text.mid(from, _at - from);
  }

  static Value both(const Value& a, const Value& b, bool isAnd) {
    if (!a || !a->isBool()) return std::nullopt;
    if (a->toBool() != isAnd) return a;  // short circuit
    if (!b || !b->isBool()) return std::nullopt;
    return b;
  }

  Value orExpression() {
    Value left = andExpression();
    while (take(QStringLiteral("||"))) left = both(left, andExpression(), false);
    return left;
  }

  Value andExpression() {
    Value left = comparison();
    while (take(QStringLiteral("&&"))) left = both(left, comparison(), true);
    return left;
  }

  Value comparison() {
    const Value left = postfix();
    if (take(QStringLiteral("=="))) {
      const Value right = postfix();
      if (!left || !right) return std::nullopt;
      return QJsonValue(*left == *right);
    }
    if (take(QStringLiteral("!="))) {
      const Value right = postfix();
      if (!left || !right) return std::nullopt;
      return QJsonValue(*left != *right);
    }
    const qsizetype before = _at;
    if (identifier() == QLatin1String("is")) {
      const QString type = identifier();
      if (!left || type != QLatin1String("string")) return std::nullopt;
      return QJsonValue(left->isString());
    }
    _at = before;
    return left;
  }

  Value postfix() {
    Value value = primary();
    while (take(QStringLiteral("."))) {
      const QString name = identifier();
      if (take(QStringLiteral("("))) {
        if (!take(QStringLiteral(")")) || !value || !value->isString()) return std::nullopt;
        if (name == QLatin1String("trim"))
          value = QJsonValue(value->toString().trimmed());
        else if (name == QLatin1String("lower"))
          value = QJsonValue(value->toString().toLower());
        else
          return std::nullopt;
      } else if (value && value->isObject() && value->toObject().contains(name)) {
        value = value->toObject().value(name);
      } else {
        value = std::nullopt;
      }
    }
    return value;
  }

  Value primary() {
    if (take(QStringLiteral("("))) {
      const Value inner = orExpression();
      if (!take(QStringLiteral(")"))) return std::nullopt;
      return inner;
    }
    if (take(QStringLiteral("'"))) {
      const qsizetype end = _text.indexOf(QLatin1Char('\''), _at);
      if (end < 0) return std::nullopt;
      const QString literal = _text.mid(_at, end - _at);
      _at = end + 1;
      return QJsonValue(literal);
    }
    const QString name = identifier();
    if (name == QLatin1String("true")) return QJsonValue(true);
    if (name == QLatin1String("false")) return QJsonValue(false);
    if (name == QLatin1String("null")) return QJsonValue(QJsonValue::Null);
    if (name == QLatin1String("request")) return QJsonValue(QJsonObject{{QStringLiteral("auth"), _auth}});
    if (take(QStringLiteral("("))) {
      if (!take(QStringLiteral(")")) || !_functions.contains(name) || _depth > 8) return std::nullopt;
      return Evaluator(_functions, _auth, _functions.value(name), _depth + 1).run();
    }
    return std::nullopt;
  }

  const QHash<QString, QString>& _functions;
  const QJsonValue _auth;
  const QString _text;
  const int _depth;
  qsizetype _at = 0;
};

}  // namespace

bool RulesFile::load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QString text = QString::fromUtf8(file.readAll());
  text.remove(QRegularExpression(QStringLiteral("//[^\\n]*")));
  static const QRegularExpression function(
      QStringLiteral("function\\s+(\\w+)\\s*\\(\\s*\\)\\s*\\{\\s*return\\s+(.*?);\\s*\\}"),
      QRegularExpression::DotMatchesEverythingOption);
  for (auto it = function.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    _functions.insert(match.captured(1), match.captured(2));
  }
  return !_functions.isEmpty();
}

std::optional<bool> RulesFile::call(const QString& name, const QJsonValue& auth) const {
  if (!_functions.contains(name)) return std::nullopt;
  const Value value = Evaluator(_functions, auth, _functions.value(name), 0).run();
  if (!value || !value->isBool()) return std::nullopt;
  return value->toBool();
}

}  // namespace orvessa::test
