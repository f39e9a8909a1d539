/*
 * Splits UTF-8 text into grapheme clusters with ICU and reports them as byte ranges into the
 * caller's text. The walking functions cut the text into windows short enough for 32-bit
 * positions, run a cursor over each and add the window's offset to what it reports; the first- and
 * last-cluster queries look at one window at their end of the text. A cursor points a break
 * iterator shared by its whole thread at the text, so a callback must not start another
 * segmentation while one is running.
 */
#include "zarvo/foundations/str_grapheme.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "zarvo/foundations/array.h"
#include "zarvo/foundations/str.h"

namespace zarvo {

namespace {

// Building a break iterator loads rules, so each thread keeps one and points it at each text.
class ClusterCursor {
 public:
  // The UText reads the bytes in place, so text must outlive the cursor. Its native positions are
  // byte offsets, which is why callers can use them to slice the text directly.
  explicit ClusterCursor(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&utext_, text.data(), static_cast<std::int64_t>(text.size()), &status);
    // setText does nothing once status holds a failure, so the single check below covers both
    // calls.
    iter().setText(&utext_, status);
    if (U_FAILURE(status)) {
      std::fputs("zarvo: grapheme segmentation failed\n", stderr);
      std::abort();
    }
  }
  ~ClusterCursor() { utext_close(&utext_); }
  ClusterCursor(const ClusterCursor&) = delete;
  ClusterCursor& operator=(const ClusterCursor&) = delete;

  icu::BreakIterator& iter() {
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
      UErrorCode status = U_ZERO_ERROR;
      std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
      if (U_FAILURE(status) || !made) {
        std::fputs("zarvo: no grapheme break rules\n", stderr);
        std::abort();
      }
      return made;
    }();
    return *it;
  }

 private:
  UText utext_ = UTEXT_INITIALIZER;
};

// Segmentation positions are 32-bit, so longer texts are segmented in windows that end on a
// code point boundary (a cluster spanning a window seam is split there).
constexpr std::size_t kWindow = std::size_t{1} << 30;

std::size_t window_len(std::string_view text, std::size_t at_most) {
  if (text.size() <= at_most) return text.size();
  // text[n] is in range because the size exceeds at_most. With at_most 4 and a two-byte character
  // at bytes 3 and 4, n steps back from 4 to 3.
  std::size_t n = at_most;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

// Stops when f returns false, and then answers false.
bool clusters_in_window(std::string_view text, std::size_t offset,
                        const std::function<bool(std::size_t, std::size_t)>& f) {
  ClusterCursor cursor(text);
  icu::BreakIterator& it = cursor.iter();
  std::int32_t start = it.first();
  for (std::int32_t end = it.next(); end != icu::BreakIterator::DONE; end = it.next()) {
    if (!f(offset + static_cast<std::size_t>(start), offset + static_cast<std::size_t>(end))) return false;
    start = end;
  }
  return true;
}

}  // namespace

void for_each_cluster_until(std::string_view text, const std::function<bool(std::size_t, std::size_t)>& f) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::string_view rest = text.substr(offset);
    const std::size_t n = window_len(rest, kWindow);
    if (!clusters_in_window(rest.substr(0, n), offset, f)) return;
    offset += n;
  }
}

void for_each_cluster(std::string_view text, const std::function<void(std::size_t, std::size_t)>& f) {
  for_each_cluster_until(text, [&](std::size_t s, std::size_t e) {
    f(s, e);
    return true;
  });
}

std::size_t str_first_cluster_len(std::string_view text) {
  if (text.empty()) return 0;
  text = text.substr(0, window_len(text, kWindow));
  ClusterCursor cursor(text);
  icu::BreakIterator& it = cursor.iter();
  it.first();
  const std::int32_t end = it.next();
  return end == icu::BreakIterator::DONE ? text.size() : static_cast<std::size_t>(end);
}

std::size_t str_last_cluster_start(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t base = 0;
  if (text.size() > kWindow) {
    // The base then moves forward off continuation bytes, not back, so the tail stays within
    // kWindow.
    base = text.size() - kWindow;
    while (base < text.size() && (static_cast<unsigned char>(text[base]) & 0xC0) == 0x80) ++base;
  }
  const std::string_view tail = text.substr(base);
  ClusterCursor cursor(tail);
  icu::BreakIterator& it = cursor.iter();
  it.last();
  // last() moved to the end of the tail, so one step back is the start of its last cluster.
  const std::int32_t start = it.previous();
  return base + (start == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(start));
}

StrResult<Array> str_clusters(std::string_view text) {
  Array out;
  bool too_many = false;
  for_each_cluster_until(text, [&](std::size_t s, std::size_t e) {
    // The assignment records why the walk stopped, and its negation is the false that stops it.
    if (out.size() == kMaxArrayLen) return !(too_many = true);
    out.push_back(Value::str(Str(text.substr(s, e - s))));
    return true;
  });
  if (too_many) return std::unexpected(array_too_large_error());
  return out;
}

}  // namespace zarvo
