// The administrator console with many customers: the time from pressing Verify to the painted
// list, side by side in the same run with the time to fetch and parse the same collection alone,
// and the time of each frame while the list scrolls. Prints medians and ratios.
//
//   scripts/with-keyring build/bench/admin_console/orvessa_bench_admin_console [RUNS] [COUNT]
//   (defaults: 5 runs, 10,000 customers, 20 of them with photos of about 1 MB, and 20 further
//   documents with fields of the wrong kinds and huge texts)

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/admin.h"
#include "app/main/admin_dashboard.h"
#include "app/main/palette.h"
#include "support/cloud_session.h"
#include "orvessa_settings.h"
#include "support/await.h"
#include "support/google_token.h"
#include "support/localcloud_fixture.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/services/cloud/cloud_database.h"
#include "tavrel/ui/controls/text_field.h"
#include "tavrel/ui/theme/theme.h"
#include "tavrel/ui/virtual_list/virtual_list.h"

using tavrel::testing::await;

namespace {

constexpr qint64 kNow = 1'750'000'000'000;
qint64 fixedClock() { return kNow; }
const QString kSecret = QStringLiteral("JBSWY3DPEHPK3PXP");

double ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

void signInAdmin() {
  await(tavrel::CloudAuth::instance().signInWithGoogleCredential(orvessa::test::administratorIdToken(), QString()));
}

void waitFor(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
  const int count = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 10000;
  const int photos = 20;
  const int bad = 20;

  orvessa::test::LocalcloudFixture localcloud;
  if (!localcloud.start()) {
    std::fprintf(stderr, "localcloud: %s\n", qPrintable(localcloud.errorString()));
    return 1;
  }
  QProcess seeder;
  seeder.setProcessChannelMode(QProcess::ForwardedChannels);
  seeder.start(QStringLiteral(ORVESSA_BENCH_SEEDER), {localcloud.host(), localcloud.projectId(), QString::number(count),
                                                      QString::number(photos), QString::number(bad)});
  if (!seeder.waitForFinished(30 * 60 * 1000) || seeder.exitCode() != 0) return 1;

  orvessa::test::pointAt(localcloud.host(), localcloud.host());
  orvessa::test::CloudSession session;
  session.start(localcloud.projectId(), localcloud.apiKey());
  signInAdmin();
  await(tavrel::CloudDatabase::set(
      orvessa::AdminDashboard::_totpDoc(),
      {{QStringLiteral("secret"), kSecret},
       {QStringLiteral("enrolled"), true},
       {QStringLiteral("email"), QString::fromUtf8(orvessa::settings::kAdminEmail)},
       {QStringLiteral("updatedAt"), QVariant::fromValue(tavrel::FieldValue::serverTimestamp())}}));
  orvessa::AdminSeams::current().clock = fixedClock;
  const QString code = orvessa::admin_detail::totp(kSecret, 0, fixedClock);

  QWidget window;
  auto* theme = new tavrel::ThemeController(&window);
  theme->setThemes(tavrel::Theme::fromSeed(orvessa::brand::kBrand, false, orvessa::brand::kLightBackground),
                   tavrel::Theme::fromSeed(orvessa::brand::kBrand, true, orvessa::brand::kDarkBackground),
                   tavrel::ThemeMode::light);
  window.setAutoFillBackground(true);
  window.resize(1280, 720);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  window.show();

  std::vector<double> fetches;
  std::vector<double> lists;
  std::vector<double> frames;
  qsizetype documents = 0;
  // One run more than asked for: the first warms caches and connections and is not counted.
  for (int run = 0; run <= runs; ++run) {
    QElapsedTimer timer;
    timer.start();
    const auto docs = await(tavrel::CloudDatabase::getCollection(QStringLiteral("users")));
    const double fetch = ms(timer);
    documents = docs.size();

    auto* dashboard = new orvessa::AdminDashboard(orvessa::I18n(QStringLiteral("en")), &window);
    layout->addWidget(dashboard);
    waitFor([dashboard] { return !dashboard->busy(); });
    dashboard->codeField()->editor()->setText(code);
    QCoreApplication::processEvents();
    timer.restart();
    dashboard->verifyButton()->click();
    waitFor([dashboard] { return dashboard->unlocked() || (!dashboard->busy() && dashboard->error()); });
    window.repaint();
    const double list = ms(timer);
    if (!dashboard->unlocked()) {
      std::fprintf(stderr, "the console did not unlock\n");
      return 1;
    }

    // Scrolling: wheel steps down a stretch of the list, page steps, a jump to the end (where the
    // documents without a login and those that cannot be shown whole lie) and wheel steps back
    // up; each frame laid out and painted at once.
    tavrel::VirtualList* view = dashboard->usersList();
    QScrollBar* bar = view->verticalScrollBar();
    const int wheel = 3 * tavrel::VirtualList::kScrollStep;
    for (int i = 0; i < 600; ++i) {
      timer.restart();
      if (i < 300) {
        bar->setValue(bar->value() + wheel);
      } else if (i < 400) {
        bar->setValue(bar->value() + bar->pageStep());
      } else if (i == 400) {
        bar->setValue(bar->maximum());
      } else {
        bar->setValue(bar->value() - wheel);
      }
      window.repaint();
      if (run > 0) frames.push_back(ms(timer));
      // Avatar pictures arrive from the decoder as they would between frames.
      QCoreApplication::processEvents();
    }
    if (run > 0) {
      fetches.push_back(fetch);
      lists.push_back(list);
    }
    delete dashboard;
  }

  const double fetch = quantile(fetches, 0.5);
  const double list = quantile(lists, 0.5);
  const auto over = std::count_if(frames.begin(), frames.end(), [](double f) { return f >= 16.0; });
  std::printf("documents: %lld (%d with photos of about 1 MB, %d that cannot be shown whole)\n",
              static_cast<long long>(documents), photos, bad);
  std::printf("fetch and parse alone:        median %8.1f ms\n", fetch);
  std::printf("Verify to the painted list:   median %8.1f ms\n", list);
  std::printf("ratio list / fetch and parse: %8.2f   (target at most 1.50)\n", list / fetch);
  std::printf("scrolling frames: %zu, median %.2f ms, 95th %.2f ms, worst %.2f ms, %lld at or over 16 ms\n",
              frames.size(), quantile(frames, 0.5), quantile(frames, 0.95), quantile(frames, 1.0),
              static_cast<long long>(over));
  std::printf("ratio worst frame / 16 ms:    %8.2f   (target below 1.00)\n", quantile(frames, 1.0) / 16.0);
  await(tavrel::CloudAuth::instance().signOut());
  return 0;
}
