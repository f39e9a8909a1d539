// The highlighting of raw text: the memoised pass that turns a raw element into `raw.line`
// elements, the loaders of theme and syntax files, the engine's own highlighting of its markup
// and code, and the content of one styled piece.

#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/str.h"
#include "zarvo/foundations/utility_funcs.h"
#include "zarvo/syntax/located.h"
#include "zarvo/syntax/parser.h"
#include "zarvo/text/decoration.h"
#include "line_terminator.h"
#include "zarvo/text/raw.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/utils/memo.h"
#include "zarvo/visualize/color.h"

namespace zarvo {

namespace {

// Makes a cache key from the paths and the contents of the files. Using the digest of the bytes
// means that a file changed under the same path gets a new key. Each list is preceded by its
// length, so that entries cannot move from one list to the other and still give the same input.
Hash128 digest_key(std::string_view tag, std::span<const Str> paths, std::span<const Bytes> data) {
  Hasher h;
  h.write_str(tag);
  h.write_size(paths.size());
  for (const Str& p : paths) h.write_str(p.view());
  h.write_size(data.size());
  for (const Bytes& b : data) {
    const Hash128 d = b.digest();
    h.write_u64(d.lo);
    h.write_u64(d.hi);
  }
  return h.finish();
}

std::string quoted_reason(std::string_view what, std::string_view path, std::string_view reason) {
  return std::string(what) + "`" + std::string(path) + "` (" + std::string(reason) + ")";
}

}  // namespace

// ---- loaders ------------------------------------------------------------------------------------

std::expected<SharedTheme, Str> load_theme(std::string_view path, const Bytes& bytes) {
  // The cached type is the whole expected, so a failed parse is a result like any other. Its
  // message quotes the path, which is one reason the path belongs in the key.
  static Memo<std::expected<SharedTheme, Str>> cache("load_theme", std::size_t{16} << 20);
  const Str p(path);
  return cache.call(digest_key("theme", std::span(&p, 1), std::span(&bytes, 1)),
                    [&]() -> std::expected<SharedTheme, Str> {
                      auto theme = highlight::theme_from_plist(bytes.view());
                      if (!theme) return std::unexpected(Str(quoted_reason("failed to parse theme file ", path, theme.error())));
                      return std::make_shared<const highlight::Theme>(std::move(*theme));
                    });
}

// Builds one set from all the files together. The first file that is not UTF-8 or does not parse
// ends the work with an error; with lists of different lengths, only the pairs both can supply are
// read.
std::expected<SharedSyntaxSet, Str> load_syntaxes(std::span<const Str> paths, std::span<const Bytes> data) {
  static Memo<std::expected<SharedSyntaxSet, Str>> cache("load_syntaxes", std::size_t{64} << 20);
  return cache.call(digest_key("syntaxes", paths, data), [&]() -> std::expected<SharedSyntaxSet, Str> {
    highlight::SyntaxSetBuilder builder;
    const std::size_t n = std::min(paths.size(), data.size());
    for (std::size_t i = 0; i < n; ++i) {
      const std::string_view text = data[i].view();
      if (!utf8_valid(text)) return std::unexpected(Str("file is not valid utf-8"));
      auto syntax = highlight::parse_syntax_definition(text);
      if (!syntax)
        return std::unexpected(Str(quoted_reason("failed to parse syntax file ", paths[i].view(), syntax.error())));
      builder.add(std::move(*syntax));
    }
    SharedSyntaxSet set = std::move(builder).build(&highlight::SyntaxSet::builtin());
    // A reference to a context that no file of the set defines is a fault of the files, found
    // here rather than left to fail silently while highlighting.
    if (auto missing = highlight::unresolved_reference(*set))
      return std::unexpected(Str(quoted_reason("failed to parse syntax file ", paths.empty() ? "" : paths.back().view(), *missing)));
    return set;
  });
}

// ---- pieces -----------------------------------------------------------------------------------

Content styled_piece(std::string_view text, Span span, std::size_t offset, const highlight::Style& style,
                     highlight::Rgba reference) {
  // Wraps the text from the inside out: first the style list, then strong, emphasis and underline.
  // A bold, underlined piece is therefore an underline around a strong element around the styled
  // text. A piece with offset 0, the reference colour and no font style stays plain text.
  Content out = pack_text(Str(text));
  out.set_span(span);
  Styles styles;
  if (offset != 0) styles.set(text::span_offset.property(static_cast<std::uint64_t>(offset)));
  // The reference colour is left unset, so such text takes the fill of its surroundings. Other
  // colours are set explicitly, with channels scaled from 0..255 to 0..1: 51 becomes 0.2.
  if (style.foreground != reference) {
    const highlight::Rgba& c = style.foreground;
    styles.set(text::fill.property(
        TextFill{Paint::solid(make_rgb(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f))}));
  }
  if (!styles.empty()) out = content_styled_with_list(std::move(out), std::move(styles));
  if (style.font_style & highlight::kBold) out = pack(StrongElem{Settable<std::int64_t>(), std::move(out)});
  if (style.font_style & highlight::kItalic) out = pack(EmphElem{std::move(out)});
  if (style.font_style & highlight::kUnderline) {
    UnderlineElem u;
    u.body = std::move(out);
    out = pack(std::move(u));
  }
  return out;
}

namespace {

Content make_line(std::int64_t number, std::int64_t count, Str text, Content body, Span span) {
  Content line = pack(RawLineElem{number, count, std::move(text), std::move(body)});
  line.set_span(span);
  return line;
}

highlight::Style plain_style(highlight::Rgba foreground) {
  highlight::Style s;
  s.foreground = foreground;
  return s;
}

// The fallback when no grammar is found: each line becomes a single unstyled piece, numbered from
// 1.
CowVec<Content> plain_lines(const CowVec<RawLine>& lines) {
  CowVec<Content> out;
  const auto count = static_cast<std::int64_t>(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Content text = pack_text(lines[i].text);
    text.set_span(lines[i].span);
    out.push_back(make_line(static_cast<std::int64_t>(i) + 1, count, lines[i].text, std::move(text), lines[i].span));
  }
  return out;
}

// ---- the engine's own highlighting ----------------------------------------------------------------

// A walk over the syntax tree that styles every leaf by the scopes of its ancestors and hands
// out one `raw.line` per line of the text.
struct MarkupWalk {
  // Points into the string that engine_lines joins, which must outlive the walk. The byte
  // positions below all count from its start.
  std::string_view text;
  const highlight::ThemeHighlighter& theme;
  highlight::Rgba reference;
  const CowVec<RawLine>& lines;
  std::int64_t count;
  // Scopes of the ancestors of the current node, outermost first; visit pushes and pops them in
  // pairs.
  highlight::ScopeStack scopes;
  CowVec<Content> pieces;
  std::size_t line = 0;
  std::size_t line_start = 0;
  // Where the next leaf begins. Leaves carry only a length here, so they must be visited in text
  // order for this to stay right.
  std::size_t offset = 0;
  CowVec<Content> out;

