#include "app/google_auth_desktop.h"

#include <qcorosignal.h>

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <exception>
#include <memory>
#include <stdexcept>
#include <variant>

#include "app/google_auth_chrome.h"
#include "orvessa_settings.h"
#include "tavrel/channel/platform_exception.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/services/desktop/loopback_listener.h"
#include "tavrel/services/time/time_limit.h"

namespace orvessa {

namespace {

// What the page posted to "/token": text keys to texts, or to nothing for a JSON null.
using TokenMap = QMap<QString, std::optional<QString>>;

tavrel::PlatformException canceledFailure() {
  return tavrel::PlatformException(QStringLiteral("canceled"), QStringLiteral("canceled"));
}

// The one-shot result of a run, shared by the run and the request handler.
class ResultSlot : public QObject {
  Q_OBJECT

 public:
  bool isOpen() const { return std::holds_alternative<std::monostate>(_result); }

  void complete(TokenMap tokens) { settle(std::move(tokens)); }
  void fail(std::exception_ptr failure) { settle(std::move(failure)); }

  // The tokens, or the failure the slot was completed with thrown. Only once it is closed.
  TokenMap take() {
    if (auto* failure = std::get_if<std::exception_ptr>(&_result)) std::rethrow_exception(*failure);
    return std::get<TokenMap>(_result);
  }

 Q_SIGNALS:
  void completed();

 private:
  void settle(std::variant<std::monostate, TokenMap, std::exception_ptr> result) {
    _result = std::move(result);
    // The waiting run resumes from the event loop, never inside the request that completed the
    // slot: the run closes the listener, and with it that request's connection.
    QTimer::singleShot(0, this, [this] { Q_EMIT completed(); });
  }

  std::variant<std::monostate, TokenMap, std::exception_ptr> _result;
};

QString drawState() {
  QByteArray bytes(32, Qt::Uninitialized);
  QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
  return QString::fromLatin1(bytes.toHex());
}

QString decodeUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) throw std::runtime_error("the body is not UTF-8");
  return text;
}

// A JSON object whose values are all texts or null; anything else throws.
TokenMap parseTokens(const QString& text) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    throw std::runtime_error("the body is not a JSON object");
  TokenMap tokens;
  const QJsonObject object = document.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it->isString())
      tokens.insert(it.key(), it->toString());
    else if (it->isNull())
      tokens.insert(it.key(), std::nullopt);
    else
      throw std::runtime_error("a value of the body is not a text");
  }
  return tokens;
}

// Whether the request was addressed to this listener by its loopback name or address. A web page
// that has a name of its own resolve to 127.0.0.1 sends its own name, and must not read the page
// with the state in it.
bool addressedToListener(const tavrel::LoopbackRequest& request, quint16 port) {
  const QByteArray host = request.host.toLower();
  const QByteArray suffix = ':' + QByteArray::number(port);
  return host == "localhost" + suffix || host == "127.0.0.1" + suffix;
}

void handleRequest(const tavrel::LoopbackRequest& request, tavrel::LoopbackReply& reply, quint16 port,
                   const QString& state, const QByteArray& page, ResultSlot& slot) {
  if (!addressedToListener(request, port)) {
    reply.setStatus(404);
    reply.close();
    return;
  }
  if (request.method == "GET" && request.path == "/") {
    reply.setContentType(QByteArrayLiteral("text/html; charset=utf-8"));
    reply.write(page);
    reply.close();
    return;
  }
  const bool stateMatches = request.query.hasQueryItem(QStringLiteral("state")) &&
                            request.query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == state;
  if (request.method == "POST" && request.path == "/token" && stateMatches) {
    const QString body = decodeUtf8(request.body);
    reply.close();
    if (slot.isOpen()) slot.complete(parseTokens(body));
    return;
  }
  if (request.path == "/cancel" && stateMatches) {
    reply.close();
    if (slot.isOpen()) slot.fail(std::make_exception_ptr(canceledFailure()));
    return;
  }
  reply.setStatus(404);
  reply.close();
}

QCoro::Task<> openChrome(QUrl url, const GoogleDesktopSeams& seams) {
  for (const QString& candidate : seams.chrome.paths(seams.system)) {
    if (!seams.system.fileExists(candidate)) continue;
    seams.system.startDetached(candidate,
                               QStringList{QStringLiteral("--new-window"), url.toString(QUrl::FullyEncoded)});
    co_return;
  }
  if (co_await seams.system.openLink(url)) co_return;
  throw tavrel::PlatformException(QStringLiteral("unknown"), QStringLiteral("no-browser"));
}

// Waits until the slot is closed, at most `limit`; a result that came earlier counts at once.
QCoro::Task<TokenMap> waitForResult(ResultSlot& slot, std::chrono::milliseconds limit) {
  if (slot.isOpen()) {
    // When the time is up first, the run is cancelled as if the page had said so; a result
    // that comes later finds the slot closed.
    tavrel::TimeLimit timeLimit(limit);
    QObject::connect(&timeLimit, &tavrel::TimeLimit::expired, &slot, [&slot] {
      if (slot.isOpen()) slot.fail(std::make_exception_ptr(canceledFailure()));
    });
    co_await qCoro(&slot, &ResultSlot::completed);
  }
  co_return slot.take();
}

// A token the page did not send goes to the client as an empty text, like one it sent empty.
QCoro::Task<> cloudCredentialSignIn(std::optional<QString> idToken, std::optional<QString> accessToken) {
  co_await tavrel::CloudAuth::instance().signInWithGoogleCredential(idToken.value_or(QString()),
                                                                    accessToken.value_or(QString()));
}

