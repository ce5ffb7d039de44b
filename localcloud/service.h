#pragma once
// localcloud's service: the identity toolkit, secure token and document database interfaces
// over one storage and one signing key.

#include <qcorotask.h>

#include <QString>

#include "localcloud/crypto.h"
#include "localcloud/document_service.h"
#include "localcloud/http_server.h"
#include "localcloud/identity_service.h"
#include "localcloud/options.h"
#include "localcloud/storage.h"

namespace localcloud {

class Service {
 public:
  explicit Service(Options options);

  // Opens the storage and the signing key; false with the reason in *error.
  bool open(QString* error);

  QCoro::Task<HttpResponse> handle(HttpRequest request);

 private:
  QCoro::Task<HttpResponse> route(HttpRequest request);

  Options _options;
  Storage _storage;
  TokenSigner _signer;
  IdentityService _identity;
  DocumentService _documents;
};

}  // namespace localcloud
