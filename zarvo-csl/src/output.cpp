// Output conversion: the output tree as HTML and as the caller's children, superscript characters
// and quotation marks.

#include "output.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_case.h"

namespace zarvo::csl::detail {

// Two writers walk a finished output tree, one producing HTML and one the caller's children. Both
// hand the formatting in force down by value, so what a node sets reaches its descendants and ends
// with it. The other functions rewrite the tree in place beforehand. Affixes move into blocks
// before the layout's remaining affixes are put around the parts. Quotation marks must be resolved
// before `fix_punctuation` runs, because it finds closing marks by the `close_quote` flag set
// here.
void escape_into(std::string& out, std::string_view s) {
  for (char c : s) {
    if (c == '&') out += "&#38;";
    else if (c == '<') out += "&#60;";
    else if (c == '>') out += "&#62;";
    else out += c;
  }
}

void html_into(std::string& out, const Out& o, Formatting ctx, const std::vector<std::string>* locators) {
  if (o.transparent) {
    // The placeholder holds an index into the locators. With no list, or an index past its end,
    // nothing is written.
    if (locators && *o.transparent < locators->size()) escape_into(out, (*locators)[*o.transparent]);
    return;
  }
  std::string open, close;
  // Display parts are laid out on lines of their own, as the shared fixture output has them.
  switch (o.display) {
    case Display::None: break;
    case Display::Block: open = "\n\n    <div class=\"csl-block\">", close = "</div>\n"; break;
    case Display::LeftMargin: open = "\n    <div class=\"csl-left-margin\">", close = "</div>"; break;
    case Display::RightInline: open = "<div class=\"csl-right-inline\">", close = "</div>\n  "; break;
    case Display::Indent: open = "<div class=\"csl-indent\">", close = "</div>\n  "; break;
  }
  // Each formatting wraps the ones before it: font style innermost, vertical alignment outermost.
  std::string fmt_open, fmt_close;
  // Openings are put in front and closings at the end, so the pairs nest: italic then bold gives
  // "<b><i>" and "</i></b>".
  auto tag = [&](const char* o1, const char* c1) {
    fmt_open = o1 + fmt_open;
    fmt_close += c1;
  };
  if (o.font_style) {
    FontStyle want = *o.font_style;
    // Italics that would vanish inside italic text turn upright instead when the node is marked to
    // flip.
    if (o.flip && ctx.font_style == FontStyle::Italic && want == FontStyle::Italic) want = FontStyle::Normal;
    // A tag is written only where the value differs from the surrounding one, so italic within
    // italic without a flip adds no markup.
    if (want != ctx.font_style) {
      if (want == FontStyle::Italic) tag("<i>", "</i>");
      else tag("<span style=\"font-style:normal;\">", "</span>");
      ctx.font_style = want;
    }
  }
  if (o.font_variant) {
    FontVariant want = *o.font_variant;
    if (o.flip && ctx.font_variant == FontVariant::SmallCaps) want = FontVariant::Normal;
    if (want != ctx.font_variant) {
      if (want == FontVariant::SmallCaps) tag("<span style=\"font-variant:small-caps;\">", "</span>");
      else tag("<span style=\"font-variant:normal;\">", "</span>");
      ctx.font_variant = want;
    }
  }
  if (o.font_weight) {
    FontWeight want = *o.font_weight;
    if (o.flip && ctx.font_weight == FontWeight::Bold && want == FontWeight::Bold) want = FontWeight::Normal;
    if (want != ctx.font_weight) {
      if (want == FontWeight::Bold) tag("<b>", "</b>");
      else if (want == FontWeight::Light) tag("<span style=\"font-weight:lighter;\">", "</span>");
      else tag("<span style=\"font-weight:normal;\">", "</span>");
      ctx.font_weight = want;
    }
  }
  if (o.text_decoration && *o.text_decoration != ctx.text_decoration) {
    if (*o.text_decoration == TextDecoration::Underline) tag("<span style=\"text-decoration:underline;\">", "</span>");
    else tag("<span style=\"text-decoration:none;\">", "</span>");
    ctx.text_decoration = *o.text_decoration;
  }
  if (o.vertical_align && *o.vertical_align != ctx.vertical_align) {
    if (*o.vertical_align == VerticalAlign::Superscript) tag("<sup>", "</sup>");
    else if (*o.vertical_align == VerticalAlign::Subscript) tag("<sub>", "</sub>");
    else tag("<span style=\"baseline\">", "</span>");
    ctx.vertical_align = *o.vertical_align;
  }
  out += open + fmt_open;
  // A node's own text counts only when it has no kids.
  if (o.kids.empty()) escape_into(out, o.text);
  for (const Out& k : o.kids) html_into(out, k, ctx, locators);
  out += fmt_close + close;
}

void children_into(std::vector<Child>& out, const Out& o, Formatting ctx) {
  if (o.transparent) {
    // The placeholder goes out unfilled, with the formatting in force around it, so that whoever
    // fills it can match the text beside it.
    out.push_back(Child{Transparent{*o.transparent, ctx}});
    return;
  }
  // Unlike the HTML, which nests tags, children carry complete formatting, so each value is
  // settled here before any text is written.
  if (o.font_style) ctx.font_style = o.flip && ctx.font_style == FontStyle::Italic ? FontStyle::Normal : *o.font_style;
  if (o.font_variant) ctx.font_variant = o.flip && ctx.font_variant == FontVariant::SmallCaps ? FontVariant::Normal : *o.font_variant;
  if (o.font_weight) ctx.font_weight = o.flip && ctx.font_weight == FontWeight::Bold ? FontWeight::Normal : *o.font_weight;
  if (o.text_decoration) ctx.text_decoration = *o.text_decoration;
  if (o.vertical_align) ctx.vertical_align = *o.vertical_align;
  if (!o.link.empty()) {
    Link link;
    // A link is flattened to plain text under one formatting; formatting set by nodes inside it is
    // not carried over.
    link.text.text = plain(o);
    link.text.formatting = ctx;
    link.url = o.link;
    out.emplace_back().value.emplace<Link>(std::move(link));
    return;
  }
  // Only a node with a display or an entry gets an element of its own. Others write straight into
  // the caller's list, where their text can merge with what an earlier sibling left there.
  std::vector<Child>* target = &out;
  Elem elem;
  bool is_elem = o.display != Display::None || o.entry;
  if (is_elem) {
    elem.display = o.display;
    elem.entry = o.entry;
    target = &elem.children;
  }
  if (o.kids.empty()) {
    if (!o.text.empty()) {
      // Adjacent runs of the same formatting merge into one.
      if (!target->empty()) {
        // Only the last child is compared, so a link, placeholder or element in between keeps two
        // runs apart. A new element starts empty, so text never merges across its opening edge.
        if (auto* t = std::get_if<Text>(&target->back().value); t && t->formatting == ctx) {
          t->text += o.text;
          goto done;
        }
      }
      target->push_back(Child{Text{o.text, ctx}});
    }
  } else {
    for (const Out& k : o.kids) children_into(*target, k, ctx);
  }
done:
  // The element is moved out only once its children are complete. It is added even when it has
  // none.
  if (is_elem) out.push_back(Child{std::move(elem)});
}

namespace {

// The block that the text of a part opens (or ends) with, if it does with one.
Out* edge_block(Out& o, bool at_end) {
  // Follows the first or last kid downwards and returns the outermost block on that edge. Reaching
  // a leaf or placeholder first means that the edge has no block.
  for (Out* n = &o;;) {
    if (n->display != Display::None) return n;
    if (n->kids.empty() || n->transparent) return nullptr;
    n = at_end ? &n->kids.back() : &n->kids.front();
  }
}

}  // namespace

void affixes_into_blocks(std::vector<Out>& parts, XNode& layout) {
  if (parts.empty()) return;
  // Each affix is handled by itself, so one may move into a block while the other stays on the
  // layout.
  for (const bool suffix : {false, true}) {
    const std::string_view key = suffix ? "suffix" : "prefix";
    auto it = std::find_if(layout.attrs.begin(), layout.attrs.end(), [&](const auto& kv) { return kv.first == key; });
    if (it == layout.attrs.end() || it->second.empty()) continue;
    Out* block = edge_block(suffix ? parts.back() : parts.front(), suffix);
    // Without a block that has kids to join, the affix stays in `layout` for the caller to put
    // around the whole.
    if (!block || block->kids.empty()) continue;
    Out affix = leaf(it->second, suffix ? Piece::Suffix : Piece::Prefix);
    if (suffix) block->kids.push_back(std::move(affix));
    else block->kids.insert(block->kids.begin(), std::move(affix));
    // Taken off only after its text has been used, and so that the caller does not print it a
    // second time.
    layout.attrs.erase(it);
  }
}

// Modifier letters that are superscripts without a decomposition of their own, with their bases.
constexpr std::pair<UChar32, UChar32> kBareSuperscripts[] = {{0x02C0, 0x0294}, {0x02C1, 0x0295}, {0x06E5, 0x0648}, {0x06E6, 0x064A}};

bool is_superscript(UChar32 c) {
  // U+00AA is the lowest character with a superscript decomposition. The test also turns away the
  // negative value that `U8_NEXT` gives for malformed UTF-8.
  if (c < 0xAA) return false;
  for (const auto& [sup, base] : kBareSuperscripts)
    if (c == sup) return true;
  return u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE) == U_DT_SUPER;
}

