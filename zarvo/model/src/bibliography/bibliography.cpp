#include "zarvo/model/bibliography.h"

#include <algorithm>
#include <unordered_set>

#include "link/link_access.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/elements/lists.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/elements/flow.h"
#include "zarvo/foundations/pending_builtins.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/text/text_elem.h"

namespace zarvo {

namespace {

// The most files one bibliography may name.
constexpr std::size_t kMaxBibliographyFiles = 256;

InputSpec paths_input() { return InputSpec::of(kStrType) | InputSpec::of(kArrayType); }

StrResult<CowVec<Str>> paths_from_value(Value v) {
  CowVec<Str> out;
  if (v.is(Tag::Str)) {
    out.push_back(v.as_str());
    return out;
  }
  if (!v.is(Tag::Array)) return mismatch(paths_input(), v);
  if (v.as_array().size() > kMaxBibliographyFiles) return fail("too many bibliography files");
  for (const Value& item : v.as_array()) {
    ZARVO_TRY(s, str_from_value(item));
    out.push_back(std::move(s));
  }
  return out;
}

Value paths_into(const CowVec<Str>& paths) {
  Array out;
  for (const Str& p : paths) out.push_back(Value::str(p));
  return Value::array(std::move(out));
}

constexpr auto kBibliographyDecl = element_decl<BibliographyElem>(
    field(bibliography::path, "path", "The path to, or the paths of, the bibliography files.")
        .cast(&paths_from_value)
        .input(&paths_input)
        .into(&paths_into),
    field(bibliography::title, "title", "The title of the bibliography."),
    field(bibliography::full, "full", "Whether to include all works from the given bibliography files."),
    field(bibliography::style, "style", "The bibliography style."), field(bibliography::entries, "bibliography"),
    field(bibliography::lang, "lang"), field(bibliography::region, "region"));

constexpr ShowCapability kShow{&show_bibliography};
constexpr ShowStylesCapability kShowStyles{&bibliography_show_styles};
constexpr SynthesizeCapability kSynthesize{&synthesize_bibliography};
constexpr LocatableCapability kLocatable{};
constexpr Capability kBibliographyCapabilities[] = {{ShowCapability::kId, &kShow},
                                                    {ShowStylesCapability::kId, &kShowStyles},
                                                    {SynthesizeCapability::kId, &kSynthesize},
                                                    {LocatableCapability::kId, &kLocatable}};

constexpr std::pair<std::string_view, std::string_view> kTitles[] = {
    {"ar", "المراجع"},      {"ca", "Bibliografia"},   {"cs", "Bibliografie"},    {"da", "Bibliografi"},
    {"de", "Bibliographie"}, {"el", "Βιβλιογραφία"},   {"es", "Bibliografía"},    {"et", "Viited"},
    {"fi", "Viitteet"},      {"fr", "Bibliographie"},  {"gr", "Βιβλιογραφία"},    {"hu", "Irodalomjegyzék"},
    {"it", "Bibliografia"},  {"ja", "参考文献"},       {"nb", "Bibliografi"},     {"nl", "Bibliografie"},
    {"nn", "Bibliografi"},   {"pl", "Bibliografia"},   {"pt", "Bibliografia"},    {"ro", "Bibliografie"},
    {"ru", "Библиография"},  {"sl", "Literatura"},     {"sq", "Bibliografi"},     {"sr", "Литература"},
    {"sv", "Bibliografi"},   {"tl", "Bibliograpiya"},  {"tr", "Kaynakça"},        {"ua", "Бібліографія"},
    {"uk", "Бібліографія"},  {"vi", "Tài liệu tham khảo"},
};

bool is_key_char(char c) { return c != ',' && c != '}' && c != '{' && c != ' ' && c != '\t' && c != '\n' && c != '\r'; }

}  // namespace

std::vector<Str> bibliography_keys(std::string_view path, std::string_view text) {
  std::vector<Str> keys;
  const bool bib = path.size() >= 4 && path.substr(path.size() - 4) == ".bib";
  if (bib) {
    // Every `@type{key,` outside comments and strings of the special entry types.
    for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
      std::size_t i = at + 1;
      std::size_t type_start = i;
      while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
      std::string type(text.substr(type_start, i - type_start));
      std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
      if (type.empty() || type == "comment" || type == "string" || type == "preamble") continue;
      while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
      if (i >= text.size() || (text[i] != '{' && text[i] != '(')) continue;
      ++i;
      while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
      const std::size_t key_start = i;
      while (i < text.size() && is_key_char(text[i])) ++i;
      if (i > key_start) keys.emplace_back(text.substr(key_start, i - key_start));
    }
    return keys;
  }
  // A key of a YAML mapping at the top level: a line starting without indent, up to a colon.
  std::size_t line = 0;
  while (line < text.size()) {
    std::size_t end = text.find('\n', line);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(line, end - line);
    if (!l.empty() && !std::isspace(static_cast<unsigned char>(l[0])) && l[0] != '#' && l[0] != '-') {
      const std::size_t colon = l.find(':');
      if (colon != std::string_view::npos && colon > 0) {
        std::string_view key = l.substr(0, colon);
        if (key.size() >= 2 && (key.front() == '"' || key.front() == '\'') && key.back() == key.front()) {
          key = key.substr(1, key.size() - 2);
        }
        keys.emplace_back(key);
      }
    }
    line = end + 1;
  }
  return keys;
}

