// The bibliography's show: its title heading and the formatted references of the document.

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "zarvo/eval/compile_budget.h"
#include "zarvo/eval/deadline.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/layout/grid/grid_elems.h"
#include "zarvo/model/bibliography.h"
#include "zarvo/model/works.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/visualize/elements/block_elems.h"

namespace zarvo {

namespace {

// Greek and Ukrainian are listed under their ISO codes and the older `gr` and `ua` alike.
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

// The fixed values of the arrangement.
constexpr std::int64_t kSpacingWeakness = 3;
// In em, so it grows with the text: at 10pt the prefix and body columns stand 6.5pt apart.
constexpr double kColumnGutterEm = 0.65;
// Used only when the citation style asks for a hanging indent; at 10pt text it comes to 15pt.
constexpr double kHangingIndentEm = 1.5;

// The span goes on the packed cell, not on the body, which keeps whatever span it was made with.
Content cell_of(Content body, Span span) {
  GridCell cell;
  cell.body = std::move(body);
  Content out = pack(std::move(cell));
  out.set_span(span);
  return out;
}

// A spacing as a grid track: relative stays relative, fractional fractional.
Sizing track_of(const Spacing& spacing) {
  if (const Fr* fr = std::get_if<Fr>(&spacing)) return Sizing(*fr);
  // `std::get` throws on a mismatch, so this relies on `Fr` and `Rel` being the only alternatives
  // a `Spacing` can hold here.
  return Sizing(std::get<Rel>(spacing));
}

}  // namespace

// Chinese is decided first because its title alone depends on the region: "zh" with "TW" gives 書目,
// "zh" with any other region or none gives 参考文献. Elsewhere the region is ignored, so "de" with
// "AT" is still Bibliographie. The returned view points at a string literal and outlives the
// arguments.
std::string_view bibliography_local_name(std::string_view lang, std::optional<std::string_view> region) noexcept {
  if (lang == "zh") return region && *region == "TW" ? "書目" : "参考文献";
  // Every code in the table has two letters, so a longer or empty one skips the scan and gets the
  // English title.
  if (lang.size() == 2) {
    for (const auto& [code, title] : kTitles) {
      if (code == lang) return title;
    }
  }
  return "Bibliography";
}

// Builds a flat sequence of an optional heading followed by the references, either as a two-column
// grid or as spaced bodies. `element` must hold a `BibliographyElem`, since the cast is
// dereferenced unchecked. An error from the works discards the heading already built.
SourceResult<Content> show_bibliography(Engine* engine, const Content& element, const StyleChain& styles) {
  const BibliographyElem& b = *content_to<BibliographyElem>(element);
  const Span span = element.span();
  // 1.
  CowVec<Content> seq;
  // 2. The title.
  const AutoOr<std::optional<Content>> title = bibliography::title.get(b, styles);
  // Stays empty when the title is explicitly none, and then no heading is made. An auto title
  // becomes the localized word, and a custom one is used as given.
  std::optional<Content> shown;
  if (title.is_auto()) {
    const std::optional<Region> region = text::region.get(styles);
    Content t = pack_text(Str(bibliography_local_name(
        text::lang.get(styles).as_str(), region ? std::optional<std::string_view>(region->as_str()) : std::nullopt)));
    t.set_span(span);
    shown = std::move(t);
  } else if (title.get()) {
    shown = *title.get();
  }
  if (shown) {
    HeadingElem heading;
    // The level is set on the element itself instead of being left to the styles.
    heading.level.set(AutoOr<PositiveInt>::custom(PositiveInt{1}));
    heading.body = std::move(*shown);
    Content h = pack(std::move(heading));
    h.set_span(span);
    seq.push_back(std::move(h));
  }
  // 3, 4. The works.
  // The works are formatted here, for the whole document: a compile whose memory runs out
  // while they are says it was the bibliography's.
  std::optional<WorksResult> formatted;
  // `formatted` is still empty after a caught `bad_alloc`, and the test below reads that as
  // running out of memory.
  try {
    formatted.emplace(works_of_document(engine));
  } catch (const std::bad_alloc&) {
  }
  // Memory can run out in two ways: as an exception, leaving no result, or as an error result
  // while the compile's memory is spent. Any other error falls through and is reported with its
  // own text.
  if (!formatted || (!*formatted && compile_memory_spent())) {
    return std::unexpected(file_out_of_memory_error(span, "bibliography", bibliography_files_text(b.path.as_span()),
                                                    StoppedIn::Layout));
  }
  const WorksResult& works = *formatted;
  if (!works) return error_at(span, works.error().view());
  // Missing references mean the processor rendered no bibliography for this style. An empty list
  // is different: it passes, and just the heading, if there is one, is shown.
  if (!(*works)->references) return error_at(span, "CSL style is not suitable for bibliographies");
  const std::vector<WorksReference>& references = *(*works)->references;
  // 5.
  const Spacing gutter = block::below.get(styles).amount;
  // One prefixed reference is enough to put all of them in the grid, so that the bodies line up.
  const bool prefixed = std::any_of(references.begin(), references.end(),
                                    [](const WorksReference& r) { return r.prefix.has_value(); });
  if (prefixed) {
    // 6. Prefixes in a column of their own.
    CowVec<Content> cells;
    cells.reserve(references.size() * 2);
    for (const WorksReference& r : references) {
      // An unprefixed reference still needs an empty cell, because the grid fills its two columns
      // in order. Three references must give six cells; with five, every body after the gap would
      // slip into the prefix column.
      cells.push_back(cell_of(r.prefix ? *r.prefix : content_empty(), span));
      cells.push_back(cell_of(r.body, span));
    }
    seq.push_back(pack_v(gutter, kSpacingWeakness));
    GridElem grid;
    grid.columns.set(TrackSizings{Sizing(SizingAuto{}), Sizing(SizingAuto{})});
    // The zero ratio leaves just the em part, so the gutter does not depend on the available
    // width.
    grid.column_gutter.set(TrackSizings{Sizing(Rel{Ratio{}, Length::ems(kColumnGutterEm)})});
    grid.row_gutter.set(TrackSizings{track_of(gutter)});
    grid.children = std::move(cells);
    Content g = pack(std::move(grid));
    g.set_span(span);
    seq.push_back(std::move(g));
  } else {
    // 7.
    for (const WorksReference& r : references) {
      // Spacing goes before each body, the first included, which also separates the list from the
      // heading.
      seq.push_back(pack_v(gutter, kSpacingWeakness));
      seq.push_back(r.body);
    }
  }
  // 8, 9.
  Content out = seq.size() == 1 ? seq[0] : content_sequence(std::move(seq));
  // The style wraps the finished output, so the indent reaches the references without touching
  // each body.
  if ((*works)->hanging_indent) {
    out = content_styled(std::move(out), Style(par::hanging_indent.property(Length::ems(kHangingIndentEm))));
  }
  return out;
}

}  // namespace zarvo
