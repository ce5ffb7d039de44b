/*
 * Drives the tavrel engine through its C API and its Qt wrappers inside one test process. Channel
 * tests create an EngineFixture, register an ExtensionChannel handler on the fixture's messenger,
 * call it from the application side with MethodChannel, and wait for the returned task with
 * testing::await; failures arrive as PlatformException. View-controller tests load the test_app
 * library from TEST_APP_DIR through TavrelEngineProperties built by properties(). Much of the work
 * happens later on the event loop, so several checks first confirm that nothing has happened yet
 * and then poll with the QTRY_ macros.
 */
#include <qcorotask.h>

#include <QCborMap>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "support/await.h"
#include "support/engine_fixture.h"
#include "support/posted.h"
#include "tavrel/channel/extension_channel.h"
#include "tavrel/services/channel/method_channel.h"
#include "tavrel_view_controller.h"

using namespace tavrel;

namespace {

using tavrel::testing::await;

// The returned struct holds raw pointers only, so the library path and argv are kept in function
// statics to outlive the call. Each call overwrites them, so only the struct from the latest call
// may be used.
TavrelEngineProperties properties(const std::string& library, const char* entry = nullptr,
                                  std::vector<const char*> argv = {}) {
  static std::string held;
  held = library;
  TavrelEngineProperties p{};
  p.struct_size = sizeof(p);
  p.assets_path = "data/tavrel_assets";
  p.icu_data_path = "data/icudtl.dat";
  p.app_library_path = held.c_str();
  p.entry_point = entry;
  static std::vector<const char*> storage;
  storage = std::move(argv);
  p.entry_point_argc = static_cast<int>(storage.size());
  // An empty argv is passed as a null pointer with a count of 0.
  p.entry_point_argv = storage.empty() ? nullptr : storage.data();
  return p;
}

const std::string kTestApp = std::string(TEST_APP_DIR) + "/test_app.so";

}  // namespace

// Each test sets up its own fixture or controller; tests that set qApp properties clear them
// first, because the application object lives across all tests.
class TestEngine : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void callReachesTheExtensionAndRepliesLater();
  void errorsCarryCodeAndMessage();
  void unhandledChannelFailsInsteadOfHanging();
  void unansweredCallFails();
  void answeredHandleIsSpent();
  void eventsReachTheApplicationListener();
  void viewControllerRunsTheEntryRoutine_data();
  void viewControllerRunsTheEntryRoutine();
  void viewControllerFailsWithoutLibrary_data();
  void viewControllerFailsWithoutLibrary();
  void nextFrameCallbackRunsOnceAfterAFrame();
  void hostWindowMayGoBeforeTheEngine();
  void wrapperBuildsProjectPaths();
  void fontsOfTheAssetsBecomeTheApplications();
};

void TestEngine::callReachesTheExtensionAndRepliesLater() {
  testing::EngineFixture fixture;
  ExtensionChannel extension(fixture.messenger(), QStringLiteral("test/echo"));
  bool insideSend = false;
  extension.setMethodHandler([&](const MethodCall& call, std::shared_ptr<MethodResult> result) {
    // Fails if the handler runs synchronously inside invoke; insideSend is true only while invoke
    // itself is running.
    QVERIFY(!insideSend);
    QCborMap reply;
    reply.insert(QStringLiteral("method"), call.method);
    reply.insert(QStringLiteral("args"), call.arguments);
    result->success(reply);
  });
  MethodChannel channel(QStringLiteral("test/echo"));
  insideSend = true;
  auto task = channel.invoke(QStringLiteral("ping"), QCborValue(42));
  insideSend = false;
  // Blocks until the task finishes, so the handler's reply has to arrive through the event loop.
  const QCborValue result = await(std::move(task));
  QCOMPARE(result.toMap().value(QStringLiteral("method")).toString(), QStringLiteral("ping"));
  QCOMPARE(result.toMap().value(QStringLiteral("args")).toInteger(), 42);
}