std::string_view bibliography_local_name(std::string_view lang, std::optional<std::string_view> region) noexcept {
  if (lang == "zh") return region && *region == "TW" ? "書目" : "参考文献";
  if (lang.size() == 2) {
    for (const auto& [code, title] : kTitles) {
      if (code == lang) return title;
    }
  }
  return "Bibliography";
}

SourceResult<Content> BibliographyElem::construct(Engine* engine, Arguments& args) {
  const Span span = args.span;
  ZARVO_TRY(content, ElementGlue<kBibliographyDecl>::generated_construct(engine, args));
  BibliographyElem& elem = content_payload_mut<BibliographyElem>(content);
  if (elem.path.empty()) return error_at(span, "must specify at least one bibliography file");
  std::unordered_set<std::string_view> seen;
  CowVec<Str> keys;
  for (const Str& path : elem.path) {
    if (!engine || !engine->world) return error_at(span, "cannot access file system from here");
    auto id = syntax::resolve_path_at_span(span, path.view());
    if (!id) return error_at(span, id.error());
    auto bytes = world_file_tracked(*engine->world, *id);
    if (!bytes) return error_at(span, bytes.error().view());
    for (Str& key : bibliography_keys(path.view(), bytes->view())) {
      keys.push_back(std::move(key));
    }
  }
  for (const Str& key : keys) {
    if (!seen.insert(key.view()).second) {
      return error_at(span, "duplicate bibliography keys: " + std::string(key.view()));
    }
  }
  elem.bibliography = std::move(keys);
  return content;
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

bool bibliography_has(Engine* engine, Label key) {
  const std::string_view name = pico_str_resolve(key.name);
  const Tracked<Introspector> index = model_introspector(engine);
  for (const Content& element : introspector_query(index, Selector::elem(BibliographyElem::kElem))) {
    const BibliographyElem* b = content_to<BibliographyElem>(element);
    if (!b) continue;
    for (const Str& k : b->bibliography) {
      if (k.view() == name) return true;
    }
  }
  return false;
}

SourceResult<Content> show_bibliography(Engine* engine, const Content& element, const StyleChain& styles) {
  const BibliographyElem& b = *content_to<BibliographyElem>(element);
  CowVec<Content> seq;
  const AutoOr<std::optional<Content>> title = bibliography::title.get(b, styles);
  std::optional<Content> shown;
  if (title.is_auto()) {
    const std::optional<Region> region = text::region.get(styles);
    Content t = pack_text(Str(bibliography_local_name(
        text::lang.get(styles).as_str(), region ? std::optional<std::string_view>(region->as_str()) : std::nullopt)));
    t.set_span(element.span());
    shown = std::move(t);
  } else if (title.get()) {
    shown = *title.get();
  }
  if (shown) {
    HeadingElem heading;
    heading.level.set(AutoOr<PositiveInt>::custom(PositiveInt{1}));
    heading.body = std::move(*shown);
    Content h = pack(std::move(heading));
    h.set_span(element.span());
    seq.push_back(std::move(h));
  }
  // The entries: every key when `full`, else the cited ones in the order of first citation.
  std::vector<Str> listed;
  if (bibliography::full.get(b, styles)) {
    listed.assign(b.bibliography.begin(), b.bibliography.end());
  } else {
    std::unordered_set<std::string_view> cited;
    for (const Content& cite : introspector_query(model_introspector(engine), Selector::elem(CiteElem::kElem))) {
      const CiteElem* c = content_to<CiteElem>(cite);
      if (!c) continue;
      const std::string_view key = pico_str_resolve(c->key.name);
      for (const Str& k : b.bibliography) {
        if (k.view() == key && cited.insert(k.view()).second) listed.push_back(k);
      }
    }
  }
  CowVec<Content> entries;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    entries.push_back(pack_text(Str("[" + std::to_string(i + 1) + "] " + std::string(listed[i].view()))));
    entries.push_back(pack(ParbreakElem{}));
  }
  if (!entries.empty()) {
    PadElem pad;
    pad.body = content_sequence(std::move(entries));
    seq.push_back(pack(std::move(pad)));
  }
  return content_sequence(std::move(seq));
}

Styles bibliography_show_styles(const Content&, const StyleChain&) {
  Styles out;
  out.set(heading::numbering.property(std::optional<Numbering>()));
  out.set(pad::left.property(Rel{Ratio{}, Length::ems(1.0)}));
  return out;
}

SourceResult<void> synthesize_bibliography(Engine*, Content& element, const StyleChain& styles) {
  BibliographyElem& b = content_payload_mut<BibliographyElem>(element);
  b.lang.set(Str(text::lang.get(styles).as_str()));
  const std::optional<Region> region = text::region.get(styles);
  b.region.set(region ? std::optional<Str>(Str(region->as_str())) : std::nullopt);
  return {};
}

void install_bibliography_element() noexcept { provide_element(kBibliographyElem, BibliographyElem::kElem); }

}  // namespace zarvo
