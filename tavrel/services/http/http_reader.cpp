#include "tavrel/services/http/http_reader.h"

#include <algorithm>

namespace tavrel::http {

namespace {

// RFC 9110 token characters, for methods and field names.
bool isTokenChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

bool isToken(const QByteArray& text) { return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar); }

// Visible ASCII and the bytes above it (obs-text) may stand in a request target; no blanks,
// no controls.
bool isTargetChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u != 0x7f;
}

// Field values: visible characters, blanks inside, obs-text; never NUL, CR, LF or other
// controls.
bool isFieldValueChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u == '\t' || (u >= 0x20 && u != 0x7f);
}

QByteArray trimBlanks(const QByteArray& text) {
  qsizetype from = 0;
  qsizetype to = text.size();
  while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
  while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
  return text.mid(from, to - from);
}

bool allDigits(const QByteArray& text) {
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A Content-Length value: digits only, or a list of equal ones ("5, 5"), which a proxy may
// have merged. Gives -1 for anything else, -2 for a number too large to hold.
qint64 contentLength(const QByteArray& value) {
  qint64 result = -1;
  for (const QByteArray& raw : value.split(',')) {
    const QByteArray item = trimBlanks(raw);
    if (!allDigits(item)) return -1;
    if (item.size() > 18) return -2;
    const qint64 n = item.toLongLong();
    if (result >= 0 && n != result) return -1;
    result = n;
  }
  return result;
}

}  // namespace

QByteArray Request::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return {};
}

bool Request::hasHeader(const QByteArray& name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& field) { return field.first == name; });
}

bool Request::keepAlive() const {
  bool close = false;
  bool keep = false;
  for (const auto& [key, value] : headers) {
    if (key != "connection") continue;
    for (const QByteArray& option : value.split(',')) {
      const QByteArray o = trimBlanks(option).toLower();
      close = close || o == "close";
      keep = keep || o == "keep-alive";
    }
  }
  if (close) return false;
  return minorVersion >= 1 || keep;
}

bool Request::expectsContinue() const { return header("expect").toLower() == "100-continue"; }

RequestReader::RequestReader(Limits limits) : _limits(limits) {}

RequestReader::State RequestReader::refuse(int status, const char* reason) {
  _refusal = {status, QByteArray(reason)};
  _state = State::Refused;
  return _state;
}

// Bytes are scanned once however they arrive: _scanned keeps how far the input was looked at
// and _lineStart where the line being read began, so a client that sends its head a byte at a
// time costs no more than one that sends it whole.
RequestReader::State RequestReader::scanHead(QByteArray& input) {
  if (_scanned == 0) {
    // Empty lines before a request line are left over from an earlier message; RFC 9112 asks
    // a server to skip them.
    qsizetype skip = 0;
    while (skip < input.size() &&
           (input[skip] == '\n' || (input[skip] == '\r' && skip + 1 < input.size() && input[skip + 1] == '\n')))
      skip += input[skip] == '\r' ? 2 : 1;
    if (skip > 0) input.remove(0, skip);
    // A lone CR may be the start of one more empty line.
    if (input.size() == 1 && input[0] == '\r') return _state;
  }
  const QByteArrayView scanned(input.constData(), std::min(input.size(), _limits.maxHeadBytes + 1));
  for (qsizetype i = scanned.indexOf('\n', _scanned); i >= 0; i = scanned.indexOf('\n', i + 1)) {
    const qsizetype lineEnd = (i > _lineStart && scanned[i - 1] == '\r') ? i - 1 : i;
    if (_lineStart == 0 && lineEnd > _limits.maxRequestLineBytes) return refuse(414, "The request line is too long.");
    if (lineEnd == _lineStart) {
      const qsizetype length = i + 1;
      if (length > _limits.maxHeadBytes) return refuse(431, "The request head is too large.");
      const QByteArray head = input.left(lineEnd);
      input.remove(0, length);
      _lineStart = 0;
      _scanned = 0;
      if (parseHead(head) == State::Refused) return _state;
      _state = State::Body;
      return _state;
    }
    _lineStart = i + 1;
  }
  _scanned = scanned.size();
  // The request line's length as far as it has come, without a CR that may end it; the same
  // limit holds however the bytes are split.
  if (_lineStart == 0 && input.size() - (input.endsWith('\r') ? 1 : 0) > _limits.maxRequestLineBytes)
    return refuse(414, "The request line is too long.");
  if (input.size() > _limits.maxHeadBytes) return refuse(431, "The request head is too large.");
  return _state;
}

RequestReader::State RequestReader::feed(QByteArray& input) {
  if (_state == State::Head && scanHead(input) != State::Body) return _state;
  if (_state == State::Body) {
    const qint64 missing = _bodyLength - _request.body.size();
    if (missing > 0 && !input.isEmpty()) {
      const qsizetype take = qsizetype(std::min<qint64>(missing, input.size()));
      _request.body.append(input.constData(), take);
      input.remove(0, take);
    }
    if (_request.body.size() == _bodyLength) _state = State::Complete;
  }
  return _state;
}

