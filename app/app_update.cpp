#include "app/app_update.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QVariant>
#include <utility>

#include "app/text_util.h"
#include "orvessa_settings.h"
#include "tavrel/services/net/http_client.h"
#include "tavrel/services/platform/link_opener.h"

namespace orvessa {

namespace {

constexpr std::chrono::milliseconds kManifestLimit{8000};
// A manifest holds one short version text; a host that sends more is not listened to.
constexpr qint64 kManifestMaxBytes = 64 * 1024;

struct UpdateState {
  QString latestVersion;
  QString baseUrl = QString::fromUtf8(settings::kUpdateBaseUrl);
  std::chrono::milliseconds manifestLimit = kManifestLimit;
  AppUpdate::LinkOpenerFn openLink = &tavrel::LinkOpener::open;
};

UpdateState& state() {
  static UpdateState instance;
  return instance;
}

QString nowMillis() { return QString::number(QDateTime::currentMSecsSinceEpoch()); }

// A dotted part as a whole decimal number of any size: its sign and its digits without leading
// zeros. A part that is not one (empty, letters, a suffix such as "25+26", a blank) is 0.
struct VersionNumber {
  bool negative = false;
  QString digits;  // empty for 0

  // -1, 0 or 1.
  int compare(const VersionNumber& other) const {
    if (negative != other.negative) return negative ? -1 : 1;
    int magnitude = digits.size() != other.digits.size() ? (digits.size() < other.digits.size() ? -1 : 1)
                                                         : digits.compare(other.digits);
    magnitude = magnitude < 0 ? -1 : magnitude > 0 ? 1 : 0;
    return negative ? -magnitude : magnitude;
  }
};

VersionNumber versionPart(const QString& part) {
  const qsizetype digitsFrom = (part.startsWith(u'+') || part.startsWith(u'-')) ? 1 : 0;
  if (part.size() == digitsFrom) {
    return {};
  }
  for (qsizetype i = digitsFrom; i < part.size(); ++i) {
    if (part[i] < u'0' || part[i] > u'9') {
      return {};
    }
  }
  qsizetype first = digitsFrom;
  while (first < part.size() && part[first] == u'0') {
    ++first;
  }
  VersionNumber number;
  number.digits = part.mid(first);
  number.negative = part.startsWith(u'-') && !number.digits.isEmpty();
  return number;
}

QList<VersionNumber> versionNumbers(const QString& version) {
  QList<VersionNumber> numbers;
  const QStringList parts = version.split(u'.');
  for (const QString& part : parts) {
    numbers.append(versionPart(part));
  }
  while (numbers.size() < 3) {
    numbers.append(VersionNumber{});
  }
  return numbers;
}

// The text form of the manifest's "version": a text as it is, a number as its digits (2 gives
// "2"), other values as compact JSON; missing and null give the empty text.
QString versionText(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
      return {};
    case QJsonValue::String:
      return value.toString();
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Bool:
    case QJsonValue::Double:
      break;
  }
  return value.toVariant().toString();
}

}  // namespace

tavrel::ObservableValue<bool>& AppUpdate::available() {
  static tavrel::ObservableValue<bool> instance(false);
  return instance;
}

const QString& AppUpdate::_latestVersion() { return state().latestVersion; }

bool AppUpdate::_isNewer(const QString& remote) {
  const QList<VersionNumber> theirs = versionNumbers(remote);
  const QList<VersionNumber> ours = versionNumbers(QString::fromLatin1(_currentVersion));
  for (int i = 0; i < 3; ++i) {
    if (const int order = theirs[i].compare(ours[i]); order != 0) {
      return order > 0;
    }
  }
  return false;
}

QCoro::Task<> AppUpdate::check() {
  try {
    const QUrl manifest(state().baseUrl + QStringLiteral("version.json?t=") + nowMillis());
    const tavrel::HttpResponse response =
        co_await tavrel::HttpClient::get(manifest, state().manifestLimit, kManifestMaxBytes);
    if (response.status != 200) {
      co_return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
      co_return;
    }
    const QString version = trimText(versionText(document.object().value(QStringLiteral("version"))));
    if (version.isEmpty()) {
      co_return;
    }
    state().latestVersion = version;
    available().setValue(_isNewer(version));
  } catch (...) {
    // No network, no answer in time: the last known state stays.
  }
}

QCoro::Task<> AppUpdate::apply() {
  const QString version = state().latestVersion.isEmpty() ? nowMillis() : state().latestVersion;
  // The version comes from the web host; characters that would end the query value or start a
  // fragment ("&", "#", "%", blanks...) are percent-encoded, everything a version text normally
  // holds goes through unchanged.
  const QByteArray value = QUrl::toPercentEncoding(version, "!$'()*+,;=:@/?");
  const QUrl link(state().baseUrl + QStringLiteral("Orvessa.exe?v=") + QString::fromLatin1(value));
  try {
    const LinkOpenerFn open = state().openLink;
    co_await open(link);
  } catch (...) {
    // Nothing could open the link; the app stays as it was.
  }
}

void AppUpdate::setBaseUrl(QString baseUrl) { state().baseUrl = std::move(baseUrl); }

void AppUpdate::setManifestLimit(std::chrono::milliseconds limit) { state().manifestLimit = limit; }

void AppUpdate::useProductManifestLimit() { state().manifestLimit = kManifestLimit; }

void AppUpdate::setLinkOpener(LinkOpenerFn open) { state().openLink = std::move(open); }

}  // namespace orvessa
