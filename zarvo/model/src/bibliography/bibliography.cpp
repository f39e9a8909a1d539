// The `bibliography` element: loading and decoding its files, finding it in the document.

#include "zarvo/model/bibliography.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>

#include "bibliography/entries.h"
#include "bibliography/entry_items.h"
#include "link/link_access.h"
#include "zarvo/csl/bibliography_data.h"
#include "zarvo/eval/deadline.h"
#include "zarvo/eval/eval.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/cast_named.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/str.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/model/citation_style.h"
#include "zarvo/model/cite.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/text/text_elem.h"

namespace zarvo {

namespace {

// The most files one bibliography may name.
constexpr std::size_t kMaxBibliographyFiles = 256;

InputSpec paths_input() { return InputSpec::of(kStrType) | InputSpec::of(kArrayType); }

// Accepts one path or an array of them and returns a list in either case; a lone string or symbol
// becomes a list of one. An empty array passes and gives an empty list, and the first item that is
// not a string ends the cast with that item's error.
StrResult<CowVec<Str>> paths_from_value(Value v) {
  CowVec<Str> out;
  if (v.is(Tag::Str) || v.is(Tag::Symbol)) {
    ZARVO_TRY(s, str_from_value(std::move(v)));
    out.push_back(std::move(s));
    return out;
  }
  if (!v.is(Tag::Array)) return mismatch(paths_input(), v);
  // Checked before any item is converted. An array of 256 paths passes, one of 257 fails.
  if (v.as_array().size() > kMaxBibliographyFiles) return fail("too many bibliography files");
  for (const Value& item : v.as_array()) {
    ZARVO_TRY(s, str_from_value(item));
    out.push_back(std::move(s));
  }
  return out;
}

// The way back is not symmetric: a bibliography made from the single string "a.bib" reads back as
// an array holding "a.bib".
Value paths_into(const CowVec<Str>& paths) {
  Array out;
  for (const Str& p : paths) out.push_back(Value::str(p));
  return Value::array(std::move(out));
}

// The last three fields have no docs and no casts because they are not user arguments: `construct`
// fills the decoded entries, and `synthesize_bibliography` fills the language and region.
constexpr auto kBibliographyDecl = element_decl<BibliographyElem>(
    field(bibliography::path, "path",
          "The path to, or the paths of, YAML bibliography (`.yml`) and BibLaTeX (`.bib`) files.")
        .cast(&paths_from_value)
        .input(&paths_input)
        .into(&paths_into),
    field(bibliography::title, "title", "The title of the bibliography.")
        .cast(&none_or_auto_from_value<Content>)
        .input(&none_or_auto_input<Content>),
    field(bibliography::full, "full",
          "Whether to include all works from the given bibliography files, even those that weren't cited in the "
          "document."),
    field(bibliography::style, "style", "The bibliography style.").input(&csl_style_input_spec),
    field(bibliography::entries, "bibliography"), field(bibliography::lang, "lang"),
    field(bibliography::region, "region"));

constexpr ShowCapability kShow{&show_bibliography};
constexpr ShowStylesCapability kShowStyles{&bibliography_show_styles};
constexpr SynthesizeCapability kSynthesize{&synthesize_bibliography};
// Holds no function, unlike the three above it; being listed in the table is all it contributes.
constexpr LocatableCapability kLocatable{};
constexpr Capability kBibliographyCapabilities[] = {{ShowCapability::kId, &kShow},
                                                    {ShowStylesCapability::kId, &kShowStyles},
                                                    {SynthesizeCapability::kId, &kSynthesize},
                                                    {LocatableCapability::kId, &kLocatable}};

// The 1-based line of a byte offset.
std::size_t line_of(std::string_view text, std::size_t offset) {
  // An offset past the end counts as the end of the text, so a reader's error position can never
  // index out of range.
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset; ++i) line += text[i] == '\n' ? 1 : 0;
  return line;
}

// One file's entries, or its failure message.
StrResult<bib::Library> read_file(std::string_view path, std::string_view text) {
  // Comes first so that neither reader is handed invalid UTF-8.
  if (!utf8_valid(text)) return fail(std::string(kFileNotUtf8));
  // The extension alone picks the reader; the content is not inspected. The same bytes under
  // another name can therefore decode differently, which is one reason `files_hash` includes the
  // paths.
  const std::string ext = path_extension_lower(path);
  if (ext == "yml" || ext == "yaml") {
    auto lib = bib::read_yaml_bibliography(text);
    if (!lib) return fail("failed to parse YAML (" + lib.error().message + ")");
    return std::move(*lib);
  }
  if (ext == "bib") {
    auto lib = bib::read_biblatex(text);
    if (lib) return std::move(*lib);
    // The stop message has to leave here word for word, without the path and line added below:
    // `decode_bibliography` and `construct` recognise it by comparing the whole text.
    if (lib.error().size() == 1 && lib.error().front().message == bib::kReadStopped) return fail(std::string(bib::kReadStopped));
    // Must precede `front()`, which is undefined on an empty list. With no position to report, the
    // message names only the path.
    if (lib.error().empty()) return fail("failed to parse BibLaTeX file (" + std::string(path) + ")");
    const bib::ParseError& first = lib.error().front();
    return fail("failed to parse BibLaTeX file (" + std::string(path) + ":" +
                std::to_string(line_of(text, first.offset)) + ": " + first.message + ")");
  }
  return fail("unknown bibliography format (must be .yml/.yaml or .bib)");
}

// Each file's path, length and bytes, so that lists splitting the same bytes differently differ.
Hash128 files_hash(std::span<const Str> paths, std::span<const Bytes> contents) {
  Hasher h;
  hash_into(h, std::uint64_t{paths.size()});
  for (std::size_t i = 0; i < paths.size(); ++i) {
    hash_into(h, paths[i].view());
    // Fewer contents than paths is tolerated: a path without bytes is hashed as if its file were
    // empty.
    hash_into(h, RawBytes{i < contents.size() ? contents[i].view() : std::string_view()});
  }
  return h.finish();
}

// A reader's warning with its place: "{path}:{line}: {message}".
std::string placed_warning(std::string_view path, std::string_view text, const bib::ParseError& warning) {
  return std::string(path) + ":" + std::to_string(line_of(text, warning.offset)) + ": " + warning.message;
}

// A set's members become the entries it stands for; a member that no file has is left out
// with a warning, and a set left with none is no key at all.
struct PendingSet {
  // Kept in its interned form because `entries.sets` is keyed by the id; the text is looked up
  // again only to word a warning.
  InternedStr key;
  std::vector<std::string> members;
  std::string path;  // of the file that holds the set
};
void resolve_sets(BibliographyEntries& entries, std::vector<PendingSet> sets) {
  for (PendingSet& set : sets) {
    std::vector<std::size_t> members;
    for (const std::string& member : set.members) {
      // Members are looked up among the decoded entries and stored as the positions `find`
      // returns, in the order the set lists them. A set with one known and one unknown member
      // survives with the known one.
      if (auto entry = entries.find(pico_str_intern(member))) {
        members.push_back(*entry);
      } else {
        entries.warnings.push_back(set.path + ": set `" + std::string(pico_str_resolve(set.key)) + "` names `" +
                                   member + "`, which is not in the bibliography");
      }
    }
    if (!members.empty()) entries.sets.emplace(set.key.id, std::move(members));
  }
}

// Reads the files in order into one shared table, holding sets back until every entry is known. A
// file that cannot be read ends the work at once, whereas duplicate keys are collected over all
// files and reported together at the end.
StrResult<Bibliography> decode_uncached(std::span<const Str> paths, std::span<const Bytes> contents) {
  auto entries = std::make_shared<BibliographyEntries>();
  std::vector<std::string> duplicates;
  std::vector<PendingSet> sets;
  std::unordered_set<std::uint32_t> set_keys;
  for (std::size_t i = 0; i < paths.size() && i < contents.size(); ++i) {
    const std::string_view path = paths[i].view(), text = contents[i].view();
    ZARVO_TRY(library, read_file(path, text));
    for (const bib::ParseError& warning : library.warnings) entries->warnings.push_back(placed_warning(path, text, warning));
    for (bib::Entry& entry : library.entries) {
      const InternedStr key = pico_str_intern(entry.key);
      // Entries and sets share one key space, across files as well as within one. The first holder
      // of a key keeps it; each later one is noted, so a key used three times appears twice in the
      // list of duplicates.
      if (entries->index.contains(key.id) || set_keys.contains(key.id)) {
        duplicates.push_back(entry.key);
        continue;
      }
      // A set gets no item of its own. Its key is remembered separately so that a later entry with
      // the same key is still caught as a duplicate.
      if (!entry.set_members.empty()) {
        set_keys.insert(key.id);
        sets.push_back(PendingSet{key, std::move(entry.set_members), std::string(path)});
        continue;
      }
      // The position is taken before the key is pushed, so the third entry gets 2. `keys` and
      // `items` must grow together, since one position serves both.
      entries->index.emplace(key.id, entries->keys.size());
      entries->keys.push_back(key);
      // Moves the entry away, so its key and set members have to be read before this.
      entries->items.push_back(entry_to_item(std::move(entry)));
    }
  }
  // Runs only after the last file, which lets a set name an entry from a later file.
  resolve_sets(*entries, std::move(sets));
  if (!duplicates.empty()) {
    // The first few name the fault; a file of thousands would make a message no one reads.
    constexpr std::size_t kNamed = 10;
    std::string keys;
    for (std::size_t i = 0; i < duplicates.size() && i < kNamed; ++i) keys += (i == 0 ? "" : ", ") + duplicates[i];
    // With 12 duplicates the message lists ten keys and ends in " and 2 more".
    if (duplicates.size() > kNamed) keys += " and " + std::to_string(duplicates.size() - kNamed) + " more";
    return fail("duplicate bibliography keys: " + keys);
  }
  return Bibliography{files_hash(paths, contents), std::move(entries)};
}

// The file's bytes, or the error at the path's span.
SourceResult<Bytes> read_bibliography_file(Engine* engine, std::string_view path, Span span) {
  auto id = syntax::resolve_path_at_span(span, path);
  if (!id) return error_at(span, id.error());
  if (!engine || !engine->world) return error_at(span, "cannot access file system from here");
  auto bytes = world_file_tracked(*engine->world, *id);
  if (!bytes) return error_at(span, bytes.error().view());
  return std::move(*bytes);
}

// The named settings, in order; the first failure ends the read.
struct Settings {
  std::optional<AutoOr<std::optional<Content>>> title;
  std::optional<bool> full;
  std::optional<CslStyle> style;
};
// Shared by `construct` and `set`, so both accept the same named arguments and report the first
// bad one in the same order.
SourceResult<Settings> read_settings(Engine* engine, Arguments& args) {
  Settings s;
  ZARVO_TRY(title, args_named(args, "title", &none_or_auto_from_value<Content>));
  s.title = std::move(title);
  ZARVO_TRY(full, args_named<bool>(args, "full"));
  s.full = full;
  ZARVO_TRY(style, args_named_csl_style(args, engine));
  s.style = std::move(style);
  return s;
}

}  // namespace