void TestEngine::errorsCarryCodeAndMessage() {
  testing::EngineFixture fixture;
  ExtensionChannel extension(fixture.messenger(), QStringLiteral("test/fail"));
  extension.setMethodHandler([](const MethodCall&, std::shared_ptr<MethodResult> result) {
    result->error(QStringLiteral("wrong-password"), QStringLiteral("The password is invalid."));
  });
  try {
    // The code and message given to result->error must reach the caller unchanged.
    await(MethodChannel(QStringLiteral("test/fail")).invoke(QStringLiteral("signIn")));
    QFAIL("no failure");
  } catch (const PlatformException& e) {
    QCOMPARE(e.code(), QStringLiteral("wrong-password"));
    QCOMPARE(e.message(), QStringLiteral("The password is invalid."));
  }
}

void TestEngine::unhandledChannelFailsInsteadOfHanging() {
  testing::EngineFixture fixture;
  try {
    // With no handler on the channel, the call must fail with "channel-error" and name the
    // channel, rather than wait forever.
    await(MethodChannel(QStringLiteral("test/nobody")).invoke(QStringLiteral("anything")));
    QFAIL("no failure");
  } catch (const PlatformException& e) {
    QCOMPARE(e.code(), QStringLiteral("channel-error"));
    QVERIFY(e.message().contains(QStringLiteral("test/nobody")));
  }
  // A call awaited later outlives the channel object and the method text it was made with.
  auto later = MethodChannel(QStringLiteral("test/nobody")).invoke(QString::number(8642));
  try {
    await(std::move(later));
    QFAIL("no failure");
  } catch (const PlatformException& e) {
    QCOMPARE(e.code(), QStringLiteral("channel-error"));
    QVERIFY(e.message().contains(QStringLiteral("test/nobody")));
    QVERIFY(e.message().contains(QStringLiteral("8642")));
  }
}

void TestEngine::unansweredCallFails() {
  testing::EngineFixture fixture;
  ExtensionChannel extension(fixture.messenger(), QStringLiteral("test/drop"));
  // The handler returns without answering and lets go of its result, and the call must still end
  // with "channel-error".
  extension.setMethodHandler([](const MethodCall&, std::shared_ptr<MethodResult>) {});
  try {
    await(MethodChannel(QStringLiteral("test/drop")).invoke(QStringLiteral("anything")));
    QFAIL("no failure");
  } catch (const PlatformException& e) {
    QCOMPARE(e.code(), QStringLiteral("channel-error"));
  }
}

void TestEngine::answeredHandleIsSpent() {
  testing::EngineFixture fixture;
  TavrelMessengerRef messenger = fixture.messenger();
  std::vector<const TavrelResponseHandle*> handles;
  TavrelMessengerSetCallback(
      messenger, "test/raw",
      [](TavrelMessengerRef, const TavrelPlatformMessage* message, void* data) {
        static_cast<std::vector<const TavrelResponseHandle*>*>(data)->push_back(message->response_handle);
      },
      &handles);
  const auto answer = [messenger](const TavrelResponseHandle* handle, int value) {
    // Encodes a success reply and returns TavrelMessengerSendResponse's result, which tells
    // whether the handle was accepted.
    const QByteArray bytes = MethodCodec::encodeSuccess(QCborValue(value));
    return TavrelMessengerSendResponse(messenger, handle, reinterpret_cast<const uint8_t*>(bytes.constData()),
                                       static_cast<size_t>(bytes.size()));
  };
  MethodChannel channel(QStringLiteral("test/raw"));

  auto first = channel.invoke(QStringLiteral("first"));
  // The message reaches the raw callback only on the event loop, so the test polls for it.
  QTRY_COMPARE(handles.size(), size_t(1));
  QVERIFY(answer(handles.at(0), 1));
  QCOMPARE(await(std::move(first)).toInteger(), 1);

  // A handle answered once answers nothing again, not even the call now in flight.
  auto second = channel.invoke(QStringLiteral("second"));
  QTRY_COMPARE(handles.size(), size_t(2));
  QVERIFY(!answer(handles.at(0), 99));
  // A null handle is refused just as the spent one is.
  QVERIFY(!answer(nullptr, 99));
  QVERIFY(answer(handles.at(1), 2));
  QCOMPARE(await(std::move(second)).toInteger(), 2);
  TavrelMessengerSetCallback(messenger, "test/raw", nullptr, nullptr);
}

