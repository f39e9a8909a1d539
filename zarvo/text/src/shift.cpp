/*
 * Shows subscript and superscript elements, either as plain text made of Unicode script characters
 * or as the body with a shifted baseline and a changed size. The show routine of each element
 * calls one shared template, which first maps the body character by character and then asks
 * whether the chosen font has glyphs for the mapped text. If either step fails, or the typographic
 * field is off, the body itself is kept and styled. The descriptors near the end carry these show
 * routines as capabilities, and the install function puts the descriptors into the library's
 * element slots.
 */
#include "zarvo/text/shift.h"

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/elements/space.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/show.h"
#include "zarvo/text/text_style.h"
#include "zarvo/text/text_world.h"
#include "zarvo/utils/utf8.h"

#include <unicode/utf8.h>

namespace zarvo {

namespace {

// Calls f with each character of UTF-8 text (ill-formed bytes as U+FFFD); stops when f says
// false and tells whether it went through.
template <class F>
bool each_char(std::string_view s, F&& f) {
  // ICU's macro reads unsigned bytes through a signed 32-bit index, hence the cast and the
  // narrowed length.
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto n = static_cast<std::int32_t>(s.size());
  for (std::int32_t i = 0; i < n;) {
    UChar32 c;
    // Moves i past one whole sequence, which is why the loop header has no increment, and leaves c
    // negative for ill-formed bytes. Empty text never gets here and counts as gone through.
    U8_NEXT(p, i, n, c);
    if (!f(c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c))) return false;
  }
  return true;
}

}  // namespace

// Gives the Unicode subscript or superscript form of one character, or nullopt if the tables here
// have none. A space stands for itself in both kinds, so that "1 2" can still be mapped.
std::optional<char32_t> to_script_char(char32_t c, ScriptKind kind) noexcept {
  const bool sub = kind == ScriptKind::Sub;
  if (c == ' ') return c;
  if (c >= '0' && c <= '9') {
    // Subscript digits are contiguous: '7' gives 0x2080 + 7 = 0x2087.
    if (sub) return 0x2080 + (c - '0');
    // Superscript 1, 2 and 3 sit in Latin-1, apart from the other digits, so they cannot be
    // computed like the rest. For '4' to '9' the OR does the job: 0x34 | 0x2040 = 0x2074.
    switch (c) {
      case '1': return 0x00B9;
      case '2': return 0x00B2;
      case '3': return 0x00B3;
      default: return c == '0' ? 0x2070 : (c | 0x2040);
    }
  }
  switch (c) {
    case '+': return sub ? 0x208A : 0x207A;
    case '-': return sub ? 0x208B : 0x207B;
    case '=': return sub ? 0x208C : 0x207C;
    case '(': return sub ? 0x208D : 0x207D;
    case ')': return sub ? 0x208E : 0x207E;
    case 'n': return sub ? 0x2099 : 0x207F;
    // The empty optional is spelled with its type so that both arms of the conditional convert to
    // one type; a bare nullopt beside an integer would not compile.
    case 'i': return sub ? std::optional<char32_t>() : 0x2071;
    default: break;
  }
  // The superscript table ends here, with 'n' and 'i' as its only letters; the letters below have
  // subscript forms only.
  if (!sub) return std::nullopt;
  switch (c) {
    case 'a': return 0x2090;
    case 'e': return 0x2091;
    case 'o': return 0x2092;
    case 'x': return 0x2093;
    case 'h': return 0x2095;
    case 'k': return 0x2096;
    case 'l': return 0x2097;
    case 'm': return 0x2098;
    case 'p': return 0x209A;
    case 's': return 0x209B;
    case 't': return 0x209C;
    default: return std::nullopt;
  }
}

namespace {

// Walks the body depth first and appends the mapped characters to out. On false, out may already
// hold a partial result, which the caller must throw away.
bool append_script_chars(const Content& c, ScriptKind kind, std::string& out) {
  if (content_is<SpaceElem>(c)) {
    out += ' ';
    return true;
  }
  if (const TextElem* t = content_to<TextElem>(c)) {
    return each_char(t->text.view(), [&](char32_t ch) {
      const auto mapped = to_script_char(ch, kind);
      if (mapped) utf8_append(out, *mapped);
      // An unmapped character returns false, which ends each_char at once and fails the whole
      // body.
      return mapped.has_value();
    });
  }
  if (const SequenceElem* seq = content_to<SequenceElem>(c)) {
    for (const Content& child : seq->children) {
      if (!append_script_chars(child, kind, out)) return false;
    }
    return true;
  }
  // Anything other than a space, text or a sequence of these cannot be expressed as bare
  // characters, so it makes the caller fall back to styling.
  return false;
}

}  // namespace

