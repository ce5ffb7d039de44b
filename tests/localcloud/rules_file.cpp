/*
 * Loads a small subset of a rules text and evaluates it: parameterless functions whose body is one
 * return expression, and allow statements inside innermost match blocks. load strips line comments
 * and fills _functions and _allows with regular expressions, so it must run before allows or call.
 * allows picks the rules whose method or method group applies and whose path pattern matches,
 * binds the path variables, and runs each condition through Evaluator, a recursive-descent parser
 * that evaluates while it parses. An evaluation error is std::nullopt and counts as a denial.
 */
#include "rules_file.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>

namespace orvessa::test {

namespace {

using Value = std::optional<QJsonValue>;  // nothing: an evaluation error

// Precedence runs from || (lowest) through && and one comparison (==, != or "is string") to
// postfix ".name" and ".trim()"/".lower()", then primaries; all of it is evaluated in one pass
// over _text as _at advances.
class Evaluator {
 public:
  Evaluator(const QHash<QString, QString>& functions, const QJsonValue& auth, const QString& text, int depth,
            const QHash<QString, QJsonValue>& variables = {})
      : _functions(functions), _auth(auth), _text(text), _depth(depth), _variables(variables) {}

  // The whole text must be consumed: "true x" gives nullopt even though "true" parsed.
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

  // Tokens are matched as literal prefixes after blanks, with no check for a word boundary.
  bool take(const QString& token) {
    skipBlanks();
    if (!_text.mid(_at).startsWith(token)) return false;
    _at += token.size();
    return true;
  }

  // Gives an empty string when no letter, digit or '_' follows, which no caller accepts as a name.
  QString identifier() {
    skipBlanks();
    const qsizetype from = _at;
    while (_at < _text.size() && (_text[_at].isLetterOrNumber() || _text[_at] == QLatin1Char('_'))) ++_at;
    return _text.mid(from, _at - from);
  }

  // The right side is always evaluated by the caller first; only its result is skipped: "false &&
  // 'x'" gives false, but "true && 'x'" gives nullopt.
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

  // At most one comparison is taken, so "a == b == c" leaves "== c" unconsumed and run fails.
  Value comparison() {
    const Value left = postfix();
    if (take(QStringLiteral("=="))) {
      const Value right = postfix();
      if (!left || !right) return std::nullopt;
      // QJsonValue equality includes the type, so a number never equals a string.
      return QJsonValue(*left == *right);
    }
    if (take(QStringLiteral("!="))) {
      const Value right = postfix();
      if (!left || !right) return std::nullopt;
      return QJsonValue(*left != *right);
    }
    // The position is saved so the text can be rewound when the next word is not "is".
    const qsizetype before = _at;
    if (identifier() == QLatin1String("is")) {
      const QString type = identifier();
      if (!left || type != QLatin1String("string")) return std::nullopt;
      return QJsonValue(left->isString());
    }
    _at = before;
    return left;
  }

  // A missing member, or a member of a non-object, gives nullopt, which then spreads:
  // "request.auth.uid" with a null auth is an error, so any comparison with it denies.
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
    // A literal runs to the next single quote, with no escapes; an unterminated one is an error.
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
    // request is rebuilt as {"auth": auth} on each use, so request.auth is exactly what the caller
    // passed, null included.
    if (name == QLatin1String("request")) return QJsonValue(QJsonObject{{QStringLiteral("auth"), _auth}});
    if (take(QStringLiteral("("))) {
      // Function bodies run in a new Evaluator without the path variables. Top level is depth 0,
      // and a call from depth 9 fails, so calls nest at most nine deep, which stops recursive
      // functions.
      if (!take(QStringLiteral(")")) || !_functions.contains(name) || _depth > 8) return std::nullopt;
      return Evaluator(_functions, _auth, _functions.value(name), _depth + 1).run();
    }
    // Keywords and function calls are tried first, so a variable named "request" or "true" is
    // never read.
    if (_variables.contains(name)) return _variables.value(name);
    return std::nullopt;
  }

  const QHash<QString, QString>& _functions;
  const QJsonValue _auth;
  const QString _text;
  const int _depth;
  const QHash<QString, QJsonValue> _variables;
  // Read position in _text, shared by every parsing step.
  qsizetype _at = 0;
};

}  // namespace

