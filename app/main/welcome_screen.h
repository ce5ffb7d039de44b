#pragma once
// The first-run page: the three language buttons, the brand mark with the welcome texts, and
// the start button. Stateless: every value shown comes from its fields.

#include <QWidget>
#include <functional>

#include "app/i18n.h"

class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

namespace orvessa {

class WelcomeScreen : public QWidget {
  Q_OBJECT

 public:
  using OnLang = std::function<void(const QString& code)>;
  using OnAction = std::function<void()>;

  WelcomeScreen(I18n i18n, OnLang onLang, OnAction onStart, OnAction onRefresh, QWidget* parent = nullptr);

  const I18n& i18n() const { return _i18n; }
  // Less than 560 high: fixed gaps and vertical scrolling.
  bool isCompact() const { return _compact; }
  // The inner side inset: 12 from 700 wide on, else 8.
  int innerSideInset() const { return _innerSide; }

  static constexpr int kCompactBelow = 560;
  static constexpr int kWideInsetFrom = 700;
  static constexpr int kContentMaxWidth = 440;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyBodySize(QSize body);

  I18n _i18n;
  OnLang _onLang;
  OnAction _onStart;
  OnAction _onRefresh;
  QWidget* _body = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;
  QVBoxLayout* _outer = nullptr;
  QSpacerItem* _gapAbove = nullptr;
  QSpacerItem* _gapBelow = nullptr;
  bool _compact = false;
  int _innerSide = 8;
};

}  // namespace orvessa
