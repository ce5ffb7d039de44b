#pragma once
// The pieces the main frame's pages share: their measures for the current view width, the page
// list with the pages' insets, and the texts and cards they are made of.

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace tavrel {
class Card;
class FilledButton;
class PageList;
}  // namespace tavrel

namespace orvessa {

// The layout values a page reads from the view width.
struct PageMeasures {
  bool wide = false;
  int pagePad = 0;
  int sectionGap = 0;
  int top = 0;
  int tileIcon = 0;

  static PageMeasures of(const QWidget* context);
  friend bool operator==(const PageMeasures&, const PageMeasures&) = default;
};

// A page that is one page list: made with the page's insets, it follows the view width (new
// insets, then rebuild() when a measure changed). Subclasses make their content in rebuild().
class ListPage : public QWidget {
  Q_OBJECT

 public:
  tavrel::PageList* list() const { return _list; }

 protected:
  ListPage(const QString& name, QWidget* parent);
  virtual void rebuild() = 0;

  PageMeasures _measures;
  tavrel::PageList* _list;

 private:
  void followWidth();
};

// The pages' bottom inset.
inline constexpr int kPageBottom = 28;
// The size of a page's title.
inline constexpr int kPageTitlePixels = 28;

// A page list with the page's insets: pagePad at the sides, the top padding above, 28 below.
tavrel::PageList* pageList(const PageMeasures& measures, QWidget* parent);
// Sets those insets again (after the view width changed).
void setPageInsets(tavrel::PageList* list, const PageMeasures& measures);

// A wrapping plain text of `pixels` (0: the default size) and `weight`, in the palette's text
// colour, or in `color` when given.
QLabel* pageText(const QString& text, int pixels, int weight, QWidget* parent, std::optional<QColor> color = {});
// The same in the theme's hint colour (it follows a running theme change).
QLabel* hintText(const QString& text, int pixels, QWidget* parent);
// Gives a label's text one colour.
void setTextColour(QLabel* label, const QColor& colour);

// A rounded box in the card colour with a thin border in the separator colour at 50 %.
tavrel::Card* outlinedCard(QWidget* parent);

// Runs `apply` with the theme's brightness now and whenever the widget's theme may have changed
// (a palette change, a move into another tree, being shown): for the few colours that the pages
// pick by brightness rather than from the palette.
void followBrightness(QWidget* widget, std::function<void(bool dark)> apply);

// A filled button in the brand colour with a white label.
tavrel::FilledButton* brandButton(const QString& text, QWidget* parent);

}  // namespace orvessa
