#pragma once
// The screenshot tool's pieces: a window like the runner's, the saving of one picture, and the
// registry through which each group of screens adds itself (one source file per group).

#include <QDir>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "tavrel/ui/theme/theme.h"

namespace orvessa::shots {

// The three languages and the two window sizes every screen is shown in.
inline const char* const kLanguages[] = {"en", "ar", "he"};
inline const QSize kSizes[] = {QSize(1280, 720), QSize(420, 800)};

// A top-level window like the runner's view: themed (light or dark), directed, with the date
// locale and the toolkit's translations for `lang`, its content laid out in a zero-margin column.
std::unique_ptr<QWidget> frame(const QString& lang, QSize size, tavrel::ThemeMode mode = tavrel::ThemeMode::light);

// Shows the window, lets pending events and animations settle, and writes it to `name` (a file
// name in the output folder, ".png" added). False when the picture could not be written.
bool save(QWidget* window, const QString& name);

// "<screen>-<lang>-<light|dark>-<w>x<h>", the file name every group uses.
QString name(const QString& screen, const QString& lang, tavrel::ThemeMode mode, QSize size);

// The picture as PNG bytes in base64, as a profile stores a photo.
QString pngBase64(const QImage& image);

// Runs the event loop for `ms`, so awaited steps and animations can finish before a picture.
void settle(int ms = 50);

// Writes index.html into `folder`: a grid of thumbnails by screen and variant.
bool writeIndex(const QDir& folder);

// One group of screens; returns false when a picture failed.
using Group = std::function<bool()>;

// Adds a group under `name`; groups run in name order. Use as a static object in the group's file.
struct Register {
  Register(const char* name, Group group);
};

}  // namespace orvessa::shots