// All or nothing: "1+n" as a subscript gives U+2081 U+208A U+2099, while "1q" gives nullopt
// because 'q' has no mapping. An empty text or sequence gives an empty string, not nullopt.
std::optional<std::string> text_to_script_chars(const Content& body, ScriptKind kind) {
  std::string out;
  if (!append_script_chars(body, kind, out)) return std::nullopt;
  return out;
}

bool text_is_shapable(Engine* engine, std::string_view text, const StyleChain& styles) {
  const FontBook* book = text_world_book(engine);
  if (!book) return false;
  const FontVariant variant = variant_from_styles(styles);
  for (const FontFamily& family : style_get_ref<text::font>(styles).families) {
    const auto index = book->select(family.name.view(), variant);
    if (!index) continue;
    const auto font = text_world_font(engine, *index);
    if (!font) continue;
    // The first family that is both found in the book and loaded decides alone. If it lacks one
    // glyph the answer is false, even if a later family in the list has it.
    return each_char(text, [&](char32_t ch) { return font->glyph_of(ch).has_value(); });
  }
  return false;
}

namespace {

constexpr auto kSubDecl = element_decl<SubElem>(
    field(sub::typographic, "typographic", "Whether to create artificial subscripts by lowering and scaling down regular glyphs."),
    field(sub::baseline, "baseline", "The downward baseline shift for synthesized subscripts."),
    field(sub::size, "size", "The font size for synthesized subscripts."),
    field(sub::body, "body", "The text to display in subscript."));
constexpr auto kSuperDecl = element_decl<SuperElem>(
    field(super::typographic, "typographic", "Whether to create artificial superscripts by raising and scaling down regular glyphs."),
    field(super::baseline, "baseline", "The downward baseline shift for synthesized superscripts."),
    field(super::size, "size", "The font size for synthesized superscripts."),
    field(super::body, "body", "The text to display in superscript."));

// The field objects are template arguments, so both elements share this body while each reads its
// own typographic, baseline and size fields.
template <class E, const auto& Typographic, const auto& Baseline, const auto& Size>
Content show_script(Engine* engine, const E& e, const StyleChain& styles, ScriptKind kind) {
  if (Typographic.get(e, styles)) {
    // The font is asked about the mapped characters, not the original ones: a font with a plain
    // '2' may still lack U+2082.
    if (auto chars = text_to_script_chars(e.body, kind); chars && text_is_shapable(engine, *chars, styles)) {
      return pack_text(Str(*chars));
    }
  }
  Styles shift;
  shift.set(text::baseline.property(Baseline.get(e, styles)));
  Styles size;
  size.set(text::size.property(TextSize{Size.get(e, styles)}));
  return content_styled_with_list(content_styled_with_list(e.body, std::move(shift)), std::move(size));
}

// Dereferences the cast without a test, so it must only be called with a SubElem; it is registered
// in that element's capabilities alone.
SourceResult<Content> sub_show(Engine* engine, const Content& c, const StyleChain& styles) {
  return show_script<SubElem, sub::typographic, sub::baseline, sub::size>(engine, *content_to<SubElem>(c), styles,
                                                                          ScriptKind::Sub);
}
SourceResult<Content> super_show(Engine* engine, const Content& c, const StyleChain& styles) {
  return show_script<SuperElem, super::typographic, super::baseline, super::size>(engine, *content_to<SuperElem>(c),
                                                                                  styles, ScriptKind::Super);
}

constexpr ShowCapability kSubShow{&sub_show};
constexpr ShowCapability kSuperShow{&super_show};
constexpr Capability kSubCaps[] = {{ShowCapability::kId, &kSubShow}};
constexpr Capability kSuperCaps[] = {{ShowCapability::kId, &kSuperShow}};

}  // namespace

// Constant initialization means the descriptor is ready before any dynamic initializer runs. The
// scope and the parameter list are given as functions behind Lazy instead of being built here.
constinit const ElementDescriptor SubElem::kElem{.name = "sub",
                                                 .qualified_name = SubElem::kKey.key,
                                                 .title = "Subscript",
                                                 .docs = "Renders text in subscript.",
                                                 .capabilities = kSubCaps,
                                                 .scope = Lazy(&scope_new),
                                                 .routines = ElementGlue<kSubDecl>::kRoutines,
                                                 .params = Lazy(&ElementGlue<kSubDecl>::params)};
constinit const ElementDescriptor SuperElem::kElem{.name = "super",
                                                   .qualified_name = SuperElem::kKey.key,
                                                   .title = "Superscript",
                                                   .docs = "Renders text in superscript.",
                                                   .capabilities = kSuperCaps,
                                                   .scope = Lazy(&scope_new),
                                                   .routines = ElementGlue<kSuperDecl>::kRoutines,
                                                   .params = Lazy(&ElementGlue<kSuperDecl>::params)};

void install_shift_elements() noexcept {
  provide_element(kSubElem, SubElem::kElem);
  provide_element(kSuperElem, SuperElem::kElem);
}

}  // namespace zarvo
