// The value library's string and regex functions. The input's first line is a pattern, the
// rest the text searched. Every match lies in the text on character boundaries, groups
// inside their match, matches in order; an escaped text matches itself; grapheme clusters
// put back together give the text; byte indices resolve to boundaries or fail.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "zarvo/foundations/regex.h"
#include "zarvo/foundations/str.h"

namespace {

bool boundary(std::string_view text, std::size_t at) {
  return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) != 0x80);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarvo;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view pattern = input.substr(0, newline);
  const std::string_view text = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  const bool valid = utf8_valid(text);

  if (auto regex = Regex::compile(pattern)) {
    std::size_t previous_end = 0;
    std::size_t count = 0;
    regex->for_each_match(text, [&](const RegexMatch& m) {
      FUZZ_CHECK(m.start <= m.end && m.end <= text.size() && m.start >= previous_end);
      if (valid) FUZZ_CHECK(boundary(text, m.start) && boundary(text, m.end));
      FUZZ_CHECK(m.groups.size() == regex->group_count());
      for (const auto& group : m.groups) {
        if (!group) continue;
        FUZZ_CHECK(m.start <= group->first && group->first <= group->second && group->second <= m.end);
        if (valid) FUZZ_CHECK(boundary(text, group->first) && boundary(text, group->second));
      }
      previous_end = m.end;
      return ++count < 1000;
    });
    const std::size_t from = size % (text.size() + 1);
    if (const auto first = regex->find_at(text, from)) {
      FUZZ_CHECK(first->start >= from && first->start <= first->end && first->end <= text.size());
      if (valid) FUZZ_CHECK(boundary(text, first->start) && boundary(text, first->end));
    }
    (void)regex->ends_with(text);
  } else {
    FUZZ_CHECK(!regex.error().empty());
  }

  if (!valid) return 0;
  // An escaped text is a pattern for exactly that text.
  const Str escaped = regex_escape(text);
  auto literal = Regex::compile(escaped.view());
  FUZZ_CHECK(literal.has_value());
  const auto found = literal->find_at(text, 0);
  FUZZ_CHECK(found && found->start == 0 && found->end == text.size());

  std::string joined;
  const auto clusters = str_clusters(text);
  FUZZ_CHECK(clusters.has_value());  // the input is far shorter than an array's bound
  for (const Value& cluster : *clusters) joined += cluster.as_str().view();
  FUZZ_CHECK(joined == text);
  if (!text.empty()) {
    FUZZ_CHECK(str_first_cluster_len(text) > 0 && str_first_cluster_len(text) <= text.size());
    FUZZ_CHECK(str_last_cluster_start(text) < text.size() && boundary(text, str_last_cluster_start(text)));
  }
  for (std::int64_t index : {std::int64_t(size), -std::int64_t(size % 7), std::int64_t(pattern.size())}) {
    if (const auto at = str_locate(text, index)) FUZZ_CHECK(*at <= text.size() && boundary(text, *at));
  }
  return 0;
}
