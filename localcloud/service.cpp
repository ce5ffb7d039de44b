/*
 * Routes each request by its path segments to the identity service or the document service, which
 * share one Storage and one TokenSigner. handle wraps route, so a thrown RestError becomes its own
 * response and any other std::exception becomes a 500 INTERNAL answer. open readies the storage
 * first and the signing key second, stopping at the first failure.
 */
#include "localcloud/service.h"

#include <exception>

#include "localcloud/attempt_limiter.h"
#include "localcloud/rest_error.h"

namespace localcloud {

namespace {

const QString kIdentityPrefix = QStringLiteral("identitytoolkit.googleapis.com");
const QString kTokenPrefix = QStringLiteral("securetoken.googleapis.com");

}  // namespace

// The services receive _storage and _signer before open runs; the class declares _options,
// _storage and _signer before _identity and _documents, so these are constructed first.
Service::Service(Options options)
    : _options(std::move(options)), _identity(_options, _storage, _signer), _documents(_options, _storage, _signer) {}

bool Service::open(QString* error) {
  return _storage.open(_options.dataDir, error) && _signer.open(_options.dataDir, error);
}

QCoro::Task<HttpResponse> Service::handle(HttpRequest request) {
  try {
    co_return co_await route(std::move(request));
  } catch (const RestError& error) {
    co_return error.response();
  } catch (const std::exception&) {
    co_return RestError{500, QStringLiteral("Internal error."), QStringLiteral("INTERNAL"), false}.response();
  }
}

QCoro::Task<HttpResponse> Service::route(HttpRequest request) {
  const QStringList& s = request.segments;
  // Identity and token calls have exactly three segments: host prefix, v1 and the method name.
  if (s.size() == 3 && (s[0] == kIdentityPrefix || s[0] == kTokenPrefix) && s[1] == QLatin1String("v1")) {
    if (request.method != "POST") identityFail(QStringLiteral("Method not allowed."), 404, QStringLiteral("NOT_FOUND"));
    if (request.query.queryItemValue(QStringLiteral("key")).isEmpty())
      identityFail(QStringLiteral("The request is missing a valid API key."), 403, QStringLiteral("PERMISSION_DENIED"));
    // A secure token path whose method is not token falls through to the 404 below.
    if (s[0] == kTokenPrefix && s[2] == QLatin1String("token")) co_return jsonResponse(_identity.refresh(request));
    if (s[0] == kIdentityPrefix) co_return co_await _identity.handle(s[2], request.body, clientKey(request.peer));
  }
  // For example v1/projects/p/databases/(default)/documents has six segments; the project id in
  // s[2] is not compared here.
  if (s.size() >= 6 && s[0] == QLatin1String("v1") && s[1] == QLatin1String("projects") &&
      s[3] == QLatin1String("databases"))
    co_return co_await _documents.handle(std::move(request));
  documentFail(404, QStringLiteral("NOT_FOUND"), QStringLiteral("This address is not served."));
}

}  // namespace localcloud
