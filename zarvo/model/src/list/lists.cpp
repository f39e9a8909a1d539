/*
 * Declares the bullet, numbered and term lists together with citations and citation groups,
 * converts script values into their parts, and builds the elements from arguments. List
 * constructors pass named settings to generated code and cast positional arguments into items
 * through a function chosen per list type. Citations take the style argument aside first, because
 * a style string has to be loaded with the engine before it can be stored. The descriptors at the
 * end link names, scopes, parameters and routines, and install_list_elements puts four of them
 * into library slots.
 */
#include "zarvo/model/lists.h"

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/cast_named.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/elements/list_items.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/math/math_base.h"
#include "zarvo/foundations/show.h"

namespace zarvo {

// ---- bullet markers --------------------------------------------------------------------------

Value BulletMarker::into_value() const {
  if (const Function* f = std::get_if<Function>(&v)) return Value::func(*f);
  const CowVec<Content>& list = std::get<CowVec<Content>>(v);
  // A single marker is returned as plain content and not as an array of one. An empty list gives
  // an empty array.
  if (list.size() == 1) return Value::content(list[0]);
  Array out;
  out.reserve(list.size());
  for (const Content& c : list) out.push_back(Value::content(c));
  return Value::array(std::move(out));
}

void BulletMarker::hash_into(HashSink& sink) const {
  // Hashing the index first separates a function from a marker list, matching the order of the
  // checks in equals.
  sink.write_u64(v.index());
  if (const Function* f = std::get_if<Function>(&v)) {
    FieldOps<Function>::hash(sink, *f);
  } else {
    FieldOps<CowVec<Content>>::hash(sink, std::get<CowVec<Content>>(v));
  }
}

bool BulletMarker::equals(const BulletMarker& other, ContentPairs& deferred) const {
  // Guarantees that other holds the same alternative, which the std::get calls below need.
  if (v.index() != other.v.index()) return false;
  if (const Function* f = std::get_if<Function>(&v)) {
    return FieldOps<Function>::eq(*f, std::get<Function>(other.v), deferred);
  }
  return FieldOps<CowVec<Content>>::eq(std::get<CowVec<Content>>(v), std::get<CowVec<Content>>(other.v), deferred);
}

void BulletMarker::visit_content(ContentVisitor visit) const {
  // A marker function holds no content to visit.
  if (const auto* list = std::get_if<CowVec<Content>>(&v)) {
    for (const Content& c : *list) visit(c);
  }
}

StrResult<BulletMarker> bullet_marker_from_value(Value v) {
  ZARVO_TRY(marker, list_marker_from_value(std::move(v)));
  return BulletMarker{std::move(marker)};
}

BulletMarker default_bullet_marker() {
  // Built on the first call and copied out afterwards. bullet_marker_resolve picks from these by
  // depth, so depth 0 gets the round bullet and depth 3 gets it again.
  static const BulletMarker marker{CowVec<Content>{pack_text(Str("\u2022")), pack_text(Str("\u2023")),
                                                   pack_text(Str("\u2013"))}};
  return marker;
}

Numbering default_enum_numbering() {
  // The literal is a valid pattern, so the parse result is dereferenced directly.
  static const Numbering numbering{*numbering_pattern_from_str("1.")};
  return numbering;
}

Content terms::default_separator() {
  static const Content separator = pack(HElem{Spacing(Rel{Ratio{}, Length::ems(0.6)}), Settable<bool>(true)});
  return separator;
}

// ---- list children ---------------------------------------------------------------------------

namespace {

// An item stays as it is; an array of a number and a body makes an item; other content
// becomes the body of an item without number.
StrResult<Content> enum_item_from_value(Value v) {
  // Arrays are handled first, as pairs: 3 and a body make an item numbered 3.
  if (v.is(Tag::Array)) {
    const Array& entries = v.as_array();
    if (entries.size() != 2) return fail("array must contain exactly two entries");
    ZARVO_TRY(number, optional_nonneg_int_from_value(entries[0]));
    ZARVO_TRY(body, content_from_value(entries[1]));
    EnumItemElem item;
    // The field is set even when the optional is empty, unlike for plain content below, where the
    // number is left unset.
    item.number.set(number);
    item.body = std::move(body);
    return pack(std::move(item));
  }
  // The refusal names both accepted kinds, array and content.
  if (!CastTraits<Content>::castable(v)) return mismatch(InputSpec::of(kArrayType) | InputSpec::of(kContentType), v);
  ZARVO_TRY(c, content_from_value(std::move(v)));
  // An existing item is returned unchanged, which keeps its own number. Wrapping it would nest one
  // item inside another.
  if (content_is<EnumItemElem>(c)) return c;
  EnumItemElem item;
  item.body = std::move(c);
  return pack(std::move(item));
}

}  // namespace

StrResult<Content> terms_item_from_value(Value v) {
  // Term items pass through unchanged and have to be recognised before the next check, which
  // refuses everything else that casts to content.
  if (v.is(Tag::Content) && content_is<TermItemElem>(v.as_content())) return v.as_content();
  // Plain content is accepted for enum items but not here, since a single piece provides no
  // separate description.
  if (CastTraits<Content>::castable(v)) return fail("expected term item or array");
  if (v.is(Tag::Array)) {
    const Array& entries = v.as_array();
    if (entries.size() != 2) return fail("array must contain exactly two entries");
    ZARVO_TRY(term, content_from_value(entries[0]));
    ZARVO_TRY(description, content_from_value(entries[1]));
    return pack(TermItemElem{std::move(term), std::move(description)});
  }
  return mismatch(InputSpec::of(kContentType) | InputSpec::of(kArrayType), v);
}

namespace {

// The depth is reserved by its id instead of being declared as a field: it is a style value that
// list::depth_in reads and folds. The parents of the enum declaration work the same way.
constexpr auto kListDecl = element_decl<ListElem>(
    field(list::tight, "tight", "Whether the items are spaced like a paragraph's lines."),
    field(list::marker, "marker", "The marker which introduces each item."),
    field(list::indent, "indent", "The indent of each item."),
    field(list::body_indent, "body-indent", "The spacing between the marker and the body of each item."),
    field(list::spacing, "spacing", "The spacing between the items of the list."),
    field(list::children, "children", "The bullet list's children.").variadic(), reserved(list::kDepthId, "depth"));
constexpr auto kEnumDecl = element_decl<EnumElem>(
    field(enum_list::tight, "tight", "Whether the items are spaced like a paragraph's lines."),
    field(enum_list::numbering, "numbering", "How to number the enumeration."),
    field(enum_list::start, "start", "Which number to start the enumeration with."),
    field(enum_list::full, "full", "Whether to display the full numbering, including the numbers of all parent enumerations."),
    field(enum_list::indent, "indent", "The indentation of each item."),
    field(enum_list::body_indent, "body-indent", "The space between the numbering and the body of each item."),
    field(enum_list::spacing, "spacing", "The spacing between the items of the list."),
    field(enum_list::number_align, "number-align", "The alignment that enum numbers should have."),
    field(enum_list::children, "children", "The numbered list's children.").variadic(),
    reserved(enum_list::kParentsId, "parents"));
constexpr auto kTermsDecl = element_decl<TermsElem>(
    field(terms::tight, "tight", "Whether the items are spaced like a paragraph's lines."),
    field(terms::separator, "separator", "The separator between the item and the description."),
    field(terms::indent, "indent", "The indentation of each item."),
    field(terms::hanging_indent, "hanging-indent", "The hanging indent of the description."),
    field(terms::spacing, "spacing", "The spacing between the items of the list."),
    field(terms::children, "children", "The term list's children.").variadic());
// The input description is overridden by hand because read_cite_style accepts auto in addition to
// what the style loader takes.
InputSpec cite_style_input() { return csl_style_input_spec_hooked() | InputSpec::of(kAutoType); }
// Matches CiteGroupElem::construct, which takes the citations as one array.
InputSpec cite_children_input() { return InputSpec::of(kArrayType); }

constexpr auto kCiteDecl = element_decl<CiteElem>(
    field(cite::key, "key",
          "The citation key that identifies the entry in the bibliography that shall be cited, as a label."),
    field(cite::supplement, "supplement", "A supplement for the citation such as page or chapter number."),
    field(cite::form, "form",
          "The kind of citation to produce. Different forms are useful in different scenarios: A normal "
          "citation is useful as a source at the end of a sentence, while a \"prose\" citation is more suitable "
          "for inclusion in the flow of text. If set to `none`, the cited work is included in the bibliography, "
          "but nothing will be displayed."),
    field(cite::style, "style", "The citation style. When set to `auto`, uses the bibliography's style for citations.")
        .input(&cite_style_input),
    field(cite::lang, "lang"), field(cite::region, "region"));
constexpr auto kCiteGroupDecl = element_decl<CiteGroupElem>(
    field(cite_group::children, "children", "The citations.").input(&cite_children_input));

// Moves every `style` argument out of `args`, in order, so the generated routines leave it alone.
Arguments take_style_args(Arguments& args) {
  // Both lists keep the span of the original call, so errors about missing or wrong arguments
  // still point at it.
  Arguments styles(args.span);
  CowVec<ArgItem> rest;
  // Positional arguments have no name and go to rest, so the name is tested before it is read.
  for (const ArgItem& a : args.items) (a.name && a.name->view() == "style" ? styles.items : rest).push_back(a);
  args.items = std::move(rest);
  return styles;
}

// The `style` argument: absent, auto, or a string loaded as a style (errors at the string).
SourceResult<std::optional<AutoOr<CslStyle>>> read_cite_style(Engine* engine, Arguments& styles) {
  ZARVO_TRY(given, args_named_spanned(styles, "style", CastTo<AutoOr<Str>>{}));
  // An absent style and an explicit auto are kept apart: the empty optional makes the callers
  // leave the field unset, while auto is stored as a value.
  if (!given) return std::optional<AutoOr<CslStyle>>();
  if (given->v.is_auto()) return std::optional(AutoOr<CslStyle>::automatic());
  auto loaded = load_csl_style_hooked(engine, given->v.get().view(), given->span);
  if (!loaded) return error_at(given->span, loaded.error().view());
  return std::optional(AutoOr<CslStyle>::custom(std::move(*loaded)));
}

// Named settings through the generated routine, then every positional argument as a child,
// cast by `item`.
template <const auto& Decl, class E>
SourceResult<Content> list_construct(Engine* engine, Arguments& args, StrResult<Content> (*item)(Value)) {
  // Positional arguments are split off before the generated routine runs, so it sees settings
  // alone. Relative order is kept within both groups, which fixes the order of the items.
  Arguments positional(args.span);
  CowVec<ArgItem> named;
  for (const ArgItem& a : args.items) (a.name ? named : positional.items).push_back(a);
  args.items = std::move(named);
  // Settings are processed before children, so when both contain an error the one in the settings
  // is reported.
  ZARVO_TRY(list, ElementGlue<Decl>::generated_construct(engine, args));
  ZARVO_TRY(children, args_all(positional, item));
  CowVec<Content> items;
  items.reserve(children.size());
  for (auto& child : children) items.push_back(std::move(child.v));
  // Replaces whatever the generated routine put into children. E must be the element type that
  // Decl describes.
  content_payload_mut<E>(list).children = std::move(items);
  return list;
}

// Lists lay out into regions (their layouts are registered by the document-structure module).
constexpr Capability kListCapabilities[] = {{kRegionsLayoutCapability, nullptr}};

// Groups are located: their formatted text is found by location.
constexpr LocatableCapability kLocatable{};
constexpr Capability kCiteGroupCapabilities[] = {{LocatableCapability::kId, &kLocatable}};

// Makes the item element available from the scope of its list, under the name in the item's own
// descriptor.
Scope scope_of_item(const ElementDescriptor& item) {
  Scope scope = scope_new_marked();
  scope.define(Str(item.name), Value::func(Function::element(item)));
  return scope;
}
Scope list_scope() { return scope_of_item(ListItemElem::kElem); }
Scope enum_scope() { return scope_of_item(EnumItemElem::kElem); }
Scope terms_scope() { return scope_of_item(TermItemElem::kElem); }

}  // namespace

SourceResult<Content> ListElem::construct(Engine* engine, Arguments& args) {
  return list_construct<kListDecl, ListElem>(engine, args, &list_item_from_value);
}
SourceResult<Content> EnumElem::construct(Engine* engine, Arguments& args) {
  return list_construct<kEnumDecl, EnumElem>(engine, args, &enum_item_from_value);
}
SourceResult<Content> TermsElem::construct(Engine* engine, Arguments& args) {
  return list_construct<kTermsDecl, TermsElem>(engine, args, &terms_item_from_value);
}

// Scope and parameters are given as functions wrapped in Lazy, because constinit allows no work at
// program start. The list capabilities are named directly in the descriptor, so no install step
// has to add them.
constinit const ElementDescriptor ListElem::kElem{
    .name = "list", .qualified_name = ListElem::kKey.key, .title = "Bullet List", .docs = "A bullet list.",
    .capabilities = kListCapabilities, .scope = Lazy(&list_scope), .routines = ElementGlue<kListDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kListDecl>::params)};
