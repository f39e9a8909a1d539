#include "par_line.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>

#include "script_code.h"
#include "zarvo/text/engine/utf16_text.h"

namespace zarvo {
namespace {

double ev(Em e) { return e.v.get(); }

constexpr char32_t kEndPunctuation[] = {U'\u201D', U'\u2019', U'\uFF0C', U'\uFF0E', U'\u3002', U'\u3001', U'\uFF1A',
                                        U'\uFF1B', U'\u300B', U'\u3009', U'\u300D', U'\u300F', U'\u3011', U'\u3017',
                                        U'\u3015', U'\uFF5D', U'\uFF3D', U'\uFF09', U'\uFF01', U'\uFF1F'};
constexpr char32_t kOpeningMarks[] = {U'\u201C', U'\u2018', U'\u300A', U'\u3008', U'\uFF08', U'\u300E',
                                      U'\u300C', U'\u3010', U'\u3016', U'\u3014', U'\uFF3B', U'\uFF5B'};

// Both sets above start at U+2018: text below it (most of it) is answered at once.
bool one_of(char32_t c, std::span<const char32_t> set) {
  return c >= U'\u2018' && std::find(set.begin(), set.end(), c) != set.end();
}

bool is_cjk_char(char32_t c) {
  // No character before the CJK radicals is of these scripts.
  if (c < U'\u2E80') return false;
  const std::int16_t s = script_code(c);
  return s == USCRIPT_HAN || s == USCRIPT_HIRAGANA || s == USCRIPT_KATAKANA || c == U'\u30FC';
}

// The break opportunities of a prepared paragraph: the language and hyphenation of the text
// item that holds a byte.
class ParBreakSource final : public BreakSource {
 public:
  explicit ParBreakSource(const PreparedPar& par) : par_(par) {}
  std::string_view text() const override { return par_.text; }
  std::optional<std::string_view> lang() const override {
    if (!par_.lang) return std::nullopt;
    return par_.lang->as_str();
  }
  std::optional<bool> hyphenate() const override { return par_.hyphenate; }
  std::optional<std::string_view> lang_at(std::size_t byte) const override {
    const ShapedRun* run = run_at(byte);
    if (!run) return std::nullopt;
    return run->style->lang.as_str();
  }
  std::optional<bool> hyphenate_at(std::size_t byte) const override {
    const ShapedRun* run = run_at(byte);
    if (!run) return std::nullopt;
    return run->style->hyphenate.value_or(par_.justify);
  }