// Asks `cited` rather than the index. Without decoded entries the answer is false.
bool Bibliography::has(InternedStr key) const { return entries && !entries->cited(key).empty(); }
// Joins the paths with `", "` but leaves off the outermost quote marks: a.yml and b.bib give
// `a.yml", "b.bib`, for a message that puts its own quotes around the whole.
std::string bibliography_files_text(std::span<const Str> paths) {
  std::string names;
  for (const Str& path : paths) {
    if (!names.empty()) names += "\", \"";
    names += path.view();
  }
  return names;
}

// Counts decoded entries; sets are not included.
std::size_t Bibliography::size() const { return entries ? entries->keys.size() : 0; }

CslStyle bibliography::default_style() {
  // Looked up once, on the first call; later calls return a copy of the stored style.
  static const CslStyle ieee = [] {
    auto style = csl_style_from_name("ieee");
    // The built-in archive always holds it: a build without it is broken.
    if (!style) std::abort();
    return std::move(*style);
  }();
  return ieee;
}

// Decodes through a cache keyed by the hash of paths and bytes, so editing or renaming a file
// leads to a new decoding. Ordinary failures are cached too, at a small flat cost; a success is
// weighed at 1024 per entry.
StrResult<Bibliography> decode_bibliography(std::span<const Str> paths, std::span<const Bytes> contents) {
  static Memo<StrResult<Bibliography>> cache("decode_bibliography", std::size_t{512} << 20,
                                             [](const StrResult<Bibliography>& r) -> std::size_t {
                                               return r ? r->size() * 1024 : 64;
                                             });
  // A reading that the work's limits stopped leaves the cache as it was: the body's way out
  // without a result is an exception, which the cache does not store.
  struct Stopped {
    Str message;
  };
  try {
    return cache.call(files_hash(paths, contents), [&] {
      StrResult<Bibliography> r = decode_uncached(paths, contents);
      // Only a stop is thrown. The same files may well decode under another run's limits, so
      // caching that outcome would make a temporary failure stick.
      if (!r && r.error().view() == bib::kReadStopped) throw Stopped{r.error()};
      return r;
    });
  } catch (Stopped& stopped) {
    return std::unexpected(std::move(stopped.message));
  }
}