constinit const ElementDescriptor EnumElem::kElem{
    .name = "enum", .qualified_name = EnumElem::kKey.key, .title = "Numbered List", .docs = "A numbered list.",
    .capabilities = kListCapabilities, .scope = Lazy(&enum_scope), .routines = ElementGlue<kEnumDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kEnumDecl>::params)};
constinit const ElementDescriptor TermsElem::kElem{
    .name = "terms", .qualified_name = TermsElem::kKey.key, .title = "Term List",
    .docs = "A list of terms and their descriptions.", .capabilities = kListCapabilities, .scope = Lazy(&terms_scope),
    .routines = ElementGlue<kTermsDecl>::kRoutines, .params = Lazy(&ElementGlue<kTermsDecl>::params)};
SourceResult<Content> CiteElem::construct(Engine* engine, Arguments& args) {
  // Must happen before the generated routine runs, which would otherwise process the style
  // argument itself.
  Arguments styles = take_style_args(args);
  ZARVO_TRY(content, ElementGlue<kCiteDecl>::generated_construct(engine, args));
  ZARVO_TRY(style, read_cite_style(engine, styles));
  // Without a style argument the field stays unset and remains open to set rules.
  if (style) content_payload_mut<CiteElem>(content).style.set(std::move(*style));
  return content;
}

