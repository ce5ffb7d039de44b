// The file picker: one open dialog with one filter, answering with the chosen file's bytes.

#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <memory>

#include "tavrel/channel/extension_channel.h"
#include "tavrel/channel/file_picker_protocol.h"
#include "tavrel_extensions.h"

namespace {

namespace protocol = tavrel::file_picker_protocol;

// "Images (*.jpg *.png)", from the label and the bare extensions.
QString nameFilter(const QString& label, const QStringList& extensions) {
  QStringList patterns;
  for (const QString& name : extensions) {
    // Only plain extensions become patterns; anything else could widen the filter.
    if (!name.isEmpty() && !name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('/')) &&
        !name.contains(QLatin1Char(' ')) && !name.contains(QLatin1Char(')'))) {
      patterns << QStringLiteral("*.") + name;
    }
  }
  return QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
}

class FilePickerExtension {
 public:
  explicit FilePickerExtension(TavrelRegistrarRef registrar)
      : _registrar(registrar), _channel(TavrelRegistrarGetMessenger(registrar), protocol::kChannel) {
    _channel.setMethodHandler([this](const tavrel::MethodCall& call, std::shared_ptr<tavrel::MethodResult> result) {
      if (call.method == protocol::kOpenFile) {
        openFile(protocol::decodeOpenFile(call.arguments), std::move(result));
      } else {
        result->notImplemented(call.method);
      }
    });
  }

  // A dialog still open holds its call's answer: it goes now, while the messenger that the answer
  // needs still exists, and not later with the window it belongs to.
  ~FilePickerExtension() {
    for (const QPointer<QFileDialog>& dialog : std::as_const(_dialogs)) delete dialog.data();
  }

 private:
  void openFile(const protocol::OpenFileRequest& request, std::shared_ptr<tavrel::MethodResult> result) {
    auto* parent = reinterpret_cast<QWidget*>(TavrelRegistrarGetView(_registrar));
    auto* dialog = new QFileDialog(parent != nullptr ? parent->window() : nullptr);
    dialog->setObjectName(QStringLiteral("tavrel-file-picker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(nameFilter(request.label, request.extensions));
    dialog->setWindowModality(Qt::WindowModal);
    // One answer per dialog: chosen bytes, or null when cancelled or unreadable.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [result, answered](const QString& path) {
      if (*answered) return;
      *answered = true;
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) {
        result->error(QStringLiteral("read-failed"), file.errorString());
        return;
      }
      result->success(protocol::encodeChosenFile(file.readAll()));
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [result, answered](int) {
      if (*answered) return;
      *answered = true;
      result->success(protocol::encodeChosenFile(std::nullopt));
    });
    _dialogs.removeAll(nullptr);
    _dialogs.append(dialog);
    dialog->open();
  }

  TavrelRegistrarRef _registrar;
  tavrel::ExtensionChannel _channel;
  QList<QPointer<QFileDialog>> _dialogs;
};

}  // namespace

extern "C" void FilePickerExtensionRegisterWithRegistrar(TavrelRegistrarRef registrar) {
  tavrel::ownByEngine(registrar, std::make_unique<FilePickerExtension>(registrar));
}
