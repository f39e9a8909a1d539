// The shared Resources dictionary, the page objects with their links and content, the page
// tree root and the page labels.

#include <string>

#include "context.h"

namespace zarvo::pdf {

namespace {

// Names each entry by its index in `refs`, the same index a content stream's resource name
// carries, so the order of `refs` must not change once streams have been named. `count` can only
// shorten the list. The dictionary is inserted even when it ends up empty.
void write_refs(Dict& parent, std::string_view key, ResourceKind kind, const std::vector<Ref>& refs, std::size_t count) {
  Dict d = parent.insert(key).dict();
  for (std::size_t i = 0; i < std::min(refs.size(), count); ++i) d.pair_ref(resource_name(kind, i), refs[i]);
}

// Writes the colour space in place as an array of the family name and its parameters, with one
// gamma for all three components. A gamma of 1.0 makes the components linear light.
void write_cal_rgb(Obj obj, float gamma) {
  Array a = obj.array();
  a.item_name("CalRGB");
  Dict d = a.push().dict();
  d.insert("WhitePoint").array().item_f32(0.9505f).item_f32(1.0f).item_f32(1.0888f);
  d.insert("Gamma").array().item_f32(gamma).item_f32(gamma).item_f32(gamma);
  // Three values per primary, the XYZ of red, then green, then blue. Full red, green and blue must
  // add up to the white point: for X, 0.4124 + 0.3576 + 0.1805 = 0.9505.
  static constexpr float kMatrix[] = {0.4124f, 0.2126f, 0.0193f, 0.3576f, 0.715f, 0.1192f, 0.1805f, 0.0722f, 0.9505f};
  d.insert("Matrix").array().items_f32(kMatrix);
}

// A URL becomes a URI action. A location with a label becomes a jump to that named destination,
// and anything else a jump to explicit coordinates.
void write_action(PdfContext& ctx, Dict& annot, const Destination& dest) {
  if (const Str* url = std::get_if<Str>(&dest)) {
    Dict a = annot.insert("A").dict();
    a.pair_name("S", "URI");
    a.insert("URI").string(uri_to_ascii(url->view()));
    return;
  }
  Position pos;
  if (const Position* p = std::get_if<Position>(&dest)) {
    pos = *p;
  } else {
    const Location& loc = std::get<Location>(dest);
    if (const std::string* label = ctx.dest_label(loc)) {
      Dict a = annot.insert("A").dict();
      a.pair_name("S", "GoTo");
      a.insert("D").string(*label);
      return;
    }
    pos = ctx.position_of(loc);
  }
  // Page numbers count from 1. A position outside the document leaves the annotation without an
  // action: its rectangle is still written, but it leads nowhere.
  if (pos.page == 0 || pos.page > ctx.pages.size()) return;
  Dict a = annot.insert("A").dict();
  a.pair_name("S", "GoTo");
  ctx.write_xyz(a.insert("D"), pos);
}

}  // namespace

void write_calibrated_rgb(Obj obj) { write_cal_rgb(obj, 2.2f); }
void write_linear_rgb(Obj obj) { write_cal_rgb(obj, 1.0f); }

// Expects the font, image, gradient, pattern and graphics state references, as well as the page
// ids, to be assigned already. Only the resources dictionary and the content streams take their
// numbers here directly.
void write_page_tree(PdfContext& ctx) {
  // One dictionary serves all pages, so a resource name must mean the same thing in every content
  // stream.
  const Ref resources = ctx.next_ref();
  {
    Dict d = ctx.pdf.indirect_dict(resources);
    {
      Dict cs = d.insert("ColorSpace").dict();
      write_color_space_entries(ctx.colors, cs);
    }
    write_refs(d, "Font", ResourceKind::Font, ctx.font_refs, ctx.font_refs.size());
    write_refs(d, "XObject", ResourceKind::XObject, ctx.image_refs, ctx.image_refs.size());
    {
      // PDF keeps gradients and tiling patterns in this one dictionary. Both are counted from 0
      // here, so only the kind passed to `resource_name` can keep their names apart.
      Dict pat = d.insert("Pattern").dict();
      for (std::size_t i = 0; i < std::min(ctx.gradient_refs.size(), ctx.gradient_map.size()); ++i) {
        pat.pair_ref(resource_name(ResourceKind::Gradient, i), ctx.gradient_refs[i]);
      }
      for (std::size_t i = 0; i < std::min(ctx.pattern_refs.size(), ctx.pattern_map.size()); ++i) {
        pat.pair_ref(resource_name(ResourceKind::Pattern, i), ctx.pattern_refs[i]);
      }
    }
    write_refs(d, "ExtGState", ResourceKind::ExtGState, ctx.ext_gs_refs, ctx.ext_gs_map.size());
    ctx.pdf.finish_dict(d);
  }
  write_color_space_objects(ctx);

  for (EncodedPage& page : ctx.pages) {
    // The number is taken before the page object is written because Contents has to refer to it;
    // the stream itself follows once the page dictionary is finished.
    const Ref content = ctx.next_ref();
    {
      Dict d = ctx.pdf.indirect_dict(page.id);
      d.pair_name("Type", "Page");
      d.pair_ref("Parent", PdfContext::kPageTree);
      d.insert("MediaBox")
          .array()
          .item_f32(0)
          .item_f32(0)
          .item_f32(static_cast<float>(page.size.x.pt.get()))
          .item_f32(static_cast<float>(page.size.y.pt.get()));
      d.pair_ref("Contents", content);
      d.pair_ref("Resources", resources);
      if (page.uses_opacities) {
        Dict g = d.insert("Group").dict();
        g.pair_name("Type", "Group").pair_name("S", "Transparency").pair_bool("I", false).pair_bool("K", false);
        write_cal_rgb(g.insert("CS"), 2.2f);
      }
      {
        Array annots = d.insert("Annots").array();
        for (const PdfLink& link : page.links) {
          Dict a = annots.push().dict();
          a.pair_name("Type", "Annot").pair_name("Subtype", "Link");
          a.insert("Rect").array().items_f32(link.rect);
          a.insert("Border").array().item_i32(0).item_i32(0).item_i32(0);
          a.pair_i32("F", 4);
          write_action(ctx, a, link.dest);
        }
      }
      ctx.pdf.finish_dict(d);
    }
    // Content is waited for in page order, so the order of objects in the file does not depend on
    // which page's bytes are ready first.
    const std::shared_ptr<const std::string>& bytes = page.content.wait();
    ctx.pdf.stream(content, *bytes).filter_flate().finish();
  }

  Dict root = ctx.pdf.indirect_dict(PdfContext::kPageTree);
  root.pair_name("Type", "Pages");
  // The tree is flat, with every page a direct child of the root, so Count equals the length of
  // Kids.
  root.pair_i32("Count", static_cast<std::int32_t>(ctx.page_refs.size()));
  {
    Array kids = root.insert("Kids").array();
    for (Ref r : ctx.page_refs) kids.item_ref(r);
  }
  ctx.pdf.finish_dict(root);
}

// ---- page labels ----------------------------------------------------------------------------

namespace {

std::string format_number(std::uint64_t n, NumberingKind kind, NumberingCase letter_case) {
  const bool upper = letter_case == NumberingCase::Upper;
  switch (kind) {
    case NumberingKind::Letter: {
      if (n == 0) return "-";
      std::string s;
      while (n > 0) {
        // Letters have no zero digit, so one is subtracted before each division. For 28: 27 % 26
        // gives b, 27 / 26 leaves 1, which gives a in front, so "ab". For 26: 25 gives z and
        // nothing is left.
        --n;
        s.insert(s.begin(), static_cast<char>((upper ? 'A' : 'a') + n % 26));
        n /= 26;
      }
      return s;
    }
    case NumberingKind::Roman: {
      // Zero has no Roman numeral and the table stops at m, so such numbers fall back to decimal
      // digits.
      if (n == 0 || n > 3999) return std::to_string(n);
      static constexpr std::pair<int, const char*> kTable[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                                {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                                {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                                {1, "i"}};
      std::string s;
      // Takes the largest value that fits, as often as it fits. The subtractive pairs have entries
      // of their own, so the table must stay in descending order: 1994 gives m, cm, xc, iv.
      for (const auto& [v, text] : kTable) {
        while (n >= static_cast<std::uint64_t>(v)) {
          s += text;
          n -= v;
        }
      }
      if (upper) {
        for (char& c : s) c = static_cast<char>(c - 'a' + 'A');
      }
      return s;
    }
    default:
      return std::to_string(n);
  }
}

}  // namespace

// Only the pattern's first piece counts. Without a numbering, with one that is not a pattern, or
// with a pattern that has no pieces, there is no label.
std::optional<PdfPageLabel> page_label_from_numbering(const Numbering* numbering, std::uint64_t number) {
  if (!numbering) return std::nullopt;
  const auto* pattern = std::get_if<NumberingPattern>(&numbering->v);
  if (!pattern || pattern->pieces.empty()) return std::nullopt;
  const NumberingPiece& first = pattern->pieces[0];
  std::optional<char> style;
  // A PDF page label has a prefix but no suffix, so a pattern with a suffix gets no style and is
  // spelled out in full as a prefix.
  if (pattern->suffix.empty()) {
    const bool upper = first.letter_case == NumberingCase::Upper;
    switch (first.kind) {
      case NumberingKind::Arabic: style = 'D'; break;
      case NumberingKind::Roman: style = upper ? 'R' : 'r'; break;
      case NumberingKind::Letter:
        // PDF viewers continue after z with aa, bb, cc, while `format_number` continues with aa,
        // ab, ac. The two differ from 28 on, so numbers past 26 are written as text.
        if (number <= 26) style = upper ? 'A' : 'a';
        break;
      default: break;
    }
  }
  PdfPageLabel label;
  if (style) {
    label.style = style;
    if (!first.prefix.empty()) label.prefix = first.prefix.str();
    label.start = number;
  } else {
    // The pattern applied to the one number: first prefix, the number, the suffix.
    label.prefix = first.prefix.str() + format_number(number, first.kind, first.letter_case) + pattern->suffix.str();
  }
  return label;
}

// Writes an object only where a new run of labels begins, and returns it with the number of that
// page, counted from 1. Pages labelled i, ii, iii, 1, 2 give two objects, for pages 1 and 4.
std::vector<std::pair<std::uint64_t, Ref>> write_page_labels(PdfContext& ctx) {
  std::vector<std::pair<std::uint64_t, Ref>> out;
  const bool any = std::any_of(ctx.pages.begin(), ctx.pages.end(),
                               [](const EncodedPage& p) { return p.label && (p.label->prefix || p.label->style); });
  if (!any) return out;
  std::optional<PdfPageLabel> prev;
  for (std::size_t i = 0; i < ctx.pages.size(); ++i) {
    // A page without a label takes an empty one, which ends the range before it; otherwise the
    // previous numbering would run on over this page.
    const PdfPageLabel label = ctx.pages[i].label.value_or(PdfPageLabel{});
    const bool continues = prev && prev->prefix == label.prefix && prev->style == label.style &&
                           ((!prev->start && !label.start) ||
                            (prev->start && label.start && *label.start == *prev->start + 1));
    // Updated before the skip, because each page is compared with the page just before it and not
    // with the start of its range.
    prev = label;
    if (continues) continue;
    const Ref r = ctx.next_ref();
    Dict d = ctx.pdf.indirect_dict(r);
    d.pair_name("Type", "PageLabel");
    if (label.prefix) d.insert("P").text(*label.prefix);
    if (label.style) d.pair_name("S", std::string_view(&*label.style, 1));
    // The number is 64 bits wide and the PDF integer 32, so larger values are capped at the
    // greatest one that fits.
    if (label.start) d.pair_i32("St", static_cast<std::int32_t>(std::min<std::uint64_t>(*label.start, 2147483647)));
    ctx.pdf.finish_dict(d);
    out.emplace_back(i + 1, r);
  }
  return out;
}

}  // namespace zarvo::pdf
