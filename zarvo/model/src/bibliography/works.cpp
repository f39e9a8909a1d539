// Works generation: every citation group of the document and its bibliography, formatted by the
// citation processor in one pass and turned into content linked both ways.

#include "zarvo/model/works.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "bibliography/entries.h"
#include "bibliography/works_display.h"
#include "link/link_access.h"
#include "zarvo/csl/csl.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/eval/deadline.h"
#include "zarvo/eval/eval.h"
#include "zarvo/model/lists.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/model/bibliography.h"
#include "zarvo/model/footnote.h"
#include "zarvo/model/link.h"

namespace zarvo {

namespace {

// What a group kept of one citation.
struct CiteInfo {
  std::optional<Content> supplement;
  InternedStr key;
  bool hidden = false;
};

// A group handed to the processor, in request order.
struct GroupInfo {
  Location location;
  Span span;
  std::vector<CiteInfo> cites;
  bool footnote = false;
};

csl::Purpose purpose_of(CitationForm form) {
  switch (form) {
    case CitationForm::Normal: return csl::Purpose::None;
    case CitationForm::Prose: return csl::Purpose::Prose;
    case CitationForm::Full: return csl::Purpose::Full;
    case CitationForm::Author: return csl::Purpose::AuthorOnly;
    case CitationForm::Year: return csl::Purpose::YearOnly;
  }
  return csl::Purpose::None;
}

// The locator the processor compares citations by (ibid against ibid-with-locator): a plain
// text supplement is itself; other content stands in by its hash, so equal supplements still
// compare equal.
std::string locator_text(const Content& supplement) {
  const Str plain = content_plain_text(supplement);
  if (!plain.view().empty()) return std::string(plain.view());
  const Hash128 h = content_hash128(supplement);
  return "\x01" + std::to_string(h.lo) + ":" + std::to_string(h.hi);
}

std::string locale_of(const Settable<Str>& lang, const Settable<std::optional<Str>>& region) {
  if (!lang.is_set()) return "en";
  const std::optional<Str>* r = region.get();
  return locale_code(lang.get()->view(), r && *r ? std::optional<std::string_view>((*r)->view()) : std::nullopt);
}

Location with_variant(Location location, std::uint64_t variant) {
  location.variant = variant;
  return location;
}

WorksResult generate_works(Engine& eval, const Tracked<Introspector>& index) {
  // Preparation.
  auto found = find_bibliography(index);
  if (!found) return std::unexpected(found.error());
  const Content bib_content = *found;
  const BibliographyElem& bib = *content_to<BibliographyElem>(bib_content);
  static const BibliographyEntries kNoEntries;
  const BibliographyEntries& entries = bib.bibliography.entries ? *bib.bibliography.entries : kNoEntries;
  const ElemList groups = introspector_query(index, Selector::elem(CiteGroupElem::kElem));
  std::unordered_map<Location, SourceResult<Content>, LocationHasher> failed;
  std::vector<GroupInfo> infos;
  infos.reserve(groups.size());

  // Driving the processor. Items are added as they are first cited (then, for `full`, the
  // others in the bibliography's order).
  const CslStyle bib_style = bibliography::style.get(bib, StyleChain());
  if (!bib_style.data || !bib_style.data->style) return std::unexpected(Str("the bibliography has no style"));
  csl::Request request;
  request.style = bib_style.data->style;
  request.locale = locale_of(bib.lang, bib.region);
  request.html = false;  // the works are content; HTML is for the developer tool
  std::vector<std::size_t> item_of(entries.items.size(), SIZE_MAX);
  const auto item_index = [&](std::size_t entry) {
    if (item_of[entry] == SIZE_MAX) {
      item_of[entry] = request.items.size();
      request.items.push_back(entries.items[entry]);
    }
    return item_of[entry];
  };
  int notes = 0;
  for (const Content& group_content : groups) {
    const CiteGroupElem* group = content_to<CiteGroupElem>(group_content);
    if (!group || !group_content.record()->location || group->children.empty()) continue;
    const Location location = *group_content.record()->location;
    DiagList errors;
    GroupInfo info{location, group->children[0].span(), {}, false};
    std::vector<std::pair<std::size_t, csl::CitationItem>> items;
    bool all_normal = true;
    const CiteElem* first = nullptr;
    for (const Content& cite_content : group->children) {
      if (!content_is<CiteElem>(cite_content)) continue;
      const CiteElem& cite = *content_to<CiteElem>(cite_content);
      if (!first) first = &cite;
      // A set is cited as its members, each a work of the citation.
      const std::vector<std::size_t> cited = entries.cited(cite.key.name);
      if (cited.empty()) {
        errors.push_back(diagnostic_error_from_string(
            cite_content.span(), "key `" + std::string(pico_str_resolve(cite.key.name)) +
                                     "` does not exist in the bibliography"));
        continue;
      }
      std::optional<Content> supplement = cite::supplement.get(cite, StyleChain());
      const std::optional<CitationForm> form = cite::form.get(cite, StyleChain());
      csl::CitationItem item;
      item.hidden = !form;
      item.purpose = form ? purpose_of(*form) : csl::Purpose::None;
      all_normal = all_normal && (!form || *form == CitationForm::Normal);
      // The supplement (a page, a chapter) goes with the last of a set's members.
      for (std::size_t m = 0; m + 1 < cited.size(); ++m) {
        info.cites.push_back(CiteInfo{std::nullopt, entries.keys[cited[m]], !form});
        items.emplace_back(cited[m], item);
      }
      if (supplement) {
        item.locator_marker = true;
        item.locator = locator_text(*supplement);
        // The supplement says what it is ("p. 5", "ch. 2"): no term of the style goes before it.
        item.label = "custom";
      }
      info.cites.push_back(CiteInfo{std::move(supplement), entries.keys[cited.back()], !form});
      items.emplace_back(cited.back(), std::move(item));
    }
    // A group with a missing key is not formatted at all: its other works are not cited by it.
    if (!errors.empty()) {
      failed.emplace(location, std::unexpected(std::move(errors)));
      continue;
    }
    if (!first) continue;
    const AutoOr<CslStyle> own = cite::style.get(*first, StyleChain());
    const CslStyle& style = own.is_custom() && own.get().data ? own.get() : bib_style;
    info.footnote = all_normal && csl::style_class(style.parsed()) == csl::StyleClass::Note;
    csl::Citation citation;
    for (auto& [entry, item] : items) {
      item.item = item_index(entry);
      citation.items.push_back(std::move(item));
    }
    if (style.data != bib_style.data) citation.style = style.data->style;
    citation.locale = locale_of(first->lang, first->region);
    if (info.footnote) citation.note = ++notes;
    request.citations.push_back(std::move(citation));
    infos.push_back(std::move(info));
  }
  if (bibliography::full.get(bib, StyleChain())) {
    request.all_items = true;
    for (std::size_t e = 0; e < entries.items.size(); ++e) item_index(e);
  }
  // The processor stops at the compile's deadline, in every pass it makes.
  request.deadline = eval.deadline;
  if (!request.deadline)
    if (const CompileBudget* budget = current_compile_budget()) request.deadline = budget->deadline();
  auto output = csl::render(request);
  // Stopped at the time or memory limit, it says so.
  if (!output && (output.error() == csl::kRenderTookTooLong || output.error() == csl::kRenderOutOfMemory))
    return std::unexpected(Str(output.error()));
  // Only works that exist are handed over, so this is a fault of the processor.
  if (!output) return std::unexpected(Str("failed to format citations (" + output.error() + ")"));

  // Building the works.
  Works w;
  const std::optional<Location> bib_location = bib_content.record()->location;
  // 1. Entry links: reference k (from 1) is the bibliography's location with variant k.
  std::unordered_map<std::uint32_t, Location> link_of;
  if (output->bibliography && bib_location) {
    for (std::size_t k = 0; k < output->bibliography->entries.size(); ++k) {
      link_of.emplace(pico_str_intern(output->bibliography->entries[k].key).id, with_variant(*bib_location, k + 1));
    }
  }
  const auto link_for = [&](InternedStr key) -> std::optional<Location> {
    auto it = link_of.find(key.id);
    return it == link_of.end() ? std::nullopt : std::optional(it->second);
  };
  // 2, 3. The citations.
  w.citations = std::move(failed);
  for (std::size_t i = 0; i < infos.size() && i < output->citations.size(); ++i) {
    const GroupInfo& info = infos[i];
    Content content;
    if (std::all_of(info.cites.begin(), info.cites.end(), [](const CiteInfo& c) { return c.hidden; })) {
      content = content_empty();
    } else {
      DisplayContext ctx;
      ctx.engine = &eval;
      ctx.span = info.span;
      ctx.supplement = [&](std::size_t k) { return k < info.cites.size() ? info.cites[k].supplement : std::nullopt; };
      ctx.entry_link = [&](std::size_t k) -> std::optional<Location> {
        return k < info.cites.size() ? link_for(info.cites[k].key) : std::nullopt;
      };
      std::optional<Content> margin;  // margin parts have no place in a citation
      content = display_bibliography_children(ctx, output->citations[i].children, margin);
      if (info.footnote) {
        FootnoteElem note;
        note.body = FootnoteBody{content};
        content = pack(std::move(note));
        content.set_span(info.span);
      }
    }
    w.citations.insert_or_assign(info.location, std::move(content));
  }
  // 4. The references.
  if (output->bibliography) {
    std::unordered_map<std::uint32_t, Location> first_citation;
    for (const GroupInfo& info : infos) {
      for (const CiteInfo& c : info.cites) first_citation.emplace(c.key.id, info.location);
    }
    std::vector<WorksReference> references;
    references.reserve(output->bibliography->entries.size());
    for (std::size_t k = 0; k < output->bibliography->entries.size(); ++k) {
      const csl::BibliographyEntry& rendered = output->bibliography->entries[k];
      const InternedStr key = pico_str_intern(rendered.key);
      const std::optional<std::size_t> entry = entries.find(key);
      DisplayContext ctx;
      ctx.engine = &eval;
      ctx.span = bib_content.span();
      ctx.item = entry ? &entries.items[*entry] : nullptr;
      const auto anchored = [&](Content c) {
        return bib_location ? content_with_backlink(std::move(c), with_variant(*bib_location, k + 1)) : c;
      };
      std::optional<Content> prefix;
      if (rendered.first_field) {
        std::optional<Content> discarded;
        Content first = display_bibliography_child(ctx, *rendered.first_field, discarded);
        if (auto it = first_citation.find(key.id); it != first_citation.end()) {
          first = content_linked(std::move(first), it->second);
        }
        prefix = anchored(std::move(first));
      }
      Content body = anchored(display_bibliography_children(ctx, rendered.children, prefix));
      references.push_back(WorksReference{std::move(prefix), std::move(body)});
    }
    w.references = std::move(references);
    w.hanging_indent = output->bibliography->hanging_indent;
  }
  return Arc<Works>::make(std::move(w));
}

}  // namespace

std::string locale_code(std::string_view lang, std::optional<std::string_view> region) {
  std::string out(lang);
  if (region) out += "-" + std::string(*region);
  return out;
}

WorksResult works_of_document(Engine* engine) {
  const Tracked<Introspector> index = model_introspector(engine);
  Route route;
  if (!engine || !engine->world) {
    Engine bare;
    bare.route = &route;
    return generate_works(bare, index);
  }
  // Each kept result holds the content of every citation and reference: a rough size bounds them.
  static Memo<WorksResult, Tracked<World>, Tracked<Introspector>> cache(
      "generate_works", std::size_t{256} << 20, [](const WorksResult& r) -> std::size_t {
        if (!r) return 64;
        return ((*r)->citations.size() + ((*r)->references ? (*r)->references->size() : 0)) * 2048;
      });
  return cache.call(
      hash_of(std::string_view("works")),
      [&](Tracked<World> world, Tracked<Introspector> introspector) {
        Engine eval;
        eval.world.emplace(world);
        eval.route = &route;
        eval.deadline = engine->deadline;
        WorksResult out = generate_works(eval, introspector);
        forget_if_cut_short(eval);
        return out;
      },
      *engine->world, index);
}

}  // namespace zarvo