  // A line index past the given lines gets a detached span instead of reading out of bounds.
  Span line_span(std::size_t i) const { return i < lines.size() ? lines[i].span : Span::detached(); }

  // Must run before `line` and `line_start` move on, since it reads both. The exchange leaves
  // `pieces` empty for the next line.
  void end_line(std::size_t end) {
    out.push_back(make_line(static_cast<std::int64_t>(line) + 1, count, Str(text.substr(line_start, end - line_start)),
                            content_sequence(std::exchange(pieces, {})), line_span(line)));
  }

  // The span is that of the line, so the offset counts from the line's start: a piece at byte 4 in
  // a line that starts at byte 3 gets offset 1.
  void piece(std::size_t start, std::size_t end, const highlight::Style& style) {
    pieces.push_back(styled_piece(text.substr(start, end - start), line_span(line), start - line_start, style, reference));
  }

  // Styles one leaf and cuts it at line ends, since a leaf can run over several lines. For "ab", a
  // newline and "cd" at offset 0, it adds piece 0 to 2, closes the line, moves the start to 3 and
  // leaves piece 3 to 5 for the next line.
  void leaf(std::size_t len) {
    const highlight::Style style = theme.style_for(scopes);
    const std::size_t end = std::min(offset + len, text.size());
    std::size_t start = offset;
    for (std::size_t i = offset; i < end;) {
      if (const std::size_t t = line_terminator_at(text, i)) {
        piece(start, i, style);
        end_line(i);
        ++line;
        i += t;
        line_start = start = i;
      } else {
        ++i;
      }
    }
    // Pushed even when empty: after a trailing newline, the empty piece is what makes engine_lines
    // emit the last, empty line.
    piece(start, end, style);
    offset = end;
  }

