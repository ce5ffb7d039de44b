/*
 * Converts the cloud project's start-up options to and from a CBOR map of six text entries, one
 * per CloudOptions member.
 */
#include "tavrel/channel/cloud_core_protocol.h"

#include "tavrel/channel/record_fields.h"

namespace tavrel::cloud_core_protocol {

namespace {
using Field = channel_fields::TextField<CloudOptions>;
// Pairs each wire key with its CloudOptions member; adding an option means adding an entry here
// and raising the count to match.
constexpr channel_fields::TextFields<CloudOptions, 6> kOptionFields{{
    Field{QLatin1StringView("apiKey"), &CloudOptions::apiKey},
    Field{QLatin1StringView("appId"), &CloudOptions::appId},
    Field{QLatin1StringView("messagingSenderId"), &CloudOptions::messagingSenderId},
    Field{QLatin1StringView("projectId"), &CloudOptions::projectId},
    Field{QLatin1StringView("authDomain"), &CloudOptions::authDomain},
    Field{QLatin1StringView("storageBucket"), &CloudOptions::storageBucket},
}};
}  // namespace

QCborValue encodeOptions(const CloudOptions& options) { return channel_fields::encodeTexts(options, kOptionFields); }

CloudOptions decodeOptions(const QCborValue& value) {
  return channel_fields::decodeTexts(value.toMap(), kOptionFields);
}

}  // namespace tavrel::cloud_core_protocol
