// Scope selectors, themes read from property lists, and the style of a scope stack.

#include <cmath>

#include "plist.h"
#include "zarvo/highlight/highlight.h"

namespace zarvo::highlight {

// ---- selectors ------------------------------------------------------------------------------------

namespace {

// The words are views into `text`, so the caller must keep that storage alive. Runs of blanks
// count as one separator, and the `j > i` test drops the empty word left by trailing blanks: " a
// b " gives "a" and "b".
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < text.size() && !(text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) ++j;
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// Whether `scope` starts with the atoms of `prefix`.
bool has_prefix(std::string_view scope, std::string_view prefix) {
  if (scope.size() < prefix.size() || scope.compare(0, prefix.size(), prefix) != 0) return false;
  // A match must end on an atom boundary: "string" matches "string" and "string.quoted" but not
  // "stringx". The index is in range because the sizes differ here and the shorter case has
  // already returned.
  return scope.size() == prefix.size() || scope[prefix.size()] == '.';
}

std::size_t atom_count(std::string_view prefix) {
  std::size_t n = 1;
  for (char c : prefix) n += c == '.';
  return n;
}

// The score of a path matched right to left, each prefix as deep as it can be.
std::optional<double> path_score(const ScopeSelectors::Path& path, std::span<const std::string> stack) {
  if (path.prefixes.empty()) return std::nullopt;
  double score = 0;
  // `limit` is the number of stack entries still open to the remaining prefixes. It only goes
  // down, so each earlier prefix has to match strictly below the one after it.
  std::size_t limit = stack.size();
  for (std::size_t k = path.prefixes.size(); k-- > 0;) {
    bool found = false;
    while (limit > 0) {
      --limit;
      if (has_prefix(stack[limit], path.prefixes[k])) {
        // A match weighs its atom count times 8 to the power of its stack index, so depth counts
        // before length. For "source string" on {"source.c", "string.quoted"}, "string" adds 1 * 8
        // and "source" adds 1 * 1, giving 9, while "string" alone scores 8. One atom is outweighed
        // by up to seven atoms one level lower only when those are more than eight times rarer in
        // depth, which cannot occur: 8 beats 7.
        score += static_cast<double>(atom_count(path.prefixes[k])) * std::pow(8.0, static_cast<double>(limit));
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  return score;
}

}  // namespace

std::expected<ScopeSelectors, std::string> ScopeSelectors::parse(std::string_view text) {
  ScopeSelectors out;
  std::size_t start = 0;
  // With `<=`, an empty piece at the very end is visited too, and the loop still ends because
  // `start` then becomes size + 1.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    Alternative alt;
    // `current` may point into `alt.excluded`, which can move its elements when it grows. That is
    // harmless only because the pointer is set anew right after each growth.
    Path* current = &alt.path;
    for (std::string_view word : split_words(text.substr(start, comma - start))) {
      if (word == "-") {
        alt.excluded.emplace_back();
        current = &alt.excluded.back();
        continue;
      }
      for (char c : word) {
        if (c == '(' || c == ')' || c == '|' || c == '&')
          return std::unexpected("unsupported scope selector `" + std::string(text) + "`");
      }
      current->prefixes.emplace_back(word);
    }
    // Pieces without a path, such as the one after a trailing comma, add nothing. An empty text
    // therefore parses to a selector list that matches no stack.
    if (!alt.path.prefixes.empty()) out.alternatives_.push_back(std::move(alt));
    start = comma + 1;
  }
  return out;
}

std::optional<double> ScopeSelectors::score(std::span<const std::string> stack) const {
  std::optional<double> best;
  for (const Alternative& alt : alternatives_) {
    auto s = path_score(alt.path, stack);
    if (!s) continue;
    bool excluded = false;
    // An exclusion cancels only its own alternative. In "string - string.quoted.single, constant",
    // a single-quoted string can still be matched through "constant".
    for (const Path& ex : alt.excluded) excluded = excluded || path_score(ex, stack).has_value();
    if (excluded) continue;
    if (!best || *s > *best) best = s;
  }
  return best;
}

// ---- colours and themes -------------------------------------------------------------------------------

std::optional<Rgba> parse_hex_color(std::string_view text) {
  if (text.empty() || text[0] != '#') return std::nullopt;
  text.remove_prefix(1);
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Every character is checked here first, so the -1 of `digit` cannot reach the arithmetic in
  // `pair` and `one`.
  for (char c : text)
    if (digit(c) < 0) return std::nullopt;
  auto pair = [&](std::size_t i) { return static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])); };
  // Multiplying by 17 doubles the digit, so "a" becomes 10 * 17 = 170, which is 0xaa.
  auto one = [&](std::size_t i) { return static_cast<std::uint8_t>(digit(text[i]) * 17); };
  switch (text.size()) {
    case 3: return Rgba{one(0), one(1), one(2), 255};
    case 4: return Rgba{one(0), one(1), one(2), one(3)};
    case 6: return Rgba{pair(0), pair(2), pair(4), 255};
    case 8: return Rgba{pair(0), pair(2), pair(4), pair(6)};
    default: return std::nullopt;
  }
}