// The page with its placeholders ("{{state}}", ...), compiled into the library.
const QString& pageTemplate() {
  static const QString text = [] {
    QFile file(QStringLiteral(":/orvessa/google_auth_desktop_page.html"));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("the Google sign-in page is not in the resources");
    return QString::fromUtf8(file.readAll());
  }();
  return text;
}

// A text that reads as one JSON string literal and stays inside an HTML <script> element: besides
// JSON's own escapes, every character that could end the element or the script ("<", ">", "&",
// U+2028, U+2029) and everything outside ASCII is written as \uXXXX.
QString scriptString(const QString& value) {
  QString out;
  out.reserve(value.size() + 2);
  out += QLatin1Char('"');
  for (const QChar c : value) {
    const char16_t u = c.unicode();
    if (u == u'"' || u == u'\\') {
      out += QLatin1Char('\\');
      out += c;
    } else if (u < 0x20 || u >= 0x7f || u == u'<' || u == u'>' || u == u'&' || u == u'\'') {
      out += QStringLiteral("\\u%1").arg(static_cast<uint>(u), 4, 16, QLatin1Char('0'));
    } else {
      out += c;
    }
  }
  out += QLatin1Char('"');
  return out;
}

}  // namespace

ChromeCandidates ChromeCandidates::forThisPlatform() {
  const auto text = [](std::u16string_view view) {
    return QString(reinterpret_cast<const QChar*>(view.data()), static_cast<qsizetype>(view.size()));
  };
  const ChromeInstallLocations locations = chromeInstallLocations();
  ChromeCandidates candidates{{}, text(locations.userVariable), text(locations.userSuffix)};
  for (const std::u16string_view path : locations.fixedPaths) candidates.fixedPaths.append(text(path));
  return candidates;
}

QStringList ChromeCandidates::paths(const tavrel::DesktopSystem& system) const {
  QStringList result = fixedPaths;
  if (!userVariable.isEmpty()) {
    if (const std::optional<QString> root = system.environmentValue(userVariable)) result.append(*root + userSuffix);
  }
  return result;
}

PageOptions PageOptions::fromSettings() {
  return PageOptions{QString::fromUtf8(settings::kCloudApiKey),        QString::fromUtf8(settings::kCloudAuthDomain),
                     QString::fromUtf8(settings::kCloudProjectId),     QString::fromUtf8(settings::kCloudAppId),
                     QString::fromUtf8(settings::kCloudStorageBucket), QString::fromUtf8(settings::kScriptCdnBaseUrl)};
}

GoogleDesktopSeams& GoogleDesktopSeams::current() {
  static GoogleDesktopSeams seams;
  return seams;
}

QCoro::Task<> signInWithGoogleDesktop() {
  const GoogleDesktopSeams seams = GoogleDesktopSeams::current();

  auto listener = std::make_unique<tavrel::LoopbackListener>();
  listener->listen();

  const QString state = drawState();
  ResultSlot slot;
  const QByteArray page = _page(state, seams.page).toUtf8();
  const quint16 port = listener->port();
  listener->setHandler(
      [port, &state, &page, &slot](const tavrel::LoopbackRequest& request, tavrel::LoopbackReply& reply) {
        handleRequest(request, reply, port, state, page, slot);
      });

  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(QStringLiteral("localhost"));
  url.setPort(port);
  url.setPath(QStringLiteral("/"));

  std::exception_ptr failure;
  try {
    co_await openChrome(url, seams);
    const TokenMap tokens = co_await waitForResult(slot, seams.timeLimit);
    const std::optional<QString> idToken = tokens.value(QStringLiteral("idToken"));
    const std::optional<QString> accessToken = tokens.value(QStringLiteral("accessToken"));
    if ((!idToken || idToken->isEmpty()) && (!accessToken || accessToken->isEmpty()))
      throw tavrel::PlatformException(QStringLiteral("unknown"), QStringLiteral("missing-token"));
    if (seams.signInWithCredential)
      co_await seams.signInWithCredential(idToken, accessToken);
    else
      co_await cloudCredentialSignIn(idToken, accessToken);
  } catch (...) {
    failure = std::current_exception();
  }
  listener->close();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> _openChrome(QUrl url) {
  const GoogleDesktopSeams seams = GoogleDesktopSeams::current();
  co_await openChrome(std::move(url), seams);
}

QString _page(const QString& state, const PageOptions& options) {
  // Every placeholder is filled in one pass, so a value that reads like a placeholder stays as it is.
  const QHash<QString, QString> values{{QStringLiteral("scriptCdnBaseUrl"), options.scriptCdnBaseUrl.toHtmlEscaped()},
                                       {QStringLiteral("apiKey"), scriptString(options.apiKey)},
                                       {QStringLiteral("authDomain"), scriptString(options.authDomain)},
                                       {QStringLiteral("projectId"), scriptString(options.projectId)},
                                       {QStringLiteral("appId"), scriptString(options.appId)},
                                       {QStringLiteral("storageBucket"), scriptString(options.storageBucket)},
                                       {QStringLiteral("state"), scriptString(state)}};
  static const QRegularExpression placeholder(QStringLiteral("\\{\\{([A-Za-z]+)\\}\\}"));
  const QString& page = pageTemplate();
  QString html;
  html.reserve(page.size() + 512);
  qsizetype at = 0;
  for (const QRegularExpressionMatch& match : placeholder.globalMatch(page)) {
    html += QStringView(page).mid(at, match.capturedStart() - at);
    html += values.value(match.captured(1));
    at = match.capturedEnd();
  }
  html += QStringView(page).mid(at);
  return html;
}

}  // namespace orvessa

#include "google_auth_desktop.moc"
