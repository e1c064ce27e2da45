// Array helpers of the widgets: counting filled elements, longest texts,
// storing and emptying, and the loose equality of ISPART.
#pragma once

#include <initializer_list>
#include <vector>

#include "xbase/value.h"

namespace tl {

// ALENG: the number of filled (non-NIL) elements; 0 for a non-array.
int aLeng(const xbase::Value& a);

// BIGELEM: the length of the longest character element (memo excluded).
int bigElem(const xbase::Value& a);

// ALONGEST: the length of the longest text element from index from (1-based)
// to index to (0: the array's length), clamped to the array.
int aLongest(const xbase::Value& a, int from = 1, int to = 0);

// ASTORE: stores the values into a[1], a[2] ... (at most 12, and no more than
// the array holds). With no values, a[1] is set to NIL.
bool aStore(const xbase::Value& a, const std::vector<xbase::Value>& values);

// DELARRAY: unfills every element; the array keeps its length.
void delArray(const xbase::Value& a);

// Exact equality (==): same type and same value, texts compared in full.
bool exactEquals(const xbase::Value& a, const xbase::Value& b);

// The "=" comparison: with exact off, a text equals another when it begins
// with it (an empty right side equals everything); with exact on, texts are
// compared without trailing blanks. Values of different types are not equal.
bool looseEquals(const xbase::Value& a, const xbase::Value& b, bool exact);

// AKOUNT: among the first aLeng(a) elements, how many equal value exactly.
int aKount(const xbase::Value& a, const xbase::Value& value);

// ISPART: test equals ("=") any of the candidates.
bool isPart(const xbase::Value& test, const std::vector<xbase::Value>& candidates, bool exact);

}  // namespace tl
