// Started in place of Chrome by the end-to-end test, with "--new-window" and the page address:
// loads the sign-in page, reads its state and posts the tokens of a fixed Google account the way
// the page does after its popup, with an unsigned ID token as local identity services accept it.
// Exits 0 once the token was answered with 200.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>
#include <cstdio>

#include "support/stand_in_account.h"

namespace {

// One request on its own connection; the status and the body of the answer, or status 0.
std::pair<int, QByteArray> exchange(const QUrl& page, const QByteArray& method, const QByteArray& target,
                                    const QByteArray& body) {
  QTcpSocket socket;
  socket.connectToHost(page.host(), static_cast<quint16>(page.port()));
  if (!socket.waitForConnected(20000)) return {0, {}};
  socket.write(
      method + ' ' + target + " HTTP/1.1\r\nHost: " + page.host().toUtf8() + ':' + QByteArray::number(page.port()) +
      "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
  while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(20000)) {
  }
  const QByteArray all = socket.readAll();
  const qsizetype end = all.indexOf("\r\n\r\n");
  if (end < 0) return {0, {}};
  return {all.split(' ').value(1).toInt(), all.mid(end + 4)};
}

QByteArray base64Url(const QByteArray& bytes) {
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments().mid(1);
  if (arguments.size() != 2 || arguments[0] != QStringLiteral("--new-window")) {
    std::fprintf(stderr, "stand-in browser: expected --new-window and one address\n");
    return 2;
  }
  const QUrl page(arguments[1]);
  const auto [pageStatus, html] = exchange(page, "GET", "/", {});
  const QString state =
      QRegularExpression(QStringLiteral("var state = \"([0-9a-f]{64})\";")).match(QString::fromUtf8(html)).captured(1);
  if (pageStatus != 200 || state.isEmpty()) {
    std::fprintf(stderr, "stand-in browser: no sign-in page (status %d)\n", pageStatus);
    return 3;
  }

  const QJsonObject claims{{QStringLiteral("iss"), QStringLiteral("https://accounts.google.com")},
                           {QStringLiteral("sub"), QString::fromUtf8(standin::kSub)},
                           {QStringLiteral("email"), QString::fromUtf8(standin::kEmail)},
                           {QStringLiteral("email_verified"), true},
                           {QStringLiteral("name"), QString::fromUtf8(standin::kName)},
                           {QStringLiteral("picture"), QString::fromUtf8(standin::kPicture)}};
  const QByteArray idToken = base64Url(R"({"alg":"none","typ":"JWT"})") + '.' +
                             base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + '.';
  const QJsonObject tokens{{QStringLiteral("idToken"), QString::fromLatin1(idToken)},
                           {QStringLiteral("accessToken"), QString::fromUtf8(standin::kAccessToken)}};
  const int tokenStatus =
      exchange(page, "POST", "/token?state=" + state.toLatin1(), QJsonDocument(tokens).toJson(QJsonDocument::Compact))
          .first;
  if (tokenStatus != 200) {
    std::fprintf(stderr, "stand-in browser: token answered %d\n", tokenStatus);
    return 4;
  }
  return 0;
}
