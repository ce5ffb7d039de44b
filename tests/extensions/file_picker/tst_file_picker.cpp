// The file picker extension with its application client: the chosen file's bytes, a cancelled
// dialog, and a dialog still open when the engine stops.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "support/await.h"
#include "support/engine_fixture.h"
#include "tavrel/services/platform/file_picker.h"
#include "tavrel_extensions.h"

namespace {

QFileDialog* openDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QFileDialog*>(widget);
        dialog != nullptr && dialog->objectName() == QLatin1String("tavrel-file-picker") && dialog->isVisible()) {
      return dialog;
    }
  }
  return nullptr;
}

// Resumes with what the picker gave; `done` tells when it did.
QCoro::Task<> pick(std::optional<QByteArray>* picked, bool* done) {
  const QStringList extensions{QString::fromLatin1("png"), QString::fromLatin1("jpg")};
  *picked = co_await tavrel::FilePicker::openFile(QString::fromLatin1("Images"), extensions);
  *done = true;
}

// An engine with the file picker extension, and one pick under way.
class PickUnderWay {
 public:
  PickUnderWay() {
    FilePickerExtensionRegisterWithRegistrar(_fixture.registrar(TAVREL_FILE_PICKER_EXTENSION_NAME));
    _task = pick(&picked, &done);
  }

  std::optional<QByteArray> picked;
  bool done = false;

 private:
  // In this order the pick is let go of first, then the engine stops, then the results go.
  tavrel::testing::EngineFixture _fixture;
  QCoro::Task<> _task;
};

}  // namespace

class TestFilePicker : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void answersWithTheChosenFile_data();
  void answersWithTheChosenFile();
  void openDialogGoesWithTheEngine();
};

void TestFilePicker::answersWithTheChosenFile_data() {
  QTest::addColumn<bool>("choose");
  QTest::addRow("a file chosen") << true;
  QTest::addRow("cancelled") << false;
}

void TestFilePicker::answersWithTheChosenFile() {
  QFETCH(bool, choose);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("logo.png"));
  const QByteArray bytes("\x89PNG\r\n\x1a\n\x00\xff", 10);
  {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
  }
  PickUnderWay session;
  QTRY_VERIFY(openDialog() != nullptr);
  QFileDialog* dialog = openDialog();
  QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Images (*.png *.jpg)")});
  if (choose) {
    // As a user types the name and presses Open.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name != nullptr);
    name->setText(path);
    static_cast<QDialog*>(dialog)->accept();  // public there, and it runs the file dialog's own
  } else {
    dialog->reject();
  }
  QTRY_VERIFY(session.done);
  QCOMPARE(session.picked, choose ? std::optional<QByteArray>(bytes) : std::nullopt);
}

void TestFilePicker::openDialogGoesWithTheEngine() {
  {
    PickUnderWay session;
    QTRY_VERIFY(openDialog() != nullptr);
  }
  // Its answer would otherwise go, with the dialog, into a messenger that no longer exists.
  QVERIFY(openDialog() == nullptr);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    QVERIFY(widget->objectName() != QLatin1String("tavrel-file-picker"));
  }
}

QTEST_MAIN(TestFilePicker)
#include "tst_file_picker.moc"