  // Goes depth first in text order. A child's scope is pushed before its subtree and popped after
  // it, so a leaf is styled with its own scope and those of its ancestors; the root itself adds
  // none.
  void visit(const syntax::LocatedNode& node) {
    if (node.node().children().empty()) {
      leaf(node.len());
      return;
    }
    auto children = node.children();
    while (auto child = children.next()) {
      const auto tag = syntax::highlight_tag(*child);
      if (tag) scopes.emplace_back(syntax::highlight_tag_scope(*tag));
      visit(*child);
      if (tag) scopes.pop_back();
    }
  }
};

CowVec<Content> engine_lines(const CowVec<RawLine>& lines, bool code, const highlight::Theme& theme,
                             highlight::Rgba reference) {
  // The split lines have lost their terminators, so they are joined by plain newlines before
  // parsing. Whatever terminator the source used, the walk sees one byte per line end.
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i].text.view();
  }
  const syntax::SyntaxNode root = code ? syntax::parse_code(joined) : syntax::parse_markup(joined);
  const highlight::ThemeHighlighter highlighter(theme);
  MarkupWalk walk{joined, highlighter, reference, lines, static_cast<std::int64_t>(lines.size()), {}, {}, 0, 0, 0, {}};
  walk.visit(syntax::LocatedNode::root(root));
  // No terminator follows the last line, so it is closed here.
  if (!walk.pieces.empty()) walk.end_line(joined.size());
  return std::move(walk.out);
}

// ---- grammar highlighting -------------------------------------------------------------------------

CowVec<Content> grammar_lines(const CowVec<RawLine>& lines, const highlight::SyntaxSet& set,
                              const highlight::SyntaxDefinition& syntax, const highlight::Theme& theme,
                              highlight::Rgba reference) {
  // One highlighter takes all the lines in order; a fresh one per line could not know of a
  // construct opened on an earlier line.
  highlight::LineHighlighter highlighter(set, syntax, theme);
  CowVec<Content> out;
  const auto count = static_cast<std::int64_t>(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const RawLine& line = lines[i];
    CowVec<Content> pieces;
    auto regions = highlighter.highlight_line(line.text.view());
    if (regions) {
      std::size_t offset = 0;
      for (const highlight::Region& r : *regions) {
        pieces.push_back(styled_piece(r.text, line.span, offset, r.style, reference));
        // Each region starts where the one before ended: after regions of 3 and 2 bytes, the third
        // has offset 5.
        offset += r.text.size();
      }
    } else {
      // A line the highlighter cannot take (a limit reached) keeps its text, unstyled.
      pieces.push_back(styled_piece(line.text.view(), line.span, 0, plain_style(reference), reference));
    }
    out.push_back(make_line(static_cast<std::int64_t>(i) + 1, count, line.text, content_sequence(std::move(pieces)),
                            line.span));
  }
  return out;
}

// The element's own syntaxes: the paths and bytes of every applicable set rule, outermost
// first, then the element's.
SharedSyntaxSet raw_syntax_set(const RawElem& e, const StyleChain& styles) {
  // Gives null both when no files apply and when the combined set fails to load; in either case
  // the caller goes on to plain lines.
  const CowVec<Str> paths = raw::syntaxes.get(e, styles);
  const RawFileData data = style_get_folded<RawFileData>(styles, RawElem::kElem, raw::syntaxes_data.id,
                                                         e.syntaxes_data.get(), [] { return RawFileData{}; },
                                                         &raw::fold_files);
  if (data.files.empty()) return nullptr;
  // The lists stay aligned; should they not, the files still load under placeholder names.
  CowVec<Str> names = paths;
  while (names.size() < data.files.size()) names.push_back(Str());
  auto set = load_syntaxes(std::span(names.begin(), names.size()), std::span(data.files.begin(), data.files.size()));
  return set ? *set : nullptr;
}

