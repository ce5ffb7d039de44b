// The cloud sign-in extension: answers the application's sign-in client and sends it the
// sign-in state.

#include <QPointer>
#include <memory>

#include "extensions/cloud_auth/auth_session.h"
#include "extensions/cloud_core/cloud_hub.h"
#include "extensions/cloud_core/late_answer.h"
#include "tavrel/channel/cloud_auth_protocol.h"
#include "tavrel/channel/extension_channel.h"
#include "tavrel_extensions.h"

namespace tavrel::cloud {

namespace {

namespace protocol = cloud_auth_protocol;

// These overloads choose the protocol encoding by the step's result type, so one answer template
// serves both sign-in answers and state answers.
QCborValue encodeAnswer(const protocol::SignInAnswer& answer) { return protocol::encodeSignInAnswer(answer); }
QCborValue encodeAnswer(const protocol::AuthState& state) { return protocol::encodeStateAnswer(state); }

// Answers one call with what the session's step gives, or with its failure.
template <typename T>
QCoro::Task<> answer(QCoro::Task<T> step, std::shared_ptr<MethodResult> result, std::weak_ptr<void> alive) {
  try {
    // The step is awaited before anything is encoded. Every path checks stillAnswerable first, so
    // after the extension's _alive pointer is gone the result is abandoned instead of answered.
    const T outcome = co_await std::move(step);
    const QCborValue value = encodeAnswer(outcome);
    if (stillAnswerable(alive, result)) result->success(value);
  } catch (const PlatformException& failure) {
    // A PlatformException keeps its own code and message.
    if (stillAnswerable(alive, result)) result->error(failure.code(), failure.message());
  } catch (const std::exception& failure) {
    // Any other std::exception is answered with the code "unknown" and the text of what().
    if (stillAnswerable(alive, result)) result->error(QStringLiteral("unknown"), QString::fromUtf8(failure.what()));
  }
}

class CloudAuthExtension {
 public:
  explicit CloudAuthExtension(TavrelMessengerRef messenger)
      : _hub(CloudHub::of(messenger)), _channel(messenger, protocol::kChannel) {
    // The report lambda captures this. _session is declared after _channel, so the session is
    // destroyed first and never reports into a destroyed channel.
    _session = std::make_unique<AuthSession>(_hub, [this](const protocol::AuthState& state) {
      _channel.sendEvent(protocol::kStateChannel, protocol::encodeState(state));
    });
    // The hub holds the token source and is shared, so it can outlive this extension. The QPointer
    // makes the source answer none once the session is gone, instead of reaching into freed
    // memory.
    QPointer<AuthSession> session = _session.get();
    _hub->setTokenSource([session]() -> QCoro::Task<std::optional<QString>> {
      if (!session) co_return std::nullopt;
      co_return co_await session->freshIdToken();
    });
    _channel.setMethodHandler(
        [this](const MethodCall& call, std::shared_ptr<MethodResult> result) { handle(call, std::move(result)); });
  }

  // Clears the source from the shared hub, so later document calls get no token rather than
  // calling this extension's dead session.
  ~CloudAuthExtension() { _hub->setTokenSource({}); }

 private:
  void handle(const MethodCall& call, std::shared_ptr<MethodResult> result) {
    // _session is set in the constructor and lives until destruction, so it is never null here.
    AuthSession& s = *_session;
    const QString& m = call.method;
    if (m == protocol::kAuthState) {
      // The result is handed over to the session itself, which may hold it until the stored user
      // has been restored.
      s.answerState(std::move(result));
    } else if (m == protocol::kSignInWithEmailAndPassword) {
      const protocol::EmailPassword args = protocol::decodeEmailPassword(call.arguments);
      answer(s.signInWithPassword(args.email, args.password), std::move(result), _alive);
    } else if (m == protocol::kCreateUserWithEmailAndPassword) {
      const protocol::EmailPassword args = protocol::decodeEmailPassword(call.arguments);
      answer(s.createUser(args.email, args.password), std::move(result), _alive);
    } else if (m == protocol::kSignInWithGoogleCredential) {
      const protocol::GoogleCredential args = protocol::decodeGoogleCredential(call.arguments);
      answer(s.signInWithGoogle(args.idToken, args.accessToken), std::move(result), _alive);
    } else if (m == protocol::kUpdateDisplayName) {
      answer(s.updateDisplayName(protocol::decodeDisplayName(call.arguments)), std::move(result), _alive);
    } else if (m == protocol::kSignOut) {
      answer(s.signOut(), std::move(result), _alive);
    } else {
      // A method name not matched above is answered as not implemented.
      result->notImplemented(m);
    }
  }

  std::shared_ptr<CloudHub> _hub;
  ExtensionChannel _channel;
  std::unique_ptr<AuthSession> _session;
  // This is the only strong owner of the pointer; answer holds weak copies. Once the extension is
  // destroyed they expire, and late answers are abandoned.
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace

}  // namespace tavrel::cloud

void CloudAuthExtensionRegisterWithRegistrar(TavrelRegistrarRef registrar) {
  tavrel::ownByEngine(registrar,
                      std::make_unique<tavrel::cloud::CloudAuthExtension>(TavrelRegistrarGetMessenger(registrar)));
}