RequestReader::State RequestReader::parseHead(const QByteArray& head) {
  _request = Request{};
  // The head's text ends with its last line's terminator.
  QByteArray text = head;
  if (text.endsWith('\n')) text.chop(1);
  QList<QByteArray> lines = text.split('\n');
  for (QByteArray& line : lines) {
    if (line.endsWith('\r')) line.chop(1);
    // A CR anywhere else would let two parsers see different lines.
    if (line.contains('\r')) return refuse(400, "A request line or field holds a bare CR.");
  }
  const QByteArray& requestLine = lines.first();
  const QList<QByteArray> parts = requestLine.split(' ');
  if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty() ||
      !std::all_of(parts[1].begin(), parts[1].end(), isTargetChar) || !parts[1].startsWith('/'))
    return refuse(400, "Malformed request line.");
  const QByteArray& version = parts[2];
  if (version.size() != 8 || !version.startsWith("HTTP/") || version[5] < '0' || version[5] > '9' ||
      version[6] != '.' || version[7] < '0' || version[7] > '9')
    return refuse(400, "Malformed request line.");
  if (version[5] != '1') return refuse(505, "Only HTTP/1.x is served.");
  _request.method = parts[0];
  _request.target = parts[1];
  _request.minorVersion = version[7] - '0';
  const qsizetype question = _request.target.indexOf('?');
  _request.path = question < 0 ? _request.target : _request.target.left(question);
  _request.query = question < 0 ? QByteArray() : _request.target.mid(question + 1);

  if (lines.size() - 1 > _limits.maxHeaderFields) return refuse(431, "Too many header fields.");
  int hosts = 0;
  bool lengthSeen = false;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    // A folded line continues the one before; RFC 9112 lets a server refuse it.
    if (line.startsWith(' ') || line.startsWith('\t')) return refuse(400, "Folded header lines are not served.");
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return refuse(400, "Malformed header line.");
    const QByteArray name = line.left(colon);
    // No blank between the name and the colon: RFC 9112 requires a 400.
    if (!isToken(name)) return refuse(400, "Malformed header field name.");
    const QByteArray value = trimBlanks(line.mid(colon + 1));
    if (!std::all_of(value.begin(), value.end(), isFieldValueChar))
      return refuse(400, "A header field value holds a control character.");
    const QByteArray lower = name.toLower();
    if (lower == "host" && ++hosts > 1) return refuse(400, "More than one Host field.");
    if (lower == "content-length") {
      const qint64 length = contentLength(value);
      if (length == -2) return refuse(413, "The request body is too large.");
      if (length < 0 || (lengthSeen && length != _bodyLength)) return refuse(400, "Malformed Content-Length.");
      _bodyLength = length;
      lengthSeen = true;
    }
    _request.headers.append({lower, value});
  }
  if (!lengthSeen) _bodyLength = 0;
  // Bodies are framed by Content-Length only; a chunked or otherwise coded body is not read.
  if (_request.hasHeader("transfer-encoding"))
    return refuse(501, "Transfer-Encoding is not served; send the body with a Content-Length.");
  if (_request.hasHeader("expect") && !_request.expectsContinue())
    return refuse(417, "Only the expectation 100-continue is served.");
  if (_bodyLength > _limits.maxBodyBytes) return refuse(413, "The request body is too large.");
  return _state;
}

Request RequestReader::takeRequest() {
  Request taken = std::move(_request);
  _request = Request{};
  return taken;
}

void RequestReader::next() {
  _request = Request{};
  _lineStart = 0;
  _scanned = 0;
  _bodyLength = 0;
  _state = State::Head;
}

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 100:
      return QByteArrayLiteral("Continue");
    case 200:
      return QByteArrayLiteral("OK");
    case 204:
      return QByteArrayLiteral("No Content");
    case 302:
      return QByteArrayLiteral("Found");
    case 304:
      return QByteArrayLiteral("Not Modified");
    case 400:
      return QByteArrayLiteral("Bad Request");
    case 401:
      return QByteArrayLiteral("Unauthorized");
    case 403:
      return QByteArrayLiteral("Forbidden");
    case 404:
      return QByteArrayLiteral("Not Found");
    case 405:
      return QByteArrayLiteral("Method Not Allowed");
    case 408:
      return QByteArrayLiteral("Request Timeout");
    case 409:
      return QByteArrayLiteral("Conflict");
    case 411:
      return QByteArrayLiteral("Length Required");
    case 413:
      return QByteArrayLiteral("Content Too Large");
    case 414:
      return QByteArrayLiteral("URI Too Long");
    case 417:
      return QByteArrayLiteral("Expectation Failed");
    case 429:
      return QByteArrayLiteral("Too Many Requests");
    case 431:
      return QByteArrayLiteral("Request Header Fields Too Large");
    case 500:
      return QByteArrayLiteral("Internal Server Error");
    case 501:
      return QByteArrayLiteral("Not Implemented");
    case 503:
      return QByteArrayLiteral("Service Unavailable");
    case 505:
      return QByteArrayLiteral("HTTP Version Not Supported");
    default:
      return QByteArrayLiteral("Status");
  }
}

}  // namespace tavrel::http
