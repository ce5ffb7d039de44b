#pragma once
// The cloud app core channel: the one call that starts the default cloud app with the
// project's options.

#include <QCborValue>
#include <QLatin1StringView>
#include <QString>

namespace tavrel {

// The start-up options of a cloud project.
struct CloudOptions {
  QString apiKey;
  QString appId;
  QString messagingSenderId;
  QString projectId;
  QString authDomain;
  QString storageBucket;

  friend bool operator==(const CloudOptions&, const CloudOptions&) = default;
};

namespace cloud_core_protocol {

inline constexpr QLatin1StringView kChannel{"tavrel/cloud_core"};

// Arguments: the options. Answer: nothing.
inline constexpr QLatin1StringView kInitializeApp{"initializeApp"};

QCborValue encodeOptions(const CloudOptions& options);
// Options that the value does not carry as texts are empty.
CloudOptions decodeOptions(const QCborValue& value);

}  // namespace cloud_core_protocol
}  // namespace tavrel
