/*
 * Checks that ColorScheme::fromSeed reproduces reference schemes stored as JSON, and that the
 * colour conversions it relies on hold up by themselves. initTestCase loads every fixture file
 * into _fixtures before any data function runs, and matchesReference_data then turns each seed
 * into one light row and one dark row. The other tests build their own seeds. They cover role
 * lookup by name, opacity, tone order and text contrast on awkward seeds, and an exact RGB round
 * trip through hctFromRgb and rgbFromHct over a grid of the colour cube.
 */
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

#include "tavrel/ui/color/color_scheme.h"
#include "tavrel/ui/color/hct.h"

using tavrel::ColorScheme;

namespace {

// The reference's schemes: the brand seed and two others, and a hundred more seeds round the hue
// circle, kept beside this test. ORVESSA_M3_FIXTURE may name other files, separated as in PATH.
QStringList fixturePaths() {
  // The override replaces both default files rather than adding to them; SkipEmptyParts means a
  // doubled or trailing separator yields no empty path.
  const QString overridden = qEnvironmentVariable("ORVESSA_M3_FIXTURE");
  if (!overridden.isEmpty()) return overridden.split(QDir::listSeparator(), Qt::SkipEmptyParts);
  // Otherwise both files come from this folder, and each later becomes its own group of rows named
  // after its base name.
  const QString folder = qEnvironmentVariable("ORVESSA_SOURCE_DIR") + QStringLiteral("/tests/color/fixtures/");
  return {folder + QStringLiteral("m3-tonal-spot.json"), folder + QStringLiteral("m3-tonal-spot-more.json")};
}

// Reads the fixture's hex strings; rgb() carries alpha 255, so parsed seeds are opaque.
QRgb parseHex(const QString& hex) { return QColor::fromString(hex).rgb(); }

// Upper case so it compares with fixture strings however they were typed; HexRgb drops alpha,
// which matchesReference therefore checks separately.
QString hex(QRgb rgb) { return QColor::fromRgb(rgb).name(QColor::HexRgb).toUpper(); }

// Every role name the scheme answers to; the fixture must list exactly these.
const QStringList kRoleNames = {
    QStringLiteral("primary"),
    QStringLiteral("onPrimary"),
    QStringLiteral("primaryContainer"),
    QStringLiteral("onPrimaryContainer"),
    QStringLiteral("secondary"),
    QStringLiteral("onSecondary"),
    QStringLiteral("secondaryContainer"),
    QStringLiteral("onSecondaryContainer"),
    QStringLiteral("tertiary"),
    QStringLiteral("onTertiary"),
    QStringLiteral("tertiaryContainer"),
    QStringLiteral("onTertiaryContainer"),
    QStringLiteral("error"),
    QStringLiteral("onError"),
    QStringLiteral("errorContainer"),
    QStringLiteral("onErrorContainer"),
    QStringLiteral("surface"),
    QStringLiteral("onSurface"),
    QStringLiteral("surfaceVariant"),
    QStringLiteral("onSurfaceVariant"),
    QStringLiteral("surfaceDim"),
    QStringLiteral("surfaceBright"),
    QStringLiteral("surfaceContainerLowest"),
    QStringLiteral("surfaceContainerLow"),
    QStringLiteral("surfaceContainer"),
    QStringLiteral("surfaceContainerHigh"),
    QStringLiteral("surfaceContainerHighest"),
    QStringLiteral("outline"),
    QStringLiteral("outlineVariant"),
    QStringLiteral("inverseSurface"),
    QStringLiteral("inverseOnSurface"),
    QStringLiteral("inversePrimary"),
    QStringLiteral("shadow"),
    QStringLiteral("scrim"),
    QStringLiteral("surfaceTint"),
};

}  // namespace

class TestColorScheme : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void matchesReference_data();
  void matchesReference();
  void unknownRole();
  void otherSeeds_data();
  void otherSeeds();
  void toneRoundTrip();

 private:
  // Each file's name and its seeds.
  QList<std::pair<QString, QJsonArray>> _fixtures;
};

