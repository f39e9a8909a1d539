#include "zarvo/text/engine/hyphenation.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "hyphen_patterns.h"
#include "word_map.h"
#include "zarvo/text/engine/utf16_text.h"
#include "zarvo/utils/utf8.h"
#include "zarvo_hyphen_pattern_file.h"

namespace zarvo {
namespace {

struct PatternEntry {
  const char* code;
  const char* file;
  int left_min;
  int right_min;
};

// Generated at configure time from hyphen_patterns.tsv: the languages whose file is installed.
constexpr PatternEntry kPatterns[] = {
#include "hyphen_table.inc"
    {nullptr, nullptr, 0, 0},
};
constexpr std::size_t kPatternCount = sizeof(kPatterns) / sizeof(kPatterns[0]) - 1;

// Longer words are left whole: no real word is this long, and the matcher's work grows with it.
constexpr std::size_t kMaxWordBytes = 256;
// The words remembered per thread before the memory starts afresh.
constexpr std::size_t kMaxCachedWords = std::size_t{1} << 15;

struct LoadedPatterns {
  std::once_flag once;
  std::unique_ptr<HyphenPatterns> patterns;
};

std::array<LoadedPatterns, kPatternCount + 1>& loaded() {
  static std::array<LoadedPatterns, kPatternCount + 1> table;
  return table;
}

const PatternEntry* find_entry(std::string_view lang, std::size_t* index) {
  for (std::size_t i = 0; i < kPatternCount; ++i) {
    if (lang == kPatterns[i].code) {
      *index = i;
      return &kPatterns[i];
    }
  }
  return nullptr;
}

// The pattern file in UTF-8: its first line names its character set, and the matcher reads
// UTF-8 files character by character, so every file is converted once on load.
std::string pattern_text_utf8(std::string_view bytes) {
  const std::size_t eol = bytes.find('\n');
  std::string charset(bytes.substr(0, eol == std::string_view::npos ? bytes.size() : eol));
  while (!charset.empty() && (charset.back() == '\r' || charset.back() == ' ')) charset.pop_back();
  const std::string_view body = eol == std::string_view::npos ? std::string_view{} : bytes.substr(eol + 1);
  if (charset == "UTF-8") return std::string(bytes);
  if (charset.starts_with("ISO8859-")) charset = "ISO-8859-" + charset.substr(8);
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t need = ucnv_convert("UTF-8", charset.c_str(), nullptr, 0, body.data(),
                                         static_cast<std::int32_t>(body.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
  std::string out = "UTF-8\n";
  const std::size_t head = out.size();
  out.resize(head + static_cast<std::size_t>(need) + 1);
  status = U_ZERO_ERROR;
  const std::int32_t got = ucnv_convert("UTF-8", charset.c_str(), out.data() + head, need + 1, body.data(),
                                        static_cast<std::int32_t>(body.size()), &status);
  if (U_FAILURE(status)) return {};
  out.resize(head + static_cast<std::size_t>(got));
  return out;
}

const HyphenPatterns* patterns_for(std::string_view lang) {
  std::size_t index = 0;
  const PatternEntry* entry = find_entry(lang, &index);
  if (!entry) return nullptr;
  LoadedPatterns& slot = loaded()[index];
  std::call_once(slot.once, [&] {
    const std::string text = pattern_text_utf8(zarvo_hyphen_pattern_file(entry->file));
    if (text.empty()) return;
    slot.patterns = std::make_unique<HyphenPatterns>(parse_hyphen_patterns(text, entry->left_min, entry->right_min));
  });
  return slot.patterns.get();
}

}  // namespace

namespace {
std::vector<std::size_t> points_of(const HyphenPatterns& patterns, std::string_view word);
}  // namespace

bool hyphenation_knows(std::string_view lang) {
  std::size_t index = 0;
  return find_entry(lang, &index) != nullptr;
}

std::vector<std::string_view> hyphenation_languages() {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < kPatternCount; ++i) out.emplace_back(kPatterns[i].code);
  return out;
}

std::span<const std::size_t> hyphenation_points_view(std::string_view word, std::string_view lang) {
  if (word.empty() || word.size() > kMaxWordBytes) return {};
  // Text repeats its words: each (language, word) is worked out once per thread.
  struct LangCache {
    std::string lang;
    const HyphenPatterns* patterns = nullptr;
    WordMap<std::vector<std::size_t>> points;
  };
  thread_local std::vector<std::unique_ptr<LangCache>> caches;
  LangCache* cache = nullptr;
  for (const auto& c : caches)
    if (c->lang == lang) cache = c.get();
  if (!cache) {
    const HyphenPatterns* patterns = patterns_for(lang);
    if (!patterns) return {};
    caches.push_back(std::make_unique<LangCache>());
    cache = caches.back().get();
    cache->lang.assign(lang);
    cache->patterns = patterns;
  }
  // A word of fewer characters than the shortest start and end together has no point (and
  // has no more characters than bytes): most short words are answered without a lookup.
  const HyphenPatterns& patterns = *cache->patterns;
  if (static_cast<long long>(word.size()) < static_cast<long long>(patterns.left_min) + patterns.right_min) return {};
  if (const auto* points = cache->points.find(word)) return *points;
  if (cache->points.size() >= kMaxCachedWords) cache->points.clear();
  return cache->points.insert(word, points_of(*cache->patterns, word));
}

std::vector<std::size_t> hyphenation_points(std::string_view word, std::string_view lang) {
  const std::span<const std::size_t> points = hyphenation_points_view(word, lang);
  return {points.begin(), points.end()};
}

namespace {
std::vector<std::size_t> points_of(const HyphenPatterns& patterns, std::string_view word) {
  // The patterns are lower case. A letter whose lower case has another length would shift
  // the offsets; such a word is left whole.
  std::string lower;
  lower.reserve(word.size());
  for (std::size_t i = 0; i < word.size();) {
    const auto [c, len] = decode_utf8_at(word, i);
    const std::size_t before = lower.size();
    utf8_append(lower, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
    if (lower.size() - before != len) return {};
    i += len;
  }
  return hyphenate_with(patterns, lower);
}

}  // namespace

}  // namespace zarvo
