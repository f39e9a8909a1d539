#pragma once

// Syntax highlighting of source text, line by line: grammars in the Sublime syntax format
// (YAML), themes in the TextMate theme format (XML property lists), and the style of a stack
// of scopes under a theme. Everything a grammar or a theme file can make endless is bounded:
// regex backtracking, include and context-stack depth, the steps spent on one line, the length
// of a line and the expansion of YAML aliases. A line that reaches a limit is an error of that
// line; the state carried to the next line is then the one from before it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::highlight {

// ---- styles and scopes ---------------------------------------------------------------------------

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

inline constexpr std::uint8_t kBold = 1;
inline constexpr std::uint8_t kUnderline = 2;
inline constexpr std::uint8_t kItalic = 4;

struct Style {
  Rgba foreground;
  Rgba background{255, 255, 255, 255};
  std::uint8_t font_style = 0;  // kBold | kUnderline | kItalic
  friend bool operator==(const Style&, const Style&) = default;
};

// A stack of scope names ("source.c", "comment.line.c"), outermost first.
using ScopeStack = std::vector<std::string>;

// Alternatives separated by commas; each a path of scope prefixes matched against a stack in
// order (not necessarily adjacent), optionally followed by exclusions ("a b - c").
class ScopeSelectors {
 public:
  static std::expected<ScopeSelectors, std::string> parse(std::string_view text);
  // How well the best alternative matches the stack: deeper and longer matches score higher;
  // nothing when no alternative matches.
  std::optional<double> score(std::span<const std::string> stack) const;

  struct Path {
    std::vector<std::string> prefixes;
  };
  struct Alternative {
    Path path;
    std::vector<Path> excluded;
  };

 private:
  std::vector<Alternative> alternatives_;
};

// ---- themes -----------------------------------------------------------------------------------------

struct StyleModifier {
  std::optional<Rgba> foreground;
  std::optional<Rgba> background;
  std::optional<std::uint8_t> font_style;
};
struct ThemeItem {
  ScopeSelectors scope;
  StyleModifier style;
};
struct ThemeSettings {
  std::optional<Rgba> foreground;
  std::optional<Rgba> background;
};
struct Theme {
  std::string name;
  std::string author;
  ThemeSettings settings;
  std::vector<ThemeItem> items;
};

// A theme from the bytes of a TextMate theme file; the error tells what is wrong.
std::expected<Theme, std::string> theme_from_plist(std::string_view bytes);
// "#rgb", "#rrggbb" or "#rrggbbaa".
std::optional<Rgba> parse_hex_color(std::string_view text);

// The style of a scope stack: for each attribute, the item whose selector matches best (a
// later item wins a tie), else the theme's settings.
class ThemeHighlighter {
 public:
  explicit ThemeHighlighter(const Theme& theme) : theme_(&theme) {}
  Style style_for(std::span<const std::string> stack) const;
  Style default_style() const;

 private:
  const Theme* theme_;
};

// ---- grammars ---------------------------------------------------------------------------------------

class SyntaxDefinition;
using SyntaxRef = std::shared_ptr<const SyntaxDefinition>;

// One grammar from the text of a Sublime syntax file. Every regex is checked here.
std::expected<SyntaxRef, std::string> parse_syntax_definition(std::string_view text);
const std::string& syntax_name(const SyntaxDefinition& syntax);
const std::vector<std::string>& syntax_extensions(const SyntaxDefinition& syntax);
const std::string& syntax_scope(const SyntaxDefinition& syntax);

// An ordered collection of grammars; later ones win lookups.
class SyntaxSet {
 public:
  // By file extension first, then by name, ASCII case ignored, the last added first.
  const SyntaxDefinition* find_by_token(std::string_view token) const;
  // By top-level scope ("source.c"), the last added first, then in the set this one was built
  // over (so that grammars of one's own can embed built-in ones).
  const SyntaxDefinition* find_by_scope(std::string_view scope) const;
  std::span<const SyntaxRef> syntaxes() const { return syntaxes_; }

  // The grammars carried in the program; "Plain Text" first. Built on first use.
  static const SyntaxSet& builtin();

 private:
  friend class SyntaxSetBuilder;
  std::vector<SyntaxRef> syntaxes_;
  const SyntaxSet* base_ = nullptr;
};

// Every context that a grammar of the set includes, pushes or sets exists; else a message
// naming the first that does not.
std::optional<std::string> unresolved_reference(const SyntaxSet& set);

class SyntaxSetBuilder {
 public:
  void add(SyntaxRef syntax) { syntaxes_.push_back(std::move(syntax)); }
  // `base`, when given, must outlive the set; it answers scope references the set cannot.
  std::shared_ptr<const SyntaxSet> build(const SyntaxSet* base = nullptr) &&;

 private:
  std::vector<SyntaxRef> syntaxes_;
};

// ---- highlighting -------------------------------------------------------------------------------------

// The limits of one highlighter.
inline constexpr std::size_t kMaxLineBytes = 16 * 1024;
inline constexpr std::size_t kMaxContextDepth = 128;
inline constexpr std::size_t kMaxIncludeDepth = 32;
// After this many lines have failed, a highlighter takes no more lines: a grammar that reaches
// a limit on every line would otherwise cost that limit once per line.
inline constexpr std::size_t kMaxFailedLines = 16;

struct ScopedRegion {
  ScopeStack scopes;
  std::string_view text;
};
struct Region {
  Style style;
  std::string_view text;
};

// The parse state of one text, carried from line to line. The set must hold the grammar and
// outlive the highlighter, as must the theme.
class LineHighlighter {
 public:
  LineHighlighter(const SyntaxSet& set, const SyntaxDefinition& syntax, const Theme& theme);
  ~LineHighlighter();
  LineHighlighter(const LineHighlighter&) = delete;
  LineHighlighter& operator=(const LineHighlighter&) = delete;

  // The regions covering the line (given without its terminator), in order, adjacent regions
  // of equal style merged; the texts point into `line`.
  std::expected<std::vector<Region>, std::string> highlight_line(std::string_view line);
  // The same before styling: each piece with its scope stack.
  std::expected<std::vector<ScopedRegion>, std::string> scope_line(std::string_view line);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zarvo::highlight
