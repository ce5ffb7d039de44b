// Rates and latencies of localcloud under 8 clients at once, each on its own connections:
// sign-up, password sign-in, commit (one merge with a server time), commit of merges deep into
// nested maps, and document read, beside the vendor's auth emulator for the identity calls when
// firebase-tools is installed. Prints one table; every phase is bounded in requests and time.
// Then the cost of one merge into nested maps of several depths and widths, which must not grow
// with the width of the maps it passes through.
//   orvessa_bench_localcloud [--clients N] [--scale F]

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "localcloud/crypto.h"
#include "localcloud/values.h"
#include "support/auth_emulator.h"
#include "support/localcloud_fixture.h"

namespace {

// Each phase stops sending new requests once 120 s (120,000 ms) have passed; replies already out
// still finish and are counted.
constexpr int kPhaseTimeLimitMs = 120000;

// One row of the table: which server and phase, replies received, those not answered with status
// 200, the phase's wall time and each reply's latency.
struct Result {
  QString peer;
  QString phase;
  int requests = 0;
  int failures = 0;
  double seconds = 0;
  std::vector<double> latenciesMs;

  // Sorts the latencies in place and picks index floor(p × size), clamped to the last; with 100
  // latencies p = 0.5 picks the 51st smallest and p = 0.99 the largest. No latencies gives 0.
  double percentile(double p) {
    if (latenciesMs.empty()) return 0;
    std::sort(latenciesMs.begin(), latenciesMs.end());
    return latenciesMs[std::min(latenciesMs.size() - 1, size_t(p * double(latenciesMs.size())))];
  }
};

// The request client `client` makes as its `n`th: method, path, body, bearer token.
struct Call {
  QByteArray method;
  QString path;
  QByteArray body;
  QString idToken;
};
using MakeCall = std::function<Call(int client, int n)>;

// Runs `perClient` calls on each of `clients` clients at once, each client one call at a time.
Result runPhase(const QString& host, const QString& peer, const QString& phase, int clients, int perClient,
                const MakeCall& make) {
  Result result{peer, phase};
  std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
  // Clients still sending; the last one to stop quits the loop.
  int running = clients;
  QElapsedTimer total;
  total.start();
  QEventLoop loop;
  // Each finished reply calls send for the same client's next call, so a client never has two
  // requests out; it stops at perClient calls or past the time limit.
  std::function<void(int, int)> send = [&](int client, int n) {
    if (n >= perClient || total.elapsed() > kPhaseTimeLimitMs) {
      if (--running == 0) loop.quit();
      return;
    }
    const Call call = make(client, n);
    QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(host, call.path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!call.idToken.isEmpty()) request.setRawHeader("Authorization", "Bearer " + call.idToken.toLatin1());
    // Held by a shared pointer because the reply's handler runs after this call has returned.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QNetworkReply* reply = managers[size_t(client)]->sendCustomRequest(request, call.method, call.body);
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, started, client, n] {
      reply->deleteLater();
      // Latency runs from just before sending to the finished signal, in milliseconds.
      result.latenciesMs.push_back(double(started->nsecsElapsed()) / 1e6);
      ++result.requests;
      // A reply without an HTTP status, as after a network error, reads as 0 and counts as a
      // failure too.
      if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) ++result.failures;
      send(client, n + 1);
    });
  };
  // Every manager must exist before the first send, which indexes managers by client.
  for (int c = 0; c < clients; ++c) managers.push_back(std::make_unique<QNetworkAccessManager>());
  for (int c = 0; c < clients; ++c) send(c, 0);
  loop.exec();
  // The wall time ends when the last client stops, so requests / seconds is the phase's overall
  // rate.
  result.seconds = double(total.nsecsElapsed()) / 1e9;
  return result;
}

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The identity service is addressed by its host name in the path after the server's host and port.
QString identityPath(const QString& call) {
  return QStringLiteral("/identitytoolkit.googleapis.com/v1/%1?key=bench-key").arg(call);
}

// Distinct for each peer, client and n, so no two sign-ups in a run share an email.
QString email(const QString& peer, int client, int n) {
  return QStringLiteral("bench.%1.%2.%3@example.com").arg(peer).arg(client).arg(n);
}