// Path and data are taken from the same place, either the element or the style chain, so that a
// path never goes with another theme's bytes. An element whose own theme is `none` stops the
// lookup, gives null and so gets the built-in theme, even inside a set rule that names a file.
SharedTheme raw_theme(const RawElem& e, const StyleChain& styles) {
  std::optional<Str> path;
  RawFileData data;
  if (const std::optional<Str>* own = e.theme.get()) {
    path = *own;
    if (const RawFileData* d = e.theme_data.get()) data = *d;
  } else {
    path = style_get<std::optional<Str>>(styles, RawElem::kElem, raw::theme.id, nullptr,
                                         [] { return std::optional<Str>(); });
    data = style_get<RawFileData>(styles, RawElem::kElem, raw::theme_data.id, nullptr, [] { return RawFileData{}; });
  }
  if (!path || data.files.empty()) return nullptr;
  auto theme = load_theme(path->view(), data.files[0]);
  return theme ? *theme : nullptr;
}

CowVec<Content> highlight_raw_uncached(const Content& element, const StyleChain& styles) {
  const RawElem& e = *content_to<RawElem>(element);
  const CowVec<RawLine> lines = raw_lines(e.text, styles, element.span(), e.tab_size.get());
  const std::optional<Str> lang = raw::lang.get(e, styles);
  // Lower case makes "Rust" and "rust" ask for the same grammar; without a language the token is
  // "txt".
  const std::string token = lang ? text_to_lower(lang->view()) : std::string("txt");

  // Kept in a local for the whole function, because `theme` may refer to the object it owns.
  const SharedTheme own_theme = raw_theme(e, styles);
  const highlight::Theme& theme = own_theme ? *own_theme : builtin_raw_theme();
  // The colour that styled_piece treats as no colour of its own; opaque black when the theme gives
  // none.
  const highlight::Rgba reference = theme.settings.foreground.value_or(highlight::Rgba{0, 0, 0, 255});

  // Decided before any grammar is looked up, so these names cannot be taken over by a syntax file.
  // Only "zvoc" is parsed as code, the other two as markup.
  if (token == "zvo" || token == "zvoc" || token == "zarvo") return engine_lines(lines, token == "zvoc", theme, reference);

  // Built-in grammars first: the element's own can add languages, not replace one.
  const highlight::SyntaxSet& builtin = highlight::SyntaxSet::builtin();
  if (const highlight::SyntaxDefinition* syntax = builtin.find_by_token(token))
    return grammar_lines(lines, builtin, *syntax, theme, reference);
  if (SharedSyntaxSet own = raw_syntax_set(e, styles)) {
    if (const highlight::SyntaxDefinition* syntax = own->find_by_token(token))
      return grammar_lines(lines, *own, *syntax, theme, reference);
  }
  return plain_lines(lines);
}

}  // namespace

// Memoises highlighting by the element's key and the hash of the style chain. Both are needed: tab
// size, language, theme and syntaxes can come from either. The caller must pass a key that changes
// with the element's content, or lines of another element would be returned.
CowVec<Content> highlight_raw(Hash128 key, const Content& raw, const StyleChain& styles) {
  static Memo<CowVec<Content>> cache("highlight_raw", std::size_t{64} << 20);
  Hasher h;
  h.write_u64(key.lo);
  h.write_u64(key.hi);
  const Hash128 chain = style_chain_hash128(styles);
  h.write_u64(chain.lo);
  h.write_u64(chain.hi);
  return cache.call(h.finish(), [&] { return highlight_raw_uncached(raw, styles); });
}

}  // namespace zarvo