// Qt Test runs this before any _data function, so _fixtures is full when matchesReference_data
// reads it; a failed check here skips every test.
void TestColorScheme::initTestCase() {
  for (const QString& path : fixturePaths()) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path + QStringLiteral(": ") + file.errorString()));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A parse error names the file, so a broken fixture is easy to find.
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(path + QStringLiteral(": ") + error.errorString()));
    const QJsonArray seeds = document.object().value(QStringLiteral("seeds")).toArray();
    // An empty or missing "seeds" array fails here instead of silently producing no rows.
    QVERIFY2(!seeds.isEmpty(), qPrintable(path));
    // completeBaseName strips only the last suffix, so "m3-tonal-spot.json" gives the row prefix
    // "m3-tonal-spot".
    _fixtures.append({QFileInfo(path).completeBaseName(), seeds});
  }
}

void TestColorScheme::matchesReference_data() {
  QTest::addColumn<QString>("seed");
  QTest::addColumn<bool>("dark");
  QTest::addColumn<QJsonObject>("expected");

  for (const auto& [file, seeds] : std::as_const(_fixtures)) {
    for (const QJsonValue& entry : seeds) {
      const QString seed = entry[QStringLiteral("seed")].toString();
      // Each seed entry yields two rows, so a file with three seeds gives six; the entry must hold
      // "seed", "light" and "dark".
      for (bool dark : {false, true}) {
        const QString brightness = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // A missing "light" or "dark" member becomes an empty object and then fails the role-name
        // comparison in matchesReference.
        QTest::addRow("%s %s %s", qPrintable(file), qPrintable(seed), qPrintable(brightness))
            << seed << dark << entry[brightness].toObject();
      }
    }
  }
}

void TestColorScheme::matchesReference() {
  QFETCH(QString, seed);
  QFETCH(bool, dark);
  QFETCH(QJsonObject, expected);

  // Sorting both lists makes the comparison order-free, so the fixture must list the same role
  // names as kRoleNames, with no extras and no gaps.
  QStringList listed = expected.keys();
  QStringList known = kRoleNames;
  listed.sort();
  known.sort();
  QCOMPARE(listed, known);

  const ColorScheme scheme = ColorScheme::fromSeed(parseHex(seed), dark);
  QCOMPARE(scheme.dark, dark);
  // Mismatches are gathered instead of stopping at the first, so one failure message lists every
  // wrong role.
  QStringList mismatches;
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    const std::optional<QRgb> actual = scheme.role(it.key());
    const QString wanted = it.value().toString().toUpper();
    const QString got = actual ? hex(*actual) : QStringLiteral("(none)");
    // A role the scheme lacks shows as "(none)"; the alpha test is needed because hex() drops
    // alpha, so a translucent colour with the right RGB would otherwise pass.
    if (got != wanted || !actual || qAlpha(*actual) != 255)
      mismatches << QStringLiteral("%1: got %2, want %3").arg(it.key(), got, wanted);
  }
  QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QStringLiteral("; "))));
}

void TestColorScheme::unknownRole() {
  // Lookup is by exact, case-sensitive name: "Primary" and an empty name both miss, while a known
  // name returns the same value as the matching field.
  const ColorScheme scheme = ColorScheme::fromSeed(qRgb(0x42, 0x85, 0xF4), false);
  QVERIFY(!scheme.role(QStringLiteral("Primary")).has_value());
  QVERIFY(!scheme.role(QString()).has_value());
  QCOMPARE(scheme.role(QStringLiteral("surfaceContainerLow")), std::optional<QRgb>(scheme.surfaceContainerLow));
}

// Seeds at the edges of the gamut and without any hue: every colour opaque, dark surfaces darker
// than light ones, text roles readable on the roles they sit on, and the seed's alpha ignored.
void TestColorScheme::otherSeeds_data() {
  QTest::addColumn<QRgb>("seed");
  QTest::addRow("black") << qRgb(0, 0, 0);
  QTest::addRow("white") << qRgb(255, 255, 255);
  QTest::addRow("grey") << qRgb(128, 128, 128);
  QTest::addRow("red") << qRgb(255, 0, 0);
  QTest::addRow("green") << qRgb(0, 255, 0);
  QTest::addRow("blue") << qRgb(0, 0, 255);
  QTest::addRow("yellow") << qRgb(255, 255, 0);
  // Alpha 40 here is what lets otherSeeds show that the seed's alpha is ignored.
  QTest::addRow("translucent magenta") << qRgba(200, 30, 180, 40);
}

