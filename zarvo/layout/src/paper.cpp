/*
 * Maps paper names to page sizes. The constexpr table kPapers holds the millimetre dimensions, and
 * paper_by_name searches it for the name test and the value cast, while Paper::size turns an entry
 * into points. paper_input_spec lists the same table as accepted values, so a new row reaches
 * lookup, validation and error messages at once. install_page_papers bundles these functions into
 * a PaperLookup and installs it.
 */
#include "zarvo/layout/paper.h"

#include "zarvo/foundations/elements/page_paper.h"

#include "zarvo/foundations/cast_traits.h"

namespace zarvo {

namespace {

// Width and height in millimetres, in declaration order.
constexpr Paper kPapers[] = {
    {"a0", 841, 1189},
    {"a1", 594, 841},
    {"a2", 420, 594},
    {"a3", 297, 420},
    {"a4", 210, 297},
    {"a5", 148, 210},
    {"a6", 105, 148},
    {"a7", 74, 105},
    {"a8", 52, 74},
    {"a9", 37, 52},
    {"a10", 26, 37},
    {"a11", 18, 26},
    {"iso-b1", 707, 1000},
    {"iso-b2", 500, 707},
    {"iso-b3", 353, 500},
    {"iso-b4", 250, 353},
    {"iso-b5", 176, 250},
    {"iso-b6", 125, 176},
    {"iso-b7", 88, 125},
    {"iso-b8", 62, 88},
    {"iso-c3", 324, 458},
    {"iso-c4", 229, 324},
    {"iso-c5", 162, 229},
    {"iso-c6", 114, 162},
    {"iso-c7", 81, 114},
    {"iso-c8", 57, 81},
    {"din-d3", 272, 385},
    {"din-d4", 192, 272},
    {"din-d5", 136, 192},
    {"din-d6", 96, 136},
    {"din-d7", 68, 96},
    {"din-d8", 48, 68},
    {"sis-g5", 169, 239},
    {"sis-e5", 115, 220},
    {"ansi-a", 216, 279},
    {"ansi-b", 279, 432},
    {"ansi-c", 432, 559},
    {"ansi-d", 559, 864},
    {"ansi-e", 864, 1118},
    {"arch-a", 229, 305},
    {"arch-b", 305, 457},
    {"arch-c", 457, 610},
    {"arch-d", 610, 914},
    {"arch-e1", 762, 1067},
    {"arch-e", 914, 1219},
    {"jis-b0", 1030, 1456},
    {"jis-b1", 728, 1030},
    {"jis-b2", 515, 728},
    {"jis-b3", 364, 515},
    {"jis-b4", 257, 364},
    {"jis-b5", 182, 257},
    {"jis-b6", 128, 182},
    {"jis-b7", 91, 128},
    {"jis-b8", 64, 91},
    {"jis-b9", 45, 64},
    {"jis-b10", 32, 45},
    {"jis-b11", 22, 32},
    {"sac-d0", 764, 1064},
    {"sac-d1", 532, 760},
    {"sac-d2", 380, 528},
    {"sac-d3", 264, 376},
    {"sac-d4", 188, 260},
    {"sac-d5", 130, 184},
    {"sac-d6", 92, 126},
    {"iso-id-1", 85.6, 53.98},
    {"iso-id-2", 74, 105},
    {"iso-id-3", 88, 125},
    {"asia-f4", 210, 330},
    {"jp-shiroku-ban-4", 264, 379},
    {"jp-shiroku-ban-5", 189, 262},
    {"jp-shiroku-ban-6", 127, 188},
    {"jp-kiku-4", 227, 306},
    {"jp-kiku-5", 151, 227},
    {"jp-business-card", 91, 55},
    {"cn-business-card", 90, 54},
    {"eu-business-card", 85, 55},
    {"fr-tellière", 340, 440},
    {"fr-couronne-écriture", 360, 460},
    {"fr-couronne-édition", 370, 470},
    {"fr-raisin", 500, 650},
    {"fr-carré", 450, 560},
    {"fr-jésus", 560, 760},
    {"uk-brief", 406.4, 342.9},
    {"uk-draft", 254, 406.4},
    {"uk-foolscap", 203.2, 330.2},
    {"uk-quarto", 203.2, 254},
    {"uk-crown", 508, 381},
    {"uk-book-a", 111, 178},
    {"uk-book-b", 129, 198},
    {"us-letter", 215.9, 279.4},
    {"us-legal", 215.9, 355.6},
    {"us-tabloid", 279.4, 431.8},
    {"us-executive", 184.15, 266.7},
    {"us-foolscap-folio", 215.9, 342.9},
    {"us-statement", 139.7, 215.9},
    {"us-ledger", 431.8, 279.4},
    {"us-oficio", 215.9, 340.36},
    {"us-gov-letter", 203.2, 266.7},
    {"us-gov-legal", 215.9, 330.2},
    {"us-business-card", 88.9, 50.8},
    {"us-digest", 139.7, 215.9},
    {"us-trade", 152.4, 228.6},
    {"newspaper-compact", 280, 430},
    {"newspaper-berliner", 315, 470},
    {"newspaper-broadsheet", 381, 578},
    {"presentation-16-9", 297, 167.0625},
    {"presentation-4-3", 280, 210},
};

// One inch is 72 points or 25.4 mm, so this is 72 / 25.4 rounded to five decimals: a4 at 210 by
// 297 mm becomes 595.2765 by 841.89105 pt.
constexpr double kPointsPerMm = 2.83465;

}  // namespace

Size Paper::size() const noexcept { return Size::of(width_mm * kPointsPerMm, height_mm * kPointsPerMm); }

// The span views a constexpr array with static storage, so it stays valid for the whole run and
// callers own nothing.
std::span<const Paper> papers() noexcept { return kPapers; }

// Matching is exact and case-sensitive, so `a4` is found and `A4` is not. The result points into
// kPapers and must not be freed; nullptr means no paper has that name.
const Paper* paper_by_name(std::string_view name) noexcept {
  // Names are 2 to 21 bytes: most lengths hold a handful of papers, so the length test
  // skips nearly every comparison.
  for (const Paper& p : kPapers)
    if (p.name.size() == name.size() && p.name == name) return &p;
  return nullptr;
}

// The tag is tested first, so as_str is only reached for strings.
bool is_paper_name(const Value& v) noexcept { return v.is(Tag::Str) && paper_by_name(std::string_view(v.as_str())); }

InputSpec paper_input_spec() {
  // Starting from never() leaves the paper names as the only alternatives, added in table order.
  InputSpec spec = InputSpec::never();
  spec.alts.reserve(std::size(kPapers));
  for (const Paper& p : kPapers)
    spec.alts.push_back(InputAlt{.kind = InputAlt::Kind::Value,
                                 .value = Value::str(Str(p.name)),
                                 .docs = "Produces a paper of the respective size."});
  return spec;
}

void install_page_papers() noexcept {
  install_paper_lookup(PaperLookup{
      .is_paper_name = &is_paper_name,
      .paper_size = [](Value v) -> StrResult<std::pair<Length, Length>> {
        // A failed cast returns its error from the lambda here, before any size is computed.
        ZARVO_TRY(paper, paper_from_value(std::move(v)));
        const Size size = paper.size();
        return std::pair<Length, Length>{Length{size.x, Em{}}, Length{size.y, Em{}}};
      },
      .input = &paper_input_spec});
}

StrResult<Paper> paper_from_value(Value v) {
  if (v.is(Tag::Str)) {
    if (const Paper* p = paper_by_name(std::string_view(v.as_str()))) return *p;
  }
  // Strings with an unknown name and values of other types both end here, and the full list of
  // papers is built only for this error.
  return std::unexpected(input_spec_error(paper_input_spec(), v));
}

}  // namespace zarvo