// Identity phases on either peer; the accounts of client c's first sign-up are used later.
QList<Result> identityPhases(const QString& host, const QString& peer, int clients, int signUps, int signIns,
                             QStringList* idTokens) {
  // The sign-in phase logs into accounts made by the sign-up phase: client c's sign-in n uses its
  // sign-up n % signUps, so with 16 sign-ups and 40 sign-ins, sign-in 20 uses account 4.
  QList<Result> results;
  idTokens->clear();
  for (int c = 0; c < clients; ++c) idTokens->append(QString());
  auto signUpReplies = std::make_shared<QStringList>();
  results.append(runPhase(host, peer, QStringLiteral("sign-up"), clients, signUps, [&](int c, int n) {
    return Call{"POST",
                identityPath(QStringLiteral("accounts:signUp")),
                json({{QStringLiteral("email"), email(peer, c, n)},
                      {QStringLiteral("password"), QStringLiteral("bench-pass")},
                      {QStringLiteral("returnSecureToken"), true}}),
                {}};
  }));
  results.append(runPhase(host, peer, QStringLiteral("sign-in"), clients, signIns, [&](int c, int n) {
    return Call{"POST",
                identityPath(QStringLiteral("accounts:signInWithPassword")),
                json({{QStringLiteral("email"), email(peer, c, n % signUps)},
                      {QStringLiteral("password"), QStringLiteral("bench-pass")},
                      {QStringLiteral("returnSecureToken"), true}}),
                {}};
  }));
  return results;
}

// One sign-in per client, for the document phases: its uid and ID token.
std::pair<QString, QString> signInFor(const QString& host, int client) {
  // Creates the account writer<client> through accounts:signUp and returns the answer's localId
  // and idToken, empty when the answer lacks them; it waits in a local event loop.
  QNetworkAccessManager network;
  QNetworkRequest request(
      QUrl(QStringLiteral("http://%1%2").arg(host, identityPath(QStringLiteral("accounts:signUp")))));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  std::unique_ptr<QNetworkReply> reply(
      network.post(request, json({{QStringLiteral("email"), QStringLiteral("writer%1@example.com").arg(client)},
                                  {QStringLiteral("password"), QStringLiteral("bench-pass")},
                                  {QStringLiteral("returnSecureToken"), true}})));
  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
  return {answer.value(QStringLiteral("localId")).toString(), answer.value(QStringLiteral("idToken")).toString()};
}

QJsonObject text(const QString& value) { return {{QStringLiteral("stringValue"), value}}; }

QJsonObject map(const QJsonObject& fields) {
  return {{QStringLiteral("mapValue"), QJsonObject{{QStringLiteral("fields"), fields}}}};
}

// A map `depth` levels deep, each level with `width` texts beside the map "next" one level
// down.
QJsonObject nestedFields(int depth, int width) {
  // Built from the deepest level outward: each pass makes f0 to f(width - 1) and, on every pass
  // but the first, a "next" holding the level made before. Depth 3 and width 2 give {f0, f1, next:
  // {f0, f1, next: {f0, f1}}}. A depth below 1 gives an empty object, and width 0 leaves every
  // level empty, so no "next" is added.
  QJsonObject level;
  for (int d = depth - 1; d >= 0; --d) {
    QJsonObject fields;
    for (int w = 0; w < width; ++w) fields.insert(QStringLiteral("f%1").arg(w), text(QString::number(w)));
    if (!level.isEmpty()) fields.insert(QStringLiteral("next"), map(level));
    level = fields;
  }
  return level;
}

// The field path of leaf `leaf` at the deepest level: "next.next...fN".
QStringList deepPath(int depth, int leaf) {
  // depth - 1 steps through "next", then the leaf: depth 3 and leaf 5 give next, next, f5.
  QStringList path;
  for (int d = 1; d < depth; ++d) path.append(QStringLiteral("next"));
  path.append(QStringLiteral("f%1").arg(leaf));
  return path;
}