namespace {

// Unknown words are skipped and the result always holds a value. An empty string gives 0, which in
// `style_for` counts as a set style and can clear bold or italic, unlike a missing fontStyle
// entry.
std::optional<std::uint8_t> parse_font_style(std::string_view text) {
  std::uint8_t bits = 0;
  for (std::string_view w : split_words(text)) {
    if (w == "bold") bits |= kBold;
    else if (w == "italic") bits |= kItalic;
    else if (w == "underline") bits |= kUnderline;
  }
  return bits;
}

std::optional<Rgba> color_entry(const PlistNode& dict, std::string_view key) {
  const PlistNode* n = dict.get(key);
  if (!n || n->kind != PlistNode::Kind::String) return std::nullopt;
  return parse_hex_color(n->text);
}

std::string string_entry(const PlistNode& dict, std::string_view key) {
  const PlistNode* n = dict.get(key);
  return n && n->kind == PlistNode::Kind::String ? n->text : std::string();
}

}  // namespace

std::expected<Theme, std::string> theme_from_plist(std::string_view bytes) {
  if (bytes.size() > (std::size_t{64} << 20)) return std::unexpected(std::string("the file is too large"));
  auto root = parse_plist(bytes);
  if (!root) return std::unexpected(std::move(root.error()));
  // `top` and the node pointers taken from it below borrow from the tree held by `root`, so `root`
  // has to outlive the loop.
  const PlistNode& top = **root;
  if (top.kind != PlistNode::Kind::Dict) return std::unexpected(std::string("the theme is not a dictionary"));
  Theme theme;
  theme.name = string_entry(top, "name");
  theme.author = string_entry(top, "author");
  const PlistNode* settings = top.get("settings");
  if (!settings || settings->kind != PlistNode::Kind::Array)
    return std::unexpected(std::string("the theme has no settings array"));
  for (const auto& item : settings->items) {
    if (item->kind != PlistNode::Kind::Dict) return std::unexpected(std::string("a theme item is not a dictionary"));
    const PlistNode* values = item->get("settings");
    // This comes before the scope is looked at, so an item without a settings dictionary is
    // skipped even if its scope has the wrong type.
    if (!values || values->kind != PlistNode::Kind::Dict) continue;
    const PlistNode* scope = item->get("scope");
    if (!scope) {
      // The item without a scope holds the global settings.
      theme.settings.foreground = color_entry(*values, "foreground");
      theme.settings.background = color_entry(*values, "background");
      continue;
    }
    if (scope->kind != PlistNode::Kind::String) return std::unexpected(std::string("a theme scope is not a string"));
    auto selectors = ScopeSelectors::parse(scope->text);
    if (!selectors) continue;  // a selector form this reader does not know styles nothing
    ThemeItem out{std::move(*selectors), {}};
    out.style.foreground = color_entry(*values, "foreground");
    out.style.background = color_entry(*values, "background");
    if (const PlistNode* fs = values->get("fontStyle"); fs && fs->kind == PlistNode::Kind::String)
      out.style.font_style = parse_font_style(fs->text);
    theme.items.push_back(std::move(out));
  }
  return theme;
}

Style ThemeHighlighter::default_style() const {
  Style s;
  if (theme_->settings.foreground) s.foreground = *theme_->settings.foreground;
  if (theme_->settings.background) s.background = *theme_->settings.background;
  return s;
}

Style ThemeHighlighter::style_for(std::span<const std::string> stack) const {
  Style s = default_style();
  // Matching scores are never negative, so -1 lets the first match in. The three scores are kept
  // apart so that one item can supply the foreground and another the font style.
  double best_fg = -1, best_bg = -1, best_fs = -1;
  for (const ThemeItem& item : theme_->items) {
    auto score = item.scope.score(stack);
    if (!score) continue;
    // `>=` makes the later item win a tie, so the order of the items in the theme matters.
    if (item.style.foreground && *score >= best_fg) {
      best_fg = *score;
      s.foreground = *item.style.foreground;
    }
    if (item.style.background && *score >= best_bg) {
      best_bg = *score;
      s.background = *item.style.background;
    }
    if (item.style.font_style && *score >= best_fs) {
      best_fs = *score;
      s.font_style = *item.style.font_style;
    }
  }
  return s;
}

}  // namespace zarvo::highlight
