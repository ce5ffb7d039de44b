#pragma once
// How many documents one page of a collection read asks for. Tests make it small so that a few
// documents already take several pages.

namespace tavrel::cloud {

int collectionPageSize();
void setCollectionPageSize(int size);

}  // namespace tavrel::cloud