void TestEngine::eventsReachTheApplicationListener() {
  testing::EngineFixture fixture;
  ExtensionChannel extension(fixture.messenger(), QStringLiteral("test/events"));
  QList<QCborValue> seen;
  {
    EventChannel listener(QStringLiteral("test/events/state"), [&](const QCborValue& event) { seen << event; });
    QVERIFY(extension.sendEvent(QStringLiteral("test/events/state"), QCborValue(1)));
    QVERIFY(extension.sendEvent(QStringLiteral("test/events/state"), QCborValue(2)));
    // Delivery is asynchronous, so no event is seen right after sending.
    QVERIFY(seen.isEmpty());  // delivered later, on the event loop
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen.at(1).toInteger(), 2);
  }
  // The listener is gone after the block, so event 3 has no one to receive it.
  extension.sendEvent(QStringLiteral("test/events/state"), QCborValue(3));
  // Events arrive in the order sent: once a later one on another channel is in, the event
  // without a listener has been dropped.
  bool later = false;
  EventChannel other(QStringLiteral("test/events/other"), [&](const QCborValue&) { later = true; });
  QVERIFY(extension.sendEvent(QStringLiteral("test/events/other"), QCborValue(4)));
  QTRY_VERIFY(later);
  // Still two: event 3 was never delivered to the destroyed listener.
  QCOMPARE(seen.size(), 2);
}

void TestEngine::viewControllerRunsTheEntryRoutine_data() {
  QTest::addColumn<QByteArray>("entry");
  QTest::addColumn<QString>("marker");
  QTest::addRow("default entry") << QByteArray() << QStringLiteral("testAppArguments");
  QTest::addRow("empty name") << QByteArray("") << QStringLiteral("testAppArguments");
  // A null or empty name selects tavrel_entry_main in test_app, which sets "testAppArguments";
  // "other" selects tavrel_entry_other, which sets "testAppOther".
  QTest::addRow("named entry") << QByteArray("other") << QStringLiteral("testAppOther");
}

void TestEngine::viewControllerRunsTheEntryRoutine() {
  QFETCH(QByteArray, entry);
  QFETCH(QString, marker);
  qApp->setProperty("testAppArguments", QVariant());
  qApp->setProperty("testAppOther", QVariant());
  // argv includes an empty string and a non-ASCII one, which test_app turns into a QStringList
  // that must come back in order.
  auto p = properties(kTestApp, entry.isNull() ? nullptr : entry.constData(), {"a", "", "ü"});
  TavrelViewControllerRef controller = TavrelViewControllerCreate(640, 480, TavrelEngineCreate(&p));
  QVERIFY(controller != nullptr);
  QVERIFY(TavrelViewControllerGetView(controller) != nullptr);
  QVERIFY(!qApp->property(marker.toUtf8().constData()).isValid());  // runs later, on the loop
  QTRY_VERIFY(qApp->property(marker.toUtf8().constData()).isValid());
  if (marker == QStringLiteral("testAppArguments")) {
    QCOMPARE(qApp->property("testAppArguments").toStringList(),
             (QStringList{QStringLiteral("a"), QString(), QStringLiteral("ü")}));
    auto* view = static_cast<QWidget*>(TavrelViewGetNativeWindow(TavrelViewControllerGetView(controller)));
    // The label made by the entry routine must be a child of the controller's native view.
    QVERIFY(view->findChild<QLabel*>(QStringLiteral("testAppRoot")) != nullptr);
  }
  TavrelViewControllerDestroy(controller);
}

void TestEngine::viewControllerFailsWithoutLibrary_data() {
  QTest::addColumn<QString>("library");
  QTest::addColumn<QByteArray>("entry");
  QTest::addRow("missing file") << QStringLiteral("data/nothing-here.so") << QByteArray();
  QTest::addRow("not a library") << QString::fromUtf8(__FILE__) << QByteArray();
  // The rows cover a missing file, a file that is not a library (this source file), and a real
  // library without the named entry.
  QTest::addRow("no such entry") << QString::fromStdString(kTestApp) << QByteArray("absent");
}