SourceResult<Content> BibliographyElem::construct(Engine* engine, Arguments& args) {
  // 1. The paths.
  ZARVO_TRY(paths, args_expect_spanned(args, "path to bibliography file", &paths_from_value));
  // 2. Every file's bytes, read relative to the file that holds the paths.
  std::vector<Bytes> contents;
  contents.reserve(paths.v.size());
  for (const Str& path : paths.v) {
    ZARVO_TRY(bytes, read_bibliography_file(engine, path.view(), paths.span));
    contents.push_back(std::move(bytes));
  }
  // 3, 4. Decoding.
  // Stopped at the compilation's time or memory limit, or refused an allocation: that limit's
  // own error, naming the files.
  const auto files = [&] { return bibliography_files_text(std::span<const Str>(paths.v.begin(), paths.v.end())); };
  // Two layers of failure: an empty optional means an allocation was refused, while an error
  // inside it came from decoding. They lead to different diagnostics below.
  std::optional<StrResult<Bibliography>> read = [&]() -> std::optional<StrResult<Bibliography>> {
    try {
      return decode_bibliography(std::span<const Str>(paths.v.begin(), paths.v.end()), contents);
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
  }();
  if (!read) return std::unexpected(file_out_of_memory_error(paths.span, "bibliography", files(), StoppedIn::Evaluation));
  StrResult<Bibliography>& decoded = *read;
  if (!decoded) {
    if (decoded.error().view() == bib::kReadStopped)
      return std::unexpected(file_stopped_error(paths.span, "bibliography", files(), StoppedIn::Evaluation));
    return error_at(paths.span, decoded.error().view());
  }
  // What the readers took as it is but warned of reaches the document's diagnostics.
  if (engine && engine->tracer && decoded->entries) {
    // The warnings live in the decoded entries, so they are repeated here even when the decoding
    // came from the cache. This has to happen before `decoded` is moved into the element.
    for (const std::string& warning : decoded->entries->warnings) {
      tracer_warn_tracked(*engine->tracer, warning_at(paths.span, warning));
    }
  }
  // 5. The settings.
  ZARVO_TRY(settings, read_settings(engine, args));
  // 6.
  BibliographyElem elem;
  // `files` and the spans above refer to `paths.v`, so it may be moved out only now that they are
  // done with.
  elem.path = std::move(paths.v);
  elem.bibliography = std::move(*decoded);
  // A setting that was not given stays unset instead of receiving its default, which leaves room
  // for a set rule to supply it.
  if (settings.title) elem.title.set(std::move(*settings.title));
  if (settings.full) elem.full.set(*settings.full);
  if (settings.style) elem.style.set(std::move(*settings.style));
  Content out = pack(std::move(elem));
  out.set_span(args.span);
  return out;
}

// Turns the given settings into style properties. The path is not among them: files can be named
// only when the element is constructed.
SourceResult<Styles> BibliographyElem::set(Engine* engine, Arguments& args) {
  ZARVO_TRY(settings, read_settings(engine, args));
  Styles out;
  if (settings.title) out.set(bibliography::title.property(std::move(*settings.title)));
  if (settings.full) out.set(bibliography::full.property(*settings.full));
  if (settings.style) out.set(bibliography::style.property(std::move(*settings.style)));
  return out;
}

constinit const ElementDescriptor BibliographyElem::kElem{
    .name = "bibliography",
    .qualified_name = BibliographyElem::kKey.key,
    .title = "Bibliography",
    .docs = "A bibliography / reference listing.",
    .capabilities = kBibliographyCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kBibliographyDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kBibliographyDecl>::params),
};

