#include "tavrel/services/platform/file_picker.h"

#include <QCborArray>
#include <QCborMap>

#include "tavrel/services/channel/method_channel.h"
#include "tavrel/services/platform/channel_names.h"

namespace tavrel {

QCoro::Task<std::optional<QByteArray>> FilePicker::openFile(QString label, QStringList extensions) {
  QCborMap arguments;
  arguments.insert(QStringLiteral("label"), label);
  arguments.insert(QStringLiteral("extensions"), QCborArray::fromStringList(extensions));
  const QCborValue result =
      co_await MethodChannel(QString::fromLatin1(channels::kFilePicker)).invoke(QStringLiteral("openFile"), arguments);
  if (!result.isByteArray()) co_return std::nullopt;
  co_return result.toByteArray();
}

}  // namespace tavrel