// How many levels of maps the fields hold.
int depthOf(const QJsonObject& fields) {
  // Counts a field as nested only when its value is a map with non-empty fields; a level of plain
  // values, or an empty object, counts 1. nestedFields(3, 2) gives 3.
  int deepest = 0;
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    const QJsonObject inner =
        it.value().toObject().value(QStringLiteral("mapValue")).toObject().value(QStringLiteral("fields")).toObject();
    if (!inner.isEmpty()) deepest = std::max(deepest, depthOf(inner));
  }
  return deepest + 1;
}

// The time of one merge (set, then remove) at the deepest level of nested maps, as a commit
// applies its masks, for several shapes of about the same number of fields.
void benchNestedMerges() {
  std::printf("\nmerges into nested maps (set and remove one field at the deepest level)\n");
  std::printf("%6s %6s %8s %12s %14s\n", "depth", "width", "merges", "us each", "us per level");
  struct Shape {
    int depth;
    int width;
  };
  // 1 × 20000, 10 × 2000 and 20 × 1000 each hold 20,000 texts, and 1 × 2000 and 10 × 200 hold
  // 2,000, so equal sizes differ only in their split into levels.
  for (const Shape shape : {Shape{1, 2000}, Shape{1, 20000}, Shape{10, 200}, Shape{10, 2000}, Shape{20, 1000}}) {
    QJsonObject fields = nestedFields(shape.depth, shape.width);
    constexpr int kMerges = 2000;
    QList<QStringList> paths;
    // Leaf indices start at width, past the existing f0 to f(width - 1), so each set adds a new
    // field; the paths are built before the timer starts.
    for (int i = 0; i < kMerges; ++i) paths.append(deepPath(shape.depth, shape.width + i));
    QElapsedTimer timer;
    timer.start();
    for (const QStringList& path : std::as_const(paths)) {
      localcloud::setValueAt(fields, path, text(QStringLiteral("merged")));
      localcloud::removeValueAt(fields, path);
    }
    const double each = double(timer.nsecsElapsed()) / 1e3 / kMerges;
    if (depthOf(fields) != shape.depth) std::printf("(the maps did not keep their depth)\n");
    std::printf("%6d %6d %8d %12.2f %14.2f\n", shape.depth, shape.width, kMerges, each, each / shape.depth);
  }
}