bool RulesFile::load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QString text = QString::fromUtf8(file.readAll());
  // Everything from "//" to the end of the line is removed before the regular expressions run.
  text.remove(QRegularExpression(QStringLiteral("//[^\\n]*")));
  // Only "function name() { return expr; }" is recognised; the lazy capture ends at the first ';'
  // followed by '}', and a repeated name keeps its last body.
  static const QRegularExpression function(
      QStringLiteral("function\\s+(\\w+)\\s*\\(\\s*\\)\\s*\\{\\s*return\\s+(.*?);\\s*\\}"),
      QRegularExpression::DotMatchesEverythingOption);
  for (auto it = function.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    _functions.insert(match.captured(1), match.captured(2));
  }
  // The match blocks of documents: those that hold no block of their own.
  static const QRegularExpression block(QStringLiteral("match\\s+/(\\S+)\\s+\\{([^{}]*)\\}"));
  static const QRegularExpression allow(QStringLiteral("allow\\s+([\\w\\s,]+):\\s*if\\s+(.*?);"),
                                        QRegularExpression::DotMatchesEverythingOption);
  // Only blocks with no braces inside are matched, and their pattern is not joined with enclosing
  // blocks: "match /users/{uid} { allow read: if x; }" gives pattern ["users", "{uid}"].
  for (auto it = block.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    for (auto rule = allow.globalMatch(match.captured(2)); rule.hasNext();) {
      const QRegularExpressionMatch statement = rule.next();
      // "read, write" becomes ["read", "write"] after trimming.
      QStringList methods = statement.captured(1).split(QLatin1Char(','));
      for (QString& m : methods) m = m.trimmed();
      _allows.append({match.captured(1).split(QLatin1Char('/')), methods, statement.captured(2)});
    }
  }
  // A file with no function, or no allow rule, counts as failed to load.
  return !_functions.isEmpty() && !_allows.isEmpty();
}

namespace {

// Binds the variables of `pattern` when it matches `path`.
std::optional<QHash<QString, QJsonValue>> matchPath(const QStringList& pattern, const QStringList& path) {
  // Pattern ["files", "{rest=**}"] binds rest to "a/b" for path ["files", "a", "b"], and to "" for
  // ["files"], since the wildcard is checked before the length.
  QHash<QString, QJsonValue> variables;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QString& segment = pattern[i];
    if (segment.startsWith(QLatin1Char('{')) && segment.endsWith(QStringLiteral("=**}"))) {
      variables.insert(segment.mid(1, segment.size() - 5), path.mid(i).join(QLatin1Char('/')));
      return variables;
    }
    // A path shorter than the pattern does not match.
    if (i >= path.size()) return std::nullopt;
    if (segment.startsWith(QLatin1Char('{')) && segment.endsWith(QLatin1Char('}')))
      variables.insert(segment.mid(1, segment.size() - 2), path[i]);
    else if (segment != path[i])
      return std::nullopt;
  }
  // A path longer than the pattern does not match either.
  if (pattern.size() != path.size()) return std::nullopt;
  return variables;
}

}  // namespace

bool RulesFile::allows(const QString& method, const QStringList& path, const QJsonValue& auth) const {
  // get and list fall in the "read" group; any other method falls in "write".
  const QString group = method == QLatin1String("get") || method == QLatin1String("list") ? QStringLiteral("read")
                                                                                           : QStringLiteral("write");
  // A list is decided by the rules of the collection's documents, whatever their ids.
  const QStringList target = method == QLatin1String("list") ? path + QStringList{QStringLiteral("*")} : path;
  // Rules are tried in file order and the first true condition grants; false or failing rules fall
  // through, and with none left the answer is false.
  for (const Allow& rule : _allows) {
    if (!rule.methods.contains(method) && !rule.methods.contains(group)) continue;
    auto variables = matchPath(rule.pattern, target);
    if (!variables) continue;
    if (method == QLatin1String("list")) {
      for (auto it = variables->begin(); it != variables->end(); ++it) {
        // For list of ["users"] the target is ["users", "*"]; a "{uid}" bound to that "*" becomes
        // null, so "request.auth.uid == uid" compares with null.
        if (it.value() == QJsonValue(QStringLiteral("*"))) it.value() = QJsonValue::Null;
      }
    }
    const Value value = Evaluator(_functions, auth, rule.condition, 0, *variables).run();
    // Only a boolean true grants; a string or number result does not.
    if (value && value->isBool() && value->toBool()) return true;
  }
  return false;
}

// Gives nullopt for an unknown function, an error or a non-boolean result, so it can be told apart
// from false; the function sees no path variables.
std::optional<bool> RulesFile::call(const QString& name, const QJsonValue& auth) const {
  if (!_functions.contains(name)) return std::nullopt;
  const Value value = Evaluator(_functions, auth, _functions.value(name), 0).run();
  if (!value || !value->isBool()) return std::nullopt;
  return value->toBool();
}

}  // namespace orvessa::test
