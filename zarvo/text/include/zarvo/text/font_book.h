#pragma once

// The catalogue of the font faces a compilation may use, and the choice of a face by family
// and variant. The book holds descriptions only; turning a book index into a font is the
// embedding application's business.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

enum class FontStyle : std::uint8_t { Normal = 0, Italic = 1, Oblique = 2 };

struct FontVariant {
  FontStyle style = FontStyle::Normal;
  std::uint16_t weight = 400;    // 100..900
  std::uint16_t stretch = 1000;  // thousandths of the normal width
  friend bool operator==(const FontVariant&, const FontVariant&) = default;
};

inline constexpr std::uint32_t kFontMonospace = 1u << 0;
inline constexpr std::uint32_t kFontSerif = 1u << 1;

// Alternating counts of absent and present code points from 0 upwards, absent first.
using Coverage = std::vector<std::uint32_t>;
Coverage coverage_from_codepoints(std::vector<std::uint32_t> codepoints);
bool coverage_contains(const Coverage& coverage, std::uint32_t c);
// Whether the coverage holds every one of the characters, given in ascending order.
bool coverage_contains_all(const Coverage& coverage, std::span<const std::uint32_t> chars);
// Sets `held[k]` for each of the characters (given in ascending order) that the coverage holds;
// `held` is as long as `chars`.
void coverage_mark(const Coverage& coverage, std::span<const std::uint32_t> chars, std::vector<bool>& held);

// What is said of text that no face of the book can draw: "no font could be found for some
// characters: " and the first eight of them, in order.
std::string uncovered_chars_message(std::span<const char32_t> chars);

struct FontInfo {
  std::string family;  // letter case as found in the font
  FontVariant variant;
  std::uint32_t flags = 0;
  Coverage coverage;
};

class FontBook {
 public:
  void push(FontInfo info);
  const FontInfo* info(std::size_t index) const;
  std::size_t size() const { return infos_.size(); }
  // The faces of each family, by lower-case family name in ascending order.
  const std::map<std::string, std::vector<std::size_t>, std::less<>>& families() const { return families_; }
  // The best face of a family; the name must already be lower-cased, it is used as given.
  std::optional<std::size_t> select(std::string_view family, FontVariant variant) const;
  // A face that can draw the text's first character that is not white space, ranked by
  // likeness to `like` (the font already in use, when there is one), then by variant. The
  // faces in `skip` (ones that failed to load, say) are passed over.
  std::optional<std::size_t> select_fallback(const FontInfo* like, FontVariant variant, std::string_view text,
                                             std::span<const std::size_t> skip = {}) const;
  // Files the faces of `family` under a second name too, for a family whose files name it
  // differently from the documents (the Debian Libertine files say "Linux Libertine O").
  // Both names are keys (lower case); an unknown family or a taken alias changes nothing.
  void alias(std::string_view alias_key, std::string_view family_key);

 private:
  std::vector<FontInfo> infos_;
  std::map<std::string, std::vector<std::size_t>, std::less<>> families_;
};

// A family name lower-cased with the full Unicode mapping, the book's key form.
std::string font_family_key(std::string_view family);

}  // namespace zarvo