void TestColorScheme::otherSeeds() {
  QFETCH(QRgb, seed);
  const ColorScheme light = ColorScheme::fromSeed(seed, false);
  const ColorScheme dark = ColorScheme::fromSeed(seed, true);
  // OR-ing in 0xFF000000 forces alpha to 255 and keeps RGB; comparing with light shows alpha
  // changes no role, and for opaque seeds it compares a scheme with itself.
  const ColorScheme opaque = ColorScheme::fromSeed(seed | 0xFF000000u, false);
  for (const QString& name : kRoleNames) {
    QVERIFY2(light.role(name).has_value(), qPrintable(name));
    QCOMPARE(qAlpha(*light.role(name)), 255);
    QCOMPARE(qAlpha(*dark.role(name)), 255);
    QCOMPARE(*light.role(name), *opaque.role(name));
  }
  // Only the tone component is used for the ordering and contrast checks.
  const auto tone = [](QRgb rgb) { return tavrel::color::hctFromRgb(rgb).tone; };
  QVERIFY(tone(dark.surface) < tone(light.surface));
  QVERIFY(tone(dark.onSurface) > tone(light.onSurface));
  QVERIFY(tone(light.primary) < tone(light.primaryContainer));

  // Luminances come from tone alone: (brighter + 5) / (darker + 5). If yFromTone gave 100 and 0
  // the ratio would be 105 / 5 = 21; each pair must reach 4.5.
  const auto contrast = [&](QRgb a, QRgb b) {
    const double ya = tavrel::color::yFromTone(tone(a));
    const double yb = tavrel::color::yFromTone(tone(b));
    return (std::max(ya, yb) + 5.0) / (std::min(ya, yb) + 5.0);
  };
  // Each entry is "text/background", split on '/' below.
  const QStringList pairs = {
      QStringLiteral("onPrimary/primary"),
      QStringLiteral("onPrimaryContainer/primaryContainer"),
      QStringLiteral("onSecondary/secondary"),
      QStringLiteral("onSecondaryContainer/secondaryContainer"),
      QStringLiteral("onTertiary/tertiary"),
      QStringLiteral("onTertiaryContainer/tertiaryContainer"),
      QStringLiteral("onError/error"),
      QStringLiteral("onErrorContainer/errorContainer"),
      QStringLiteral("onSurface/surface"),
      QStringLiteral("onSurfaceVariant/surfaceVariant"),
      QStringLiteral("inverseOnSurface/inverseSurface"),
  };
  for (const ColorScheme* scheme : {&light, &dark}) {
    for (const QString& pair : pairs) {
      const QStringList names = pair.split(QLatin1Char('/'));
      const double ratio = contrast(*scheme->role(names[0]), *scheme->role(names[1]));
      // The second arg fills %3 with the ratio, after the brightness and pair fill %1 and %2.
      QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 %2: %3")
                                            .arg(scheme->dark ? QStringLiteral("dark") : QStringLiteral("light"), pair)
                                            .arg(ratio)));
    }
  }
}

// A colour's own hue, chroma and tone lead back to exactly that colour, across the whole cube.
void TestColorScheme::toneRoundTrip() {
  QStringList failures;
  // Steps of 15 from 0 land exactly on 255 (17 × 15), so each channel takes 18 values including
  // the cube's corners: 5832 colours in all.
  for (int r = 0; r <= 255; r += 15) {
    for (int g = 0; g <= 255; g += 15) {
      for (int b = 0; b <= 255; b += 15) {
        const QRgb rgb = qRgb(r, g, b);
        const tavrel::color::Hct hct = tavrel::color::hctFromRgb(rgb);
        // Any difference fails, even one unit in one channel; failures are listed as "#RRGGBB ->
        // #RRGGBB".
        const QRgb back = tavrel::color::rgbFromHct(hct.hue, hct.chroma, hct.tone);
        if (back != rgb) failures << QStringLiteral("%1 -> %2").arg(hex(rgb), hex(back));
      }
    }
  }
  QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral(", "))));
}

// A core application is enough here, since nothing in these tests creates a widget.
QTEST_GUILESS_MAIN(TestColorScheme)
#include "tst_color_scheme.moc"
