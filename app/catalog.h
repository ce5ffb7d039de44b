#pragma once
// The office's service catalogue: four categories of products with their price texts, in display
// order. Everything shown in words comes from I18n (catTitle, catSub, itemName, itemDetail).

#include <QList>
#include <QString>

namespace orvessa {

struct Product {
  QString id;     // a short code such as "bk-1", unique in the catalogue
  QString price;  // shown unchanged in every language
};

struct Category {
  QString id;               // a lower-case word such as "bookkeeping", unique in the catalogue
  QList<Product> products;  // in display order, never empty
};

// The four categories in display order; the same objects for the whole process.
extern const QList<Category> categories;

}  // namespace orvessa
