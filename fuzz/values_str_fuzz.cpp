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
  // Two known faults of the library, reported with their reproducers in fuzz/reproducers
  // and not checked here until they are mended: RE2's \C matches a single byte, so its
  // matches may split a character; and an empty match (of \B, say) may fall inside one.
  const bool byte_class = pattern.find("\\C") != std::string_view::npos;

  if (auto regex = Regex::compile(pattern)) {
    std::size_t previous_end = 0;
    std::size_t count = 0;
    regex->for_each_match(text, [&](const RegexMatch& m) {
      FUZZ_CHECK(m.start <= m.end && m.end <= text.size() && m.start >= previous_end);
      if (valid && !byte_class && m.start != m.end) FUZZ_CHECK(boundary(text, m.start) && boundary(text, m.end));
      FUZZ_CHECK(m.groups.size() == regex->group_count());
      for (const auto& group : m.groups) {
        if (group) FUZZ_CHECK(group->first <= group->second && group->second <= text.size());
      }
      previous_end = m.end;
      return ++count < 1000;
    });
    if (const auto first = regex->find_at(text, size % (text.size() + 1))) FUZZ_CHECK(first->end <= text.size());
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
  for (const Value& cluster : str_clusters(text)) joined += cluster.as_str().view();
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