// The base of a superscript character ("ª" → "a", "²" → "2"), or nothing for other characters.
std::optional<icu::UnicodeString> superscript_base(UChar32 c) {
  // The table comes first because normalizing these characters would give them back unchanged.
  for (const auto& [sup, base] : kBareSuperscripts)
    if (c == sup) return icu::UnicodeString(base);
  if (!is_superscript(c)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString d = nfkd->normalize(icu::UnicodeString(c), status);
  if (U_FAILURE(status) || d.isEmpty()) return std::nullopt;
  // The base may be longer than one character: "™" gives "TM".
  return d;
}

void superscript_chars(Out& o) {
  if (o.transparent || !o.link.empty()) return;
  if (!o.kids.empty()) {
    for (Out& k : o.kids) superscript_chars(k);
    return;
  }
  // 0xC2 is the lowest lead byte of a valid multi-byte UTF-8 sequence, so plain ASCII text leaves
  // here without being decoded.
  if (std::none_of(o.text.begin(), o.text.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0xC2; })) return;
  // Most texts with other letters hold no superscript ones: they are looked at in place first.
  bool found = false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(o.text.data());
  for (int32_t i = 0, n = static_cast<int32_t>(o.text.size()); i < n && !found;) {
    UChar32 c;
    U8_NEXT(bytes, i, n, c);
    found = is_superscript(c);
  }
  if (!found) return;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(o.text);
  std::vector<Out> parts;
  icu::UnicodeString run;
  bool any = false;
  // Steps by code point, so a surrogate pair is never split.
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    UChar32 c = u.char32At(i);
    auto base = superscript_base(c);
    if (!base) {
      run.append(c);
      continue;
    }
    any = true;
    // The ordinary text gathered so far goes out first to keep the order: "x²y" becomes "x", a
    // superscript "2" and "y".
    if (!run.isEmpty()) parts.push_back(leaf(to_utf8(run))), run.remove();
    Out sup = leaf(to_utf8(*base));
    sup.vertical_align = VerticalAlign::Superscript;
    parts.push_back(std::move(sup));
  }
  // If no base could be had, as when the normalizer fails, the leaf keeps its text untouched.
  if (!any) return;
  if (!run.isEmpty()) parts.push_back(leaf(to_utf8(run)));
  // The new leaves take over `nocase` from the leaf they replace. Its formatting stays on `o`, now
  // their parent, and reaches them from there.
  for (Out& part : parts) part.nocase = o.nocase;
  o.text.clear();
  o.kids = std::move(parts);
}

void resolve_quotes(Out& o, const Locales& loc, int depth) {
  if (o.quoted) {
    // Cleared so that another pass over the tree does not add a second pair of marks.
    o.quoted = false;
    // Even depths take the outer marks and odd ones the inner: quotations nested three deep get
    // outer, inner, outer.
    bool inner = depth % 2 == 1;
    Out body;
    // The content moves to a new node between the marks, while the formatting stays on `o` and so
    // covers the marks as well.
    body.kids = std::move(o.kids);
    if (body.kids.empty()) body.text = std::move(o.text);
    o.kids.clear();
    o.text.clear();
    // With `level_kept` the depth does not rise, so a quotation directly inside gets the same kind
    // of marks as this one.
    resolve_quotes(body, loc, o.level_kept ? depth : depth + 1);
    o.kids.push_back(leaf(loc.text(inner ? "open-inner-quote" : "open-quote")));
    o.kids.push_back(std::move(body));
    Out close = leaf(loc.text(inner ? "close-inner-quote" : "close-quote"));
    close.close_quote = true;
    o.kids.push_back(std::move(close));
    return;
  }
  for (Out& k : o.kids) resolve_quotes(k, loc, depth);
}

}  // namespace zarvo::csl::detail