// The counterpart of construct for set rules: the style is taken aside in the same way but ends up
// as a property in the returned styles, not in an element.
SourceResult<Styles> CiteElem::set(Engine* engine, Arguments& args) {
  Arguments styles = take_style_args(args);
  ZARVO_TRY(out, ElementGlue<kCiteDecl>::generated_set(engine, args));
  ZARVO_TRY(style, read_cite_style(engine, styles));
  if (style) out.set(cite::style.property(std::move(*style)));
  return out;
}

static StrResult<Content> cite_from_value(Value v) {
  ZARVO_TRY(content, CastTo<Content>{}(std::move(v)));
  // Content of other kinds is refused rather than wrapped, so a group holds citations and nothing
  // else.
  if (!content_is<CiteElem>(content)) return fail("expected citation");
  return content;
}

SourceResult<Content> CiteGroupElem::construct(Engine*, Arguments& args) {
  // Children are taken as a single required array, not as separate positional arguments like list
  // items.
  ZARVO_TRY(children, args_expect_spanned(args, "children", CastTo<Array>{}));
  CowVec<Content> cites;
  cites.reserve(children.v.size());
  for (const Value& item : children.v) {
    auto cite = cite_from_value(item);
    // The values in the array carry no span of their own here, so an error for one item points at
    // the whole array. The first bad item ends construction.
    if (!cite) return error_at(children.span, cite.error().view());
    cites.push_back(std::move(*cite));
  }
  // A group is what realization makes of at least one citation; an empty one has nothing to
  // format and no place in the works.
  if (cites.empty()) return error_at(children.span, "a citation group needs at least one citation");
  CiteGroupElem group;
  group.children = std::move(cites);
  Content out = pack(std::move(group));
  // The group is created here rather than by a generated routine, so its span has to be set by
  // hand.
  out.set_span(args.span);
  return out;
}

constinit const ElementDescriptor CiteElem::kElem{
    .name = "cite", .qualified_name = CiteElem::kKey.key, .title = "Cite", .docs = "Cite a work from the bibliography.",
    .scope = Lazy(&scope_new), .routines = ElementGlue<kCiteDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kCiteDecl>::params)};
constinit const ElementDescriptor CiteGroupElem::kElem{
    .name = "cite-group", .qualified_name = CiteGroupElem::kKey.key, .title = "Cite Group",
    .docs = "A group of citations.", .capabilities = kCiteGroupCapabilities, .scope = Lazy(&scope_new),
    .routines = ElementGlue<kCiteGroupDecl>::kRoutines, .params = Lazy(&ElementGlue<kCiteGroupDecl>::params)};

// Only library slots are filled here, which lets code that goes through a slot find the element's
// descriptor.
void install_list_elements() noexcept {
  provide_element(kCiteElem, CiteElem::kElem);
  provide_element(kEnumElem, EnumElem::kElem);
  provide_element(kListElem, ListElem::kElem);
  provide_element(kTermsElem, TermsElem::kElem);
}

}  // namespace zarvo