void TestEngine::viewControllerFailsWithoutLibrary() {
  QFETCH(QString, library);
  QFETCH(QByteArray, entry);
  auto p = properties(library.toStdString(), entry.isEmpty() ? nullptr : entry.constData());
  TavrelEngineRef engine = TavrelEngineCreate(&p);
  QVERIFY(engine != nullptr);
  // The engine is created even for a bad library; the failure shows only when the view controller
  // loads it and returns null.
  QVERIFY(TavrelViewControllerCreate(640, 480, engine) == nullptr);
}

void TestEngine::nextFrameCallbackRunsOnceAfterAFrame() {
  auto p = properties(kTestApp);
  TavrelViewControllerRef controller = TavrelViewControllerCreate(320, 200, TavrelEngineCreate(&p));
  QVERIFY(controller != nullptr);
  int calls = 0;
  TavrelEngineSetNextFrameCallback(
      TavrelViewControllerGetEngine(controller), [](void* data) { ++*static_cast<int*>(data); }, &calls);
  TavrelViewControllerForceRedraw(controller);  // hidden: drawn off screen
  QTRY_COMPARE(calls, 1);
  TavrelViewControllerForceRedraw(controller);
  // The second frame is drawn inside the call; a callback it set off would be posted already.
  QVERIFY(tavrel::testing::deliverPosted());
  // Still 1 after a second frame, so the callback runs once and does not stay registered.
  QCOMPARE(calls, 1);
  TavrelViewControllerDestroy(controller);
}

void TestEngine::hostWindowMayGoBeforeTheEngine() {
  qApp->setProperty("testAppArguments", QVariant());
  auto p = properties(kTestApp);
  TavrelViewControllerRef controller = TavrelViewControllerCreate(320, 200, TavrelEngineCreate(&p));
  QVERIFY(controller != nullptr);
  QTRY_VERIFY(qApp->property("testAppArguments").isValid());
  {
    QWidget window;
    // Reparenting the view into a scoped window means that leaving the block deletes the view
    // along with the window.
    static_cast<QWidget*>(TavrelViewGetNativeWindow(TavrelViewControllerGetView(controller)))->setParent(&window);
  }
  // The view went with the host's window: the engine neither draws into it nor deletes it again.
  QVERIFY(TavrelViewControllerGetView(controller) == nullptr);
  TavrelViewControllerForceRedraw(controller);
  // Neither call may touch the deleted view: redraw and font reload must be harmless with no view.
  TavrelEngineReloadSystemFonts(TavrelViewControllerGetEngine(controller));
  TavrelViewControllerDestroy(controller);
}

void TestEngine::wrapperBuildsProjectPaths() {
  tavrel::EngineProject project("data");
  QCOMPARE(QString::fromStdString(project.assets_path()), QStringLiteral("data/tavrel_assets"));
  QCOMPARE(QString::fromStdString(project.icu_data_path()), QStringLiteral("data/icudtl.dat"));
  // Each path is derived from the directory given to EngineProject; the entry point stays empty,
  // which selects the default entry.
  QCOMPARE(QString::fromStdString(project.app_library_path()), QStringLiteral("data/app.so"));
  QVERIFY(project.entry_point().empty());
}

void TestEngine::fontsOfTheAssetsBecomeTheApplications() {
  QTemporaryDir assets;
  QVERIFY(QDir(assets.path()).mkpath(QStringLiteral("fonts")));
  for (const char* file : {"NotoSansHebrew-Regular.ttf", "NotoSansArabic-Bold.ttf"}) {
    QVERIFY(QFile::copy(QStringLiteral(FONT_DIR "/") + QLatin1String(file),
                        assets.filePath(QStringLiteral("fonts/")) + QLatin1String(file)));
  }
  // Not a font: passed over.
  QFile other(assets.filePath(QStringLiteral("fonts/README")));
  // Opening the file write-only creates it empty, so the fonts directory holds one file that is
  // not a font.
  QVERIFY(other.open(QIODevice::WriteOnly));
  tavrel::testing::EngineFixture fixture(assets.path());
  fixture.engine().run();
  // Arabic is listed before Hebrew although the fonts were copied the other way round, so the
  // comparison relies on that order.
  QCOMPARE(fixture.engine().assetFontFamilies(),
           (QStringList{QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Sans Hebrew")}));
}

// Uses a full widget application, since the view tests create QWidgets and QLabels.
QTEST_MAIN(TestEngine)
#include "tst_engine.moc"
