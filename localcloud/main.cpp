/*
 * Reads and checks the command line, builds the service from it, opens the service's data, then
 * puts an HTTP server on a loopback address in front of it and runs the event loop. Each check
 * ends the process with a message and exit status 1 before any data is touched. The service is
 * opened before the server listens, so no request can reach it unopened.
 */
#include <sys/stat.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <cstdio>

#include "localcloud/http_server.h"
#include "localcloud/service.h"
#include "orvessa_settings.h"

namespace {

// The largest request body taken; the document database refuses more than this as well.
constexpr qint64 kMaxBodyBytes = 10 * 1024 * 1024;

// Returns the exit status, so callers in main can write "return fail(...)".
int fail(const QString& message) {
  std::fprintf(stderr, "localcloud: %s\n", qPrintable(message));
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("localcloud"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Local identity and document service."));
  parser.addHelpOption();
  const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Loopback address to listen on."),
                                QStringLiteral("address"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                QStringLiteral("port"));
  const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Folder that keeps the data."),
                                QStringLiteral("dir"));
  const QCommandLineOption project(QStringLiteral("project"), QStringLiteral("Cloud project id."), QStringLiteral("id"),
                                   QString::fromUtf8(orvessa::settings::kCloudProjectId));
  const QCommandLineOption admin(QStringLiteral("admin-email"), QStringLiteral("The administrator's e-mail."),
                                 QStringLiteral("email"), QString::fromUtf8(orvessa::settings::kAdminEmail));
  const QCommandLineOption unsignedGoogle(
      QStringLiteral("accept-unsigned-google-tokens"),
      QStringLiteral("Take Google ID tokens without a signature check, as the vendor's auth emulator does. Anyone "
                     "who reaches the port can then sign in as any Google account: for a local machine only."));
  const QCommandLineOption perAccount(
      QStringLiteral("failed-sign-ins-per-account"),
      QStringLiteral("Wrong passwords for one account taken at once before sign-ins to it are refused for a while."),
      QStringLiteral("n"), QStringLiteral("10"));
  const QCommandLineOption perClient(
      QStringLiteral("failed-sign-ins-per-client"),
      QStringLiteral("Failed password sign-ins from one client address taken at once before its sign-ins are refused "
                     "for a while."),
      QStringLiteral("n"), QStringLiteral("100"));
  parser.addOptions({host, port, data, project, admin, unsignedGoogle, perAccount, perClient});
  parser.process(app);

  bool portOk = false;
  // Neither an unset --port nor a non-number passes; the upper bound matters because the value is
  // later cast to quint16, where 70000 would wrap to 4464.
  const uint portNumber = parser.value(port).toUInt(&portOk);
  if (!parser.isSet(port) || !portOk || portNumber > 65535)
    return fail(QStringLiteral("--port N is required (0 to 65535)"));
  if (parser.value(data).isEmpty()) return fail(QStringLiteral("--data DIR is required"));
  if (parser.value(project).isEmpty()) return fail(QStringLiteral("--project must not be empty"));
  const QString adminEmail = parser.value(admin);
  // Accounts keep their addresses in lower case, so the administrator's must be written so too.
  if (adminEmail != adminEmail.trimmed().toLower())
    return fail(QStringLiteral("--admin-email must be in lower case without blanks"));
  // QHostAddress parses only numeric addresses, so a name such as "localhost" gives a null address
  // and is refused.
  const QHostAddress address(parser.value(host));
  // Google credentials may be taken unsigned and nothing here is encrypted, so the service must
  // not be reachable from other machines.
  if (address.isNull() || !address.isLoopback()) return fail(QStringLiteral("--host must be a loopback address"));

  // The data folder holds password hashes and the token signing key: owner only.
  ::umask(077);
  bool accountOk = false;
  bool clientOk = false;
  // toInt fails on text like "ten"; 0 and negative limits parse but are refused below.
  const int accountLimit = parser.value(perAccount).toInt(&accountOk);
  const int clientLimit = parser.value(perClient).toInt(&clientOk);
  if (!accountOk || !clientOk || accountLimit < 1 || clientLimit < 1)
    return fail(QStringLiteral("the failed sign-in limits must be whole numbers of at least 1"));
  const bool acceptUnsignedGoogle = parser.isSet(unsignedGoogle);
  // Options is filled in field order: data folder, project, administrator e-mail, unsigned Google
  // tokens, per-account limit, per-client limit.
  localcloud::Service service(
      {parser.value(data), parser.value(project), adminEmail, acceptUnsignedGoogle, accountLimit, clientLimit});
  QString error;
  // On failure open leaves its reason in error, which is printed before exiting.
  if (!service.open(&error)) return fail(error);
  // The handler holds service by reference; service lives in main's frame until exec returns, so
  // it outlasts the server.
  localcloud::HttpServer server(
      [&service](localcloud::HttpRequest request) { return service.handle(std::move(request)); },
      localcloud::HttpServer::defaultOptions(kMaxBodyBytes));
  // With port 0 the system picks a free port, so the message below reports serverPort() rather
  // than the number given.
  if (!server.listen(address, quint16(portNumber))) return fail(server.errorString());
  std::printf("localcloud listening on %s:%u%s\n", qPrintable(address.toString()), unsigned(server.serverPort()),
              acceptUnsignedGoogle ? "; Google ID tokens are taken unsigned, as the auth emulator takes them: "
                                     "anyone who reaches this port can sign in as any Google account"
                                   : "; Google sign-in is off (--accept-unsigned-google-tokens turns it on)");
  // Flushed so a reader of stdout through a pipe sees the listening line now, not when the buffer
  // fills.
  std::fflush(stdout);
  return app.exec();
}
