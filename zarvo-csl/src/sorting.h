// Sorting cites and entries by the keys of a sort element.

#pragma once

#include <unicode/coll.h>

#include <memory>
#include <string>
#include <vector>

#include "layout.h"

namespace zarvo::csl::detail {

// The sort keys of one cite under a `sort` element, as collation keys (empty: the value is
// missing and sorts last).
struct SortKeys {
  std::vector<std::string> keys;
};

// Thrown out of a comparison once the request must stop (its deadline or the compilation's
// limits): a sort of many long keys ends there, and the request with the stop's error.
struct SortStopped {};

class Sorter {
 public:
  Sorter(const Style& style, const XNode* section, const Locales& loc);
  bool active() const { return sort_ != nullptr; }
  bool sorts_by_number() const { return by_number_; }

  // The keys of a cite; once the request must stop, the keys not yet made stay empty.
  SortKeys keys(const Cite& cite) const;

  // Orders two cites by their keys; empty keys go last whatever the direction. Throws
  // SortStopped once the request must stop.
  bool less(const SortKeys& a, const SortKeys& b) const;

 private:
  std::string value(const XNode& k, const Cite& cite) const;

  // The collation key of a value; the names in it are keyed one by one, joined by a zero byte
  // that sorts below every collation weight, so a shorter list of the same names comes first.
  std::string collate(const std::string& v) const;

  const Style& style_;
  const XNode* section_;
  const Locales& loc_;
  const XNode* sort_ = nullptr;
  std::vector<const XNode*> keys_;
  bool by_number_ = false;
  std::unique_ptr<icu::Collator> collator_;
  mutable unsigned compared_ = 0;
};

}  // namespace zarvo::csl::detail
