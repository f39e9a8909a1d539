// The output tree a style's elements render into: leaves of text under nodes of formatting, affixes
// and display.

#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"

namespace zarvo::csl::detail {

// What a leaf was written as: a value or term, an element's prefix or suffix, or a delimiter
// between the outputs of a delimiting element. Punctuation merges by it where pieces meet.
enum class Piece : unsigned char { Text, Prefix, Suffix, Delimiter };

struct Out {
  std::string text;  // a leaf when `kids` is empty
  std::vector<Out> kids;
  std::optional<FontStyle> font_style;
  std::optional<FontVariant> font_variant;
  std::optional<FontWeight> font_weight;
  std::optional<TextDecoration> text_decoration;
  std::optional<VerticalAlign> vertical_align;
  bool flip = false;    // formatting that came from markup in a value: it toggles
  bool nocase = false;  // text-case leaves this text alone
  bool own_small_caps = false;  // a name part in small capitals of its own: upper case leaves it as written
  bool particle = false;  // a name's particle: title case leaves it as written
  bool close_quote = false;
  bool term = false;  // the text of a locale term
  bool as_typed = false;  // a cite's prefix or suffix: its punctuation stays as written
  Piece piece = Piece::Text;
  std::string link;     // the text is a link to this address (URLs and DOIs)
  bool quoted = false;  // shown in quotes: outer or inner ones by how deep it sits in others
  bool level_kept = false;  // quoted by a value's straight single marks: quotes inside keep the level around them
  Display display = Display::None;
  std::optional<std::size_t> entry;
  std::optional<std::size_t> transparent;  // a locator placeholder for this citation item
  bool leaf() const { return kids.empty() && !transparent; }
};

inline bool empty(const Out& o) {
  if (o.transparent) return false;
  if (o.kids.empty()) return o.text.empty();
  return std::all_of(o.kids.begin(), o.kids.end(), [](const Out& k) { return empty(k); });
}

inline Out leaf(std::string text, Piece piece = Piece::Text) {
  Out o;
  o.text = std::move(text);
  o.piece = piece;
  return o;
}

// The node itself when it has children, else a node made to hold it, so that more can be added.
inline Out& as_node(Out& o) {
  if (o.kids.empty()) {
    Out holder;
    holder.kids.push_back(std::move(o));
    o = std::move(holder);
  }
  return o;
}

inline void for_leaves(Out& o, const std::function<void(Out&)>& f) {
  if (o.transparent) return;
  if (o.kids.empty()) {
    f(o);
    return;
  }
  for (Out& k : o.kids) for_leaves(k, f);
}

inline std::string plain(const Out& o) {
  if (o.kids.empty()) return o.text;
  std::string s;
  for (const Out& k : o.kids) s += plain(k);
  return s;
}

// Drops the spaces that end the text of a tree; returns whether text is left.
inline bool trim_end(Out& o) {
  if (o.transparent) return true;
  for (auto it = o.kids.rbegin(); it != o.kids.rend(); ++it)
    if (trim_end(*it)) return true;
  if (!o.kids.empty()) return false;
  while (!o.text.empty() && o.text.back() == ' ') o.text.pop_back();
  return !o.text.empty();
}

}  // namespace zarvo::csl::detail