 private:
  const ShapedRun* run_at(std::size_t byte) const {
    if (par_.items.empty()) return nullptr;
    const std::size_t i = par_.item_at(byte);
    if (byte < par_.item_starts[i] || byte >= par_.item_starts[i] + par_.items[i].len) return nullptr;
    return par_.items[i].text();
  }
  const PreparedPar& par_;
};

// The paragraph's hyphen glyph of a style, looked up once.
const RunGlyph* hyphen_of(const ShapeContext& ctx, const PreparedPar& par, const TextStyle& style) {
  auto it = std::find_if(par.hyphens.begin(), par.hyphens.end(), [&](const auto& h) { return h.first == &style; });
  if (it == par.hyphens.end()) {
    par.hyphens.emplace_back(&style, hyphen_glyph(ctx, style, par.fallback));
    it = par.hyphens.end() - 1;
  }
  return it->second ? &*it->second : nullptr;
}

// The line's text trimmed of trailing white space, then of zero-width spaces.
std::string_view trim_line_end(std::string_view text) {
  // ASCII, answered byte by byte: nearly every line ends in it.
  while (!text.empty() && static_cast<unsigned char>(text.back()) < 0x80) {
    const char c = text.back();
    // A letter ends the trimming (a zero-width space, whose last byte is above ASCII, cannot
    // come after it).
    if (c != ' ' && (c < '\t' || c > '\r')) return text;
    text.remove_suffix(1);
  }
  while (!text.empty()) {
    const auto [c, len] = decode_utf8_before(text, text.size());
    // White space in ASCII is the tab to the carriage return, and the space.
    const bool white = c < 0x80 ? c == U' ' || (c >= U'\t' && c <= U'\r') : u_isUWhiteSpace(static_cast<UChar32>(c));
    if (!white) break;
    text.remove_suffix(len);
  }
  while (text.ends_with("\u200B")) text.remove_suffix(3);
  return text;
}

bool ends_in_dash(std::string_view trimmed, bool hyphen, bool shy) {
  return hyphen || shy || trimmed.ends_with("-") || trimmed.ends_with("\u2013") || trimmed.ends_with("\u2014");
}

bool adjusts_last(const PreparedPar& par, std::string_view trimmed) {
  const char32_t last_char = trimmed.empty() ? 0 : decode_utf8_before(trimmed, trimmed.size()).c;
  return !trimmed.empty() && (one_of(last_char, kEndPunctuation) || (par.cjk_latin_spacing && is_cjk_char(last_char)));
}

bool adjusts_first(const PreparedPar& par, char32_t first_char) {
  return one_of(first_char, kOpeningMarks) || (par.cjk_latin_spacing && is_cjk_char(first_char));
}

// The space a line's end takes back from its last glyph.
std::optional<Em> last_glyph_cut(const PreparedPar& par, const RunGlyph& g, const TextStyle& run_style) {
  // Below the middle dot no character is CJK punctuation or of a CJK script: nearly every line
  // of Latin text ends in such a glyph, and is answered before the style's punctuation is known.
  if (g.c < U'\u00B7') return std::nullopt;
  if (is_cjk_left_aligned_punctuation(g, cjk_punct_style(run_style.lang, run_style.region)))
    return g.adjustability.shrink_right;
  if (par.cjk_latin_spacing && is_cjk_script(g) && ev(g.x_advance) - ev(g.x_offset) > 1)
    return Em::of(ev(g.x_advance) - ev(g.x_offset) - 1);
  return std::nullopt;
}

}  // namespace

Abs EdgeRun::width() const noexcept {
  Abs w = run.width;
  if (hyphen) w = w + finite_product(ev(hyphen->x_advance), run.size());
  return w - finite_product(ev(first_cut) + ev(last_cut), run.size());
}

Abs EdgeRun::stretchability() const noexcept { return run.stretchability(); }

Abs EdgeRun::shrinkability() const noexcept {
  Abs s = run.shrinkability();
  const auto glyphs = run.glyphs();
  if (glyphs.empty()) return s;
  if (first_trimmed) s = s - finite_product(ev(glyphs.front().adjustability.shrink_left), run.size());
  if (last_trimmed) s = s - finite_product(ev(glyphs.back().adjustability.shrink_right), run.size());
  return s;
}

std::size_t EdgeRun::justifiables() const noexcept { return run.justifiables(); }

ShapedRun EdgeRun::materialize() const {
  ShapedRun out = run;
  if (!first_trimmed && !last_trimmed && !hyphen) return out;
  std::vector<RunGlyph>& glyphs = out.glyphs_mut();
  if (!glyphs.empty() && first_trimmed) {
    RunGlyph& g = glyphs.front();
    g.x_advance = Em::of(ev(g.x_advance) - ev(first_cut));
    g.x_offset = Em::of(ev(g.x_offset) - ev(first_cut));
    g.adjustability.shrink_left = Em::zero();
  }
  if (!glyphs.empty() && last_trimmed) {
    RunGlyph& g = glyphs.back();
    g.x_advance = Em::of(ev(g.x_advance) - ev(last_cut));
    g.adjustability.shrink_right = Em::zero();
  }
  out.width = out.measure_width();
  if (hyphen) push_hyphen(out, *hyphen);
  return out;
}

Abs ParLine::stretchability() const noexcept {
  Abs s;
  if (start_run) s = s + start_run->stretchability();
  for (std::size_t i = middle_begin; i < middle_end; ++i)
    if (const ShapedRun* run = par->items[i].text()) s = s + run->stretchability();
  if (end_run) s = s + end_run->stretchability();
  return s;
}

Abs ParLine::shrinkability() const noexcept {
  Abs s;
  if (start_run) s = s + start_run->shrinkability();
  for (std::size_t i = middle_begin; i < middle_end; ++i)
    if (const ShapedRun* run = par->items[i].text()) s = s + run->shrinkability();
  if (end_run) s = s + end_run->shrinkability();
  return s;
}

double ParLine::fr() const noexcept {
  double sum = 0;
  for (std::size_t i = middle_begin; i < middle_end; ++i)
    if (const auto* f = std::get_if<FrSpacingItem>(&par->items[i].v)) sum += f->fr;
  return std::isnan(sum) ? 0.0 : sum;
}

std::size_t ParLine::justifiables() const noexcept {
  std::size_t n = 0;
  if (start_run) n += start_run->justifiables();
  for (std::size_t i = middle_begin; i < middle_end; ++i)
    if (const ShapedRun* run = par->items[i].text()) n += run->justifiables();
  if (end_run) n += end_run->justifiables();
  // The last glyph of a line takes no extra space after it when it is CJK.
  const ShapedRun* last = end_run ? &end_run->run
                          : middle_end > middle_begin ? par->items[middle_end - 1].text()
                          : start_run ? &start_run->run
                                      : nullptr;
  if (last && cjk_justifiable_at_last(*last) && n > 0) --n;
  return n;
}

ParLine build_line(const ShapeContext& ctx, const PreparedPar& par, std::size_t start, std::size_t end,
                   BreakKind kind, Reshape mode) {
  ParLine line;
  line.par = &par;
  // 1. Justification.
  line.justified = par.justify && end < par.text.size() && kind != BreakKind::Mandatory;
  line.text_start = start;
  line.text_end = end;
  line.break_end = end;
  // 2. Empty.
  if (start >= end || par.items.empty()) return line;

  // 3. The slice of items.
  const auto& starts = par.item_starts;
  const std::size_t n = par.items.size();
  std::size_t first = static_cast<std::size_t>(
      std::upper_bound(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(n), start) - starts.begin());
  first = first == 0 ? 0 : first - 1;
  std::size_t last = static_cast<std::size_t>(
      std::lower_bound(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(n), end) - starts.begin());
  while (last < n && starts[last] == end && par.items[last].len == 0) ++last;
  last = std::max(last, first + 1);
  const std::size_t slice_start = starts[first];
  const std::size_t slice_end = starts[last];
  line.middle_begin = first;
  line.middle_end = last;
  Abs width;

  // 4. The end of the line.
  if (const ShapedRun* run = par.items[last - 1].text()) {
    const std::size_t base = slice_end - run->text.size();
    const std::size_t run_start = std::max(start, base);
    const std::string_view text = par.slice(run_start, end);
    const std::string_view trimmed = trim_line_end(text);
    line.text_end = run_start + trimmed.size();
    const bool shy = trimmed.ends_with("\u00AD");
    const bool hyphen = kind == BreakKind::Hyphen;
    line.ends_in_dash = ends_in_dash(trimmed, hyphen, shy);
    if (text.ends_with("\u2028")) line.justified = true;
    const bool adjust_last = adjusts_last(par, trimmed);
    const bool before_empty = last - 1 == first;
    if (hyphen || run_start + run->text.size() > line.text_end || adjust_last) {
      if (hyphen || run_start < line.text_end || before_empty) {
        EdgeRun edge(reshape_text(ctx, *run, static_cast<std::uint32_t>(run_start),
                                  static_cast<std::uint32_t>(line.text_end), mode));
        if (hyphen || shy) edge.hyphen = hyphen_of(ctx, par, *run->style);
        // Last-glyph adjustment.
        const auto glyphs = edge.run.glyphs();
        if (!glyphs.empty()) {
          if (const auto cut = last_glyph_cut(par, glyphs.back(), *run->style)) {
            edge.last_cut = *cut;
            edge.last_trimmed = true;
          }
        }
        width = width + edge.width();
        line.end_run = std::move(edge);
      }
      line.middle_end = last - 1;
    }
  }

  // 5. The start of the line.
  const std::string_view line_text = par.slice(start, end);
  const bool adjust_first = adjusts_first(par, decode_utf8_at(line_text, 0).c);

  // 6. A run cut at the line's start.
  if (line.middle_end > line.middle_begin) {
    if (const ShapedRun* run = par.items[line.middle_begin].text()) {
      const std::size_t run_end = std::min(line.text_end, slice_start + run->text.size());
      if (start + run->text.size() > run_end || adjust_first) {
        if (start < run_end)
          line.start_run = EdgeRun(reshape_text(ctx, *run, static_cast<std::uint32_t>(start),
                                                static_cast<std::uint32_t>(run_end), mode));
        ++line.middle_begin;
      }
    }
  }

  // 7. First-glyph adjustment.
  if (adjust_first) {
    EdgeRun* edge = line.start_run ? &*line.start_run : line.end_run ? &*line.end_run : nullptr;
    if (edge && !edge->run.empty()) {
      const RunGlyph& g = edge->run.glyphs().front();
      if (is_cjk_right_aligned_punctuation(g)) {
        edge->first_cut = g.adjustability.shrink_left;
        edge->first_trimmed = true;
      } else if (par.cjk_latin_spacing && is_cjk_script(g) && ev(g.x_offset) > 0) {
        edge->first_cut = g.x_offset;
        edge->first_trimmed = true;
      }
      if (line.end_run && edge == &*line.end_run) width = width - finite_product(ev(edge->first_cut), edge->run.size());
    }
  }
  if (line.start_run) width = width + line.start_run->width();

  // 8. The middle.
  for (std::size_t i = line.middle_begin; i < line.middle_end; ++i) width = width + par.items[i].width();
  line.width = width;
  return line;
}

void ParLineSource::for_each_opportunity(FunctionRef<void(std::size_t, BreakKind)> consumer) const {
  ParBreakSource source(par_);
  for_each_break_opportunity(source, consumer);
}

void ParLineSource::for_each_emergency_break(std::size_t start, std::size_t end, EmergencyBreaks which,
                                             FunctionRef<void(std::size_t, BreakKind)> consumer) const {
  ParBreakSource source(par_);
  zarvo::for_each_emergency_break(source, start, end, which, consumer);
}

LineMeasure line_measure(const ParLine& line) {
  return LineMeasure{line.width,     line.stretchability(), line.shrinkability(), line.justifiables(),
                     line.justified, line.ends_in_dash,     line.fr()};
}

// The end side of `build_line` for a line inside the run that holds its end, computed once
// per end. The quick measure takes only lines whose end cuts a sealed left-to-right run, with
// text before the cut and no glyph to adjust there.
const ParLineSource::LineEnd& ParLineSource::find_line_end(std::size_t end, BreakKind kind) const {
  end_ = LineEnd{};
  end_.end = end;
  end_.kind = kind;
  const auto& starts = par_.item_starts;
  const std::size_t n = par_.items.size();
  if (n == 0) return end_;
  std::size_t last = static_cast<std::size_t>(
      std::lower_bound(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(n), end) - starts.begin());
  while (last < n && starts[last] == end && par_.items[last].len == 0) ++last;
  if (last == 0) return end_;
  const ShapedRun* run = par_.items[last - 1].text();
  if (!run || run->rtl || !run->sealed()) return end_;
  const std::size_t base = starts[last] - run->text.size();
  const std::string_view text = par_.slice(base, end);
  const std::string_view trimmed = trim_line_end(text);
  end_.last = last;
  end_.text_end = base + trimmed.size();
  const bool shy = trimmed.ends_with("\u00AD");
  const bool hyphen = kind == BreakKind::Hyphen;
  end_.ends_in_dash = ends_in_dash(trimmed, hyphen, shy);
  end_.justified = (par_.justify && end < par_.text.size() && kind != BreakKind::Mandatory) || text.ends_with("\u2028");
  if (trimmed.empty()) {
    // Only white space of the run before the end: a line that starts in an earlier run leaves
    // this one out (a hyphen would still have to be drawn here).
    end_.blank = !hyphen;
    return end_;
  }
  // A last character that may give space back makes `build_line` cut the run even where the
  // line takes it to its end; whether its glyph gives any is asked below.
  const bool adjust_last = adjusts_last(par_, trimmed);
  const auto cut = find_safe_to_break(*run, static_cast<std::uint32_t>(end_.text_end), false, Reshape::Measure);
  if (!cut) return end_;
  end_.cut = *cut;
  if (*cut > 0) {
    const RunGlyph& g = run->glyphs()[*cut - 1];
    if (last_glyph_cut(par_, g, *run->style)) return end_;
    end_.cjk_last = cjk_justifiable_at_last(g, *run->style);
  }
  if (hyphen || shy) end_.hyphen = hyphen_of(ctx_, par_, *run->style);
  end_.monotone = run->monotone();
  end_.run = run;
  // A line from the run's start to its untrimmed end keeps the run whole (`build_line` takes
  // it as a middle item).
  end_.min_start = hyphen || adjust_last || base + run->text.size() > end_.text_end ? 0 : base + 1;
  end_.quick = true;
  return end_;
}

const ParLineSource::LineStart& ParLineSource::find_line_start(std::size_t start) const {
  static const LineStart none{0, -1, false, false};
  if (start > par_.text.size()) return none;
  if (known_starts_.empty()) {
    starts_ = std::make_unique_for_overwrite<LineStart[]>(par_.text.size() + 1);
    known_starts_.resize(par_.text.size() / 64 + 1);
  }
  known_starts_[start / 64] |= std::uint64_t{1} << (start % 64);
  LineStart& s = starts_[start];
  s = LineStart{0, -1, false, false};
  const auto& starts = par_.item_starts;
  s.next_item = static_cast<std::uint32_t>(
      std::upper_bound(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(par_.items.size()), start) -
      starts.begin());
  s.cut = -1;
  if (s.next_item == 0 || start >= par_.text.size()) return s;
  const ShapedRun* run = par_.items[s.next_item - 1].text();
  if (!run) {
    // A line that begins with a whole item of another kind (an indent, a box) takes it whole,
    // and moves no glyph unless its first character may give space back.
    s.whole_item = start == starts[s.next_item - 1] &&
                   !adjusts_first(par_, decode_utf8_at(par_.slice(start, par_.text.size()), 0).c);
    return s;
  }
  if (run->rtl || !run->sealed()) return s;
  const auto cut = find_safe_to_break(*run, static_cast<std::uint32_t>(start), true, Reshape::Measure);
  if (!cut) return s;
  // A line start that may take space back from its first glyph: only when that glyph has
  // none to give is the line measured quickly.
  s.adjusts_first = adjusts_first(par_, decode_utf8_at(par_.slice(start, par_.text.size()), 0).c);
  if (s.adjusts_first) {
    const auto glyphs = run->glyphs();
    if (*cut >= glyphs.size()) return s;
    const RunGlyph& g = glyphs[*cut];
    if (is_cjk_right_aligned_punctuation(g) || (par_.cjk_latin_spacing && is_cjk_script(g) && ev(g.x_offset) > 0))
      return s;
  }
  s.cut = static_cast<std::int32_t>(*cut);
  return s;
}

bool ParLineSource::narrows(std::size_t start, std::size_t later, std::size_t end, BreakKind kind) const {
  if (!(start < later && later < end && end <= par_.text.size())) return false;
  const LineEnd& e = line_end(end, kind);
  if (!e.monotone) return false;
  const auto a = quick_cut(start, e);
  const auto b = quick_cut(later, e);
  return a && b && *a <= *b;
}

std::size_t ParLineSource::narrowing_count(std::size_t start, std::span<const std::size_t> laters, std::size_t end,
                                           BreakKind kind) const {
  // `narrows` for each, with what the start and the end give worked out once.
  if (end > par_.text.size()) return 0;
  const LineEnd& e = line_end(end, kind);
  if (!e.monotone) return 0;
  const auto a = start < end ? quick_cut(start, e) : std::nullopt;
  if (!a) return 0;
  std::size_t n = 0;
  for (const std::size_t later : laters) {
    if (!(start < later && later < end)) break;
    const auto b = quick_cut(later, e);
    if (!b || *a > *b) break;
    ++n;
  }
  return n;
}

LineMeasure ParLineSource::measure(std::size_t start, std::size_t end, BreakKind kind) const {
  if (start < end && end <= par_.text.size()) {
    const LineEnd& e = line_end(end, kind);
    if (const auto left = quick_cut(start, e)) {
      // As the edge run of `build_line` measures it.
      const ShapedRun& run = *e.run;
      const ShapedRun::SliceMeasures m = run.slice_measures(*left, e.cut);
      Abs w = m.width;
      if (e.hyphen) w = w + finite_product(ev(e.hyphen->x_advance), run.size());
      w = w - finite_product(ev(Em::zero()) + ev(Em::zero()), run.size());
      std::size_t justifiables = m.justifiables;
      if (*left < e.cut && e.cjk_last && justifiables > 0) --justifiables;
      return LineMeasure{Abs::zero() + w, Abs::zero() + m.stretch, Abs::zero() + m.shrink, justifiables,
                         e.justified, e.ends_in_dash, 0.0};
    }
    if (const auto across = measure_across(start, e)) return *across;
  }
  return line_measure(build_line(ctx_, par_, start, end, kind, Reshape::Measure));
}

std::optional<LineMeasure> ParLineSource::measure_across(std::size_t start, const LineEnd& e) const {
  if (!(e.quick || e.blank) || start >= par_.text.size()) return std::nullopt;
  const LineStart& s = line_start(start);
  // The item that holds the start lies before the end's run, and is a text run cut there with
  // nothing to adjust, or another item taken whole.
  if (s.next_item == 0 || s.next_item >= e.last) return std::nullopt;
  const std::size_t first = s.next_item - 1;
  const ShapedRun* head = par_.items[first].text();
  if (head ? s.cut < 0 : !s.whole_item) return std::nullopt;
  // Cut at the start unless the line takes the run from its beginning; cut at the end unless it
  // ends where the run does (trailing white space counts as a cut: it is trimmed away), or is
  // left out when the line ends in its white space.
  const bool head_cut = head && (start > par_.item_starts[first] || s.adjusts_first);
  const bool tail_cut = e.quick && e.min_start == 0;
  const std::size_t middle_begin = head_cut ? first + 1 : first;
  const std::size_t middle_end = tail_cut || e.blank ? e.last - 1 : e.last;

  // The sums in the order `build_line` and `line_measure` add them.
  Abs width;
  ShapedRun::SliceMeasures tail;
  if (tail_cut) {
    tail = e.run->slice_measures(0, e.cut);
    Abs w = tail.width;
    if (e.hyphen) w = w + finite_product(ev(e.hyphen->x_advance), e.run->size());
    width = width + (w - finite_product(ev(Em::zero()) + ev(Em::zero()), e.run->size()));
  }
  ShapedRun::SliceMeasures lead;
  if (head_cut) {
    lead = head->slice_measures(static_cast<std::uint32_t>(s.cut), static_cast<std::uint32_t>(head->glyphs().size()));
    width = width + (lead.width - finite_product(ev(Em::zero()) + ev(Em::zero()), head->size()));
  }
  for (std::size_t i = middle_begin; i < middle_end; ++i) width = width + par_.items[i].width();

  Abs stretch, shrink;
  std::size_t justifiables = 0;
  double fr = 0;
  if (head_cut) {
    stretch = stretch + lead.stretch;
    shrink = shrink + lead.shrink;
    justifiables += lead.justifiables;
  }
  for (std::size_t i = middle_begin; i < middle_end; ++i) {
    if (const ShapedRun* run = par_.items[i].text()) {
      stretch = stretch + run->stretchability();
      shrink = shrink + run->shrinkability();
      justifiables += run->justifiables();
    } else if (const auto* f = std::get_if<FrSpacingItem>(&par_.items[i].v)) {
      fr += f->fr;
    }
  }
  if (tail_cut) {
    stretch = stretch + tail.stretch;
    shrink = shrink + tail.shrink;
    justifiables += tail.justifiables;
  }
  // A CJK last glyph takes no extra space after it. It is the end run's last before the cut
  // (the whole run's last when it is not cut); when the line ends in white space, that of the
  // last item before it, or of the cut start run.
  bool cjk_last = e.cut > 0 && e.cjk_last;
  if (e.blank) {
    if (middle_end > middle_begin) {
      const ShapedRun* last = par_.items[middle_end - 1].text();
      cjk_last = last && cjk_justifiable_at_last(*last);
    } else {
      cjk_last = head_cut && static_cast<std::size_t>(s.cut) < head->glyphs().size() &&
                 cjk_justifiable_at_last(head->glyphs().back(), *head->style);
    }
  }
  if (cjk_last && justifiables > 0) --justifiables;
  return LineMeasure{width, stretch, shrink, justifiables, e.justified, e.ends_in_dash, std::isnan(fr) ? 0.0 : fr};
}

}  // namespace zarvo