// Five timed derivations with a fixed 16-byte salt; after sorting, index 2 is the median of five,
// so one slow run does not move it.
double medianHashMs() {
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer timer;
    timer.start();
    localcloud::passwordKey(QStringLiteral("bench-pass"), QByteArray(16, 's'), localcloud::kPasswordIterations);
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[2];
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption clientsOption(QStringLiteral("clients"), QStringLiteral("Clients at once."),
                                         QStringLiteral("n"), QStringLiteral("8"));
  const QCommandLineOption scaleOption(QStringLiteral("scale"), QStringLiteral("Requests per phase, times this."),
                                       QStringLiteral("f"), QStringLiteral("1"));
  parser.addOptions({clientsOption, scaleOption});
  parser.addHelpOption();
  parser.process(app);
  // At least one client and a scale of at least 0.01, and scaled keeps each phase at one call per
  // client or more: scale 0.01 turns 250 commits into int(2.5) = 2.
  const int clients = std::max(1, parser.value(clientsOption).toInt());
  const double scale = std::max(0.01, parser.value(scaleOption).toDouble());
  const auto scaled = [scale](int n) { return std::max(1, int(n * scale)); };
  const int signUps = scaled(16);
  const int signIns = scaled(40);
  const int commits = scaled(250);
  const int nestedCommits = scaled(100);
  const int reads = scaled(500);
  constexpr int kNestedDepth = 8;
  constexpr int kNestedWidth = 300;
  constexpr int kMergesPerCommit = 40;

  QList<Result> results;
  orvessa::test::LocalcloudFixture::Options options;
  // The benchmark signs in far more often than any person; no attempt here is a wrong one.
  orvessa::test::LocalcloudFixture cloud(options);
  if (!cloud.start()) {
    std::fprintf(stderr, "localcloud: %s\n", qPrintable(cloud.errorString()));
    return 1;
  }
  QStringList tokens;
  results += identityPhases(cloud.host(), QStringLiteral("localcloud"), clients, signUps, signIns, &tokens);

  // Each client's uid and ID token; in every document phase client c writes and reads only
  // users/{its uid}.
  std::vector<std::pair<QString, QString>> writers;
  for (int c = 0; c < clients; ++c) writers.push_back(signInFor(cloud.host(), c));
  const QString prefix = QStringLiteral("projects/%1/databases/(default)/documents/").arg(cloud.projectId());
  results.append(runPhase(
      cloud.host(), QStringLiteral("localcloud"), QStringLiteral("commit"), clients, commits, [&](int c, int n) {
        // Fields cycle through f0 to f49, so each document gets at most these 50 plus updatedAt
        // from the commit phase.
        const QString field = QStringLiteral("f%1").arg(n % 50);
        // The mask names only the one field, leaving the others as they are, and the transform has
        // the server set updatedAt to the request time.
        const QJsonObject write{
            {QStringLiteral("update"),
             QJsonObject{{QStringLiteral("name"), prefix + QStringLiteral("users/") + writers[size_t(c)].first},
                         {QStringLiteral("fields"),
                          QJsonObject{{field, QJsonObject{{QStringLiteral("integerValue"), QString::number(n)}}}}}}},
            {QStringLiteral("updateMask"), QJsonObject{{QStringLiteral("fieldPaths"), QJsonArray{field}}}},
            {QStringLiteral("updateTransforms"),
             QJsonArray{QJsonObject{{QStringLiteral("fieldPath"), QStringLiteral("updatedAt")},
                                    {QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME")}}}}};
        return Call{"POST",
                    QStringLiteral("/v1/projects/%1/databases/(default)/documents:commit").arg(cloud.projectId()),
                    json({{QStringLiteral("writes"), QJsonArray{write}}}), writers[size_t(c)].second};
      }));
  // Each client's document holds maps 8 deep with 300 fields a level; every commit merges 40
  // fields into the deepest one.
  for (int c = 0; c < clients; ++c) {
    // Each client's tree goes in one commit without a mask, through runPhase with one client and
    // one call; these rows stay out of the table.
    const QJsonObject write{
        {QStringLiteral("update"),
         QJsonObject{{QStringLiteral("name"), prefix + QStringLiteral("users/") + writers[size_t(c)].first},
                     {QStringLiteral("fields"),
                      QJsonObject{{QStringLiteral("tree"), map(nestedFields(kNestedDepth, kNestedWidth))}}}}}};
    const Result seeded =
        runPhase(cloud.host(), QStringLiteral("localcloud"), QStringLiteral("seed"), 1, 1, [&](int, int) {
          return Call{"POST",
                      QStringLiteral("/v1/projects/%1/databases/(default)/documents:commit").arg(cloud.projectId()),
                      json({{QStringLiteral("writes"), QJsonArray{write}}}), writers[size_t(c)].second};
        });
    // A refused tree is only reported; the nested phase still runs against that document.
    if (seeded.failures > 0) std::fprintf(stderr, "the nested document of client %d was refused\n", c);
  }
  results.append(runPhase(
      cloud.host(), QStringLiteral("localcloud"), QStringLiteral("nested"), clients, nestedCommits, [&](int c, int n) {
        // The prefix of every mask path: "tree." and seven "next." steps, which reach the eighth
        // and deepest map level.
        const QString deepestPath =
            QStringLiteral("tree.") + QStringList(kNestedDepth - 1, QStringLiteral("next")).join(u'.') + u'.';
        QJsonObject deepest;
        QJsonArray mask;
        for (int m = 0; m < kMergesPerCommit; ++m) {
          // Commit n's merge m writes m((n × 40 + m) % 1000), so a client's 25 commits cover all
          // 1000 names, and the deepest level can grow to its 300 texts plus these 1000.
          const QString leaf = QStringLiteral("m%1").arg((n * kMergesPerCommit + m) % 1000);
          deepest.insert(leaf, text(QString::number(n)));
          mask.append(deepestPath + leaf);
        }
        QJsonObject level = deepest;
        // The body wraps the 40 leaves in seven "next" maps under tree, matching the mask paths.
        for (int d = 1; d < kNestedDepth; ++d) level = {{QStringLiteral("next"), map(level)}};
        const QJsonObject write{
            {QStringLiteral("update"),
             QJsonObject{{QStringLiteral("name"), prefix + QStringLiteral("users/") + writers[size_t(c)].first},
                         {QStringLiteral("fields"), QJsonObject{{QStringLiteral("tree"), map(level)}}}}},
            {QStringLiteral("updateMask"), QJsonObject{{QStringLiteral("fieldPaths"), mask}}}};
        return Call{"POST",
                    QStringLiteral("/v1/projects/%1/databases/(default)/documents:commit").arg(cloud.projectId()),
                    json({{QStringLiteral("writes"), QJsonArray{write}}}), writers[size_t(c)].second};
      }));
  // The merged document read back: the maps must really nest.
  int storedDepth = 0;
  {
    QNetworkAccessManager network;
    // Reads client 0's document once; a tree still 8 levels deep gives depthOf 9 on the document's
    // fields, and 8 after the subtraction below.
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/v1/%2users/%3").arg(cloud.host(), prefix, writers[0].first)));
    request.setRawHeader("Authorization", "Bearer " + writers[0].second.toLatin1());
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Less the document's own level.
    storedDepth =
        depthOf(QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("fields")).toObject()) - 1;
  }
  // Each client reads its own document, which now holds the merged tree.
  results.append(
      runPhase(cloud.host(), QStringLiteral("localcloud"), QStringLiteral("GET"), clients, reads, [&](int c, int) {
        return Call{"GET",
                    QStringLiteral("/v1/") + prefix + QStringLiteral("users/") + writers[size_t(c)].first,
                    {},
                    writers[size_t(c)].second};
      }));
  // localcloud is stopped before the emulator phases, so the two never run at the same time.
  cloud.kill();

  // The emulator gets the same identity phases with the same counts; its rows follow localcloud's
  // under the peer name emulator.
  if (orvessa::test::AuthEmulator::installed()) {
    orvessa::test::AuthEmulator emulator;
    QString error;
    if (emulator.start(QStringLiteral("demo-orvessa-bench"), &error)) {
      results += identityPhases(emulator.host(), QStringLiteral("emulator"), clients, signUps, signIns, &tokens);
    } else {
      std::fprintf(stderr, "the auth emulator did not start: %s\n", qPrintable(error));
    }
  } else {
    std::printf("(the vendor's auth emulator is not installed; scripts/setup installs it)\n");
  }

  std::printf("%d clients at once\n", clients);
  std::printf("%-11s %-8s %8s %8s %10s %9s %9s\n", "peer", "phase", "requests", "failed", "per s", "p50 ms", "p99 ms");
  for (Result& r : results) {
    std::printf("%-11s %-8s %8d %8d %10.1f %9.1f %9.1f\n", qPrintable(r.peer), qPrintable(r.phase), r.requests,
                r.failures, r.seconds > 0 ? r.requests / r.seconds : 0.0, r.percentile(0.5), r.percentile(0.99));
  }
  const double hashMs = medianHashMs();
  const int cores = QThread::idealThreadCount();
  // Sign-in target: 80% of the hashes all cores could do per second. With a 50 ms hash and 8 cores
  // that is 0.8 × 8 × 1000 / 50 = 128 sign-ins per second.
  const double target = 0.8 * cores * 1000.0 / hashMs;
  for (const Result& r : std::as_const(results)) {
    if (r.peer == QLatin1String("localcloud") && r.phase == QLatin1String("sign-in"))
      std::printf("one hash %.1f ms on one core; target for sign-in with %d cores: >= %.1f per s; measured %.1f\n",
                  hashMs, cores, target, r.seconds > 0 ? r.requests / r.seconds : 0.0);
    if (r.peer == QLatin1String("localcloud") && r.phase == QLatin1String("commit"))
      std::printf("target for commits: >= 1000 per s; measured %.1f\n", r.seconds > 0 ? r.requests / r.seconds : 0.0);
  }
  std::printf("nested commits: %d merges each into maps %d deep; %d deep as stored\n", kMergesPerCommit,
              kNestedDepth, storedDepth);
  // The nested-merge timings run last and call the merge functions directly, with no server.
  benchNestedMerges();
  return 0;
}
