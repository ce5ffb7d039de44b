#include "tavrel/services/platform/file_picker.h"

#include "tavrel/channel/file_picker_protocol.h"
#include "tavrel/services/channel/method_channel.h"

namespace tavrel {

QCoro::Task<std::optional<QByteArray>> FilePicker::openFile(QString label, QStringList extensions) {
  namespace protocol = file_picker_protocol;
  // Made before the await: GCC 12 destroys a braced temporary inside a co_await expression twice.
  const protocol::OpenFileRequest request{label, extensions};
  const QCborValue arguments = protocol::encodeOpenFile(request);
  const QCborValue result = co_await MethodChannel(protocol::kChannel).invoke(protocol::kOpenFile, arguments);
  co_return protocol::decodeChosenFile(result);
}

}  // namespace tavrel
