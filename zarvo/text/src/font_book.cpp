#include "zarvo/text/font_book.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace zarvo {

Coverage coverage_from_codepoints(std::vector<std::uint32_t> codepoints) {
  std::sort(codepoints.begin(), codepoints.end());
  codepoints.erase(std::unique(codepoints.begin(), codepoints.end()), codepoints.end());
  Coverage runs;
  std::uint32_t cursor = 0;
  for (std::uint32_t c : codepoints) {
    if (c == cursor && !runs.empty()) {
      ++runs.back();
    } else {
      runs.push_back(c - cursor);
      runs.push_back(1);
    }
    cursor = c + 1;
  }
  return runs;
}

bool coverage_contains(const Coverage& coverage, std::uint32_t c) {
  std::uint64_t start = 0;
  bool present = false;
  for (std::uint32_t n : coverage) {
    if (c < start + n) return present;
    present = !present;
    start += n;
  }
  return false;
}

std::string font_family_key(std::string_view family) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(family.data(), static_cast<std::int32_t>(family.size())));
  std::string out;
  u.toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

void FontBook::push(FontInfo info) {
  families_[font_family_key(info.family)].push_back(infos_.size());
  infos_.push_back(std::move(info));
}

const FontInfo* FontBook::info(std::size_t index) const {
  return index < infos_.size() ? &infos_[index] : nullptr;
}

void FontBook::alias(std::string_view alias_key, std::string_view family_key) {
  auto it = families_.find(family_key);
  if (it == families_.end() || families_.contains(alias_key)) return;
  std::vector<std::size_t> indices = it->second;
  families_.emplace(std::string(alias_key), std::move(indices));
}

namespace {

// Style first, then width, then weight; smaller is closer.
std::tuple<int, double, std::uint16_t> distance(FontVariant face, FontVariant want) {
  const int style = face.style == want.style ? 0
                    : (face.style != FontStyle::Normal && want.style != FontStyle::Normal) ? 1
                                                                                           : 2;
  const double stretch = std::abs(face.stretch / 1000.0 - want.stretch / 1000.0);
  const auto weight = static_cast<std::uint16_t>(face.weight > want.weight ? face.weight - want.weight
                                                                           : want.weight - face.weight);
  return {style, stretch, weight};
}

}  // namespace

std::optional<std::size_t> FontBook::select(std::string_view family, FontVariant variant) const {
  auto it = families_.find(family);
  if (it == families_.end() || it->second.empty()) return std::nullopt;
  std::size_t best = it->second.front();
  auto best_key = distance(infos_[best].variant, variant);
  for (std::size_t i : it->second) {
    auto key = distance(infos_[i].variant, variant);
    if (key < best_key) best = i, best_key = key;  // ties keep the earlier face
  }
  return best;
}

}  // namespace zarvo