// Succeeds only for exactly one bibliography in the document; none and several each have their own
// message.
StrResult<Content> find_bibliography(const Tracked<Introspector>& introspector) {
  const ElemList all = introspector_query(introspector, Selector::elem(BibliographyElem::kElem));
  if (all.empty()) return fail("the document does not contain a bibliography");
  if (all.size() > 1) return fail("multiple bibliographies are not yet supported");
  return all[0];
}

// Unlike `find_bibliography`, does not mind several bibliographies: the key counts as present when
// any of them has it.
bool bibliography_has(Engine* engine, Label key) {
  const Tracked<Introspector> index = model_introspector(engine);
  for (const Content& element : introspector_query(index, Selector::elem(BibliographyElem::kElem))) {
    const BibliographyElem* b = content_to<BibliographyElem>(element);
    if (b && b->bibliography.has(key.name)) return true;
  }
  return false;
}

Styles bibliography_show_styles(const Content&, const StyleChain&) {
  Styles out;
  // Switches heading numbering off inside the bibliography, so its title gets no number even where
  // the document numbers its headings.
  out.set(heading::numbering.property(std::optional<Numbering>()));
  // A left padding of zero percent plus 1em, so it scales with the font size and not with the
  // available width.
  out.set(pad::left.property(Rel{Ratio{}, Length::ems(1.0)}));
  return out;
}

SourceResult<void> synthesize_bibliography(Engine*, Content& element, const StyleChain& styles) {
  BibliographyElem& b = content_payload_mut<BibliographyElem>(element);
  // Copies the text language and region out of the style chain into the element, where code
  // holding only the element can still read them.
  store_text_locale(b.lang, b.region, styles);
  return {};
}

void install_bibliography_element() noexcept {
  install_citation_styles();
  provide_element(kBibliographyElem, BibliographyElem::kElem);
}

}  // namespace zarvo
