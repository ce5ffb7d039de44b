#pragma once
// The header row of an expandable section: an optional leading widget (an icon, as a rule), the
// title (bold) with a subtitle under it (smaller, in the hint colour) taking the free width, and
// a chevron at the trailing end pointing down while the section is closed and up while it is
// open. It only shows; the owner makes it tappable (a hover box or a button around it) and
// opens or closes the section.

#include <QColor>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace tavrel {

class SectionHeader : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kChevronSize = 24;
  static constexpr int kTitlePixels = 16;
  static constexpr int kSubtitlePixels = 13;

  explicit SectionHeader(const QString& title = {}, const QString& subtitle = {}, QWidget* parent = nullptr);

  // The widget before the texts; owned, a replaced one is deleted (null removes it).
  void setLeading(QWidget* widget);
  QWidget* leading() const { return _leading; }
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  QLabel* titleLabel() const { return _title; }
  QLabel* subtitleLabel() const { return _subtitle; }

  void setExpanded(bool expanded);
  bool isExpanded() const { return _expanded; }
  // The chevron's colour; none follows the palette's hint colour.
  void setChevronColor(std::optional<QColor> color);
  QColor chevronColor() const;
  // The chevron as it stands in the row (for tests and accessibility).
  QWidget* chevron() const { return _chevron; }

 private:
  QHBoxLayout* _row;
  QWidget* _leading = nullptr;
  QLabel* _title;
  QLabel* _subtitle;
  QWidget* _chevron;
  bool _expanded = false;
  std::optional<QColor> _chevronColor;
};

}  // namespace tavrel
