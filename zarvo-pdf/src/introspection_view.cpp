// The writer's questions to a settled compilation's index: its headings (for the outline and
// the named destinations) and the positions of located elements (for links).

#include "zarvo/foundations/elements/model.h"
#include "zarvo/introspection/introspector.h"
#include "zarvo/pdf/pdf.h"

namespace zarvo {

namespace {

// Answers the writer's queries straight from the introspector, building the heading list anew on
// each call and forwarding position lookups. It holds only a reference, so the introspector must
// outlive the view.
class IntrospectorView final : public PdfIntrospection {
 public:
  explicit IntrospectorView(const Introspector& introspector) : introspector_(introspector) {}

  std::vector<PdfHeading> headings() const override {
    std::vector<PdfHeading> out;
    const ElemList list = introspector_.query(Selector::elem(HeadingElem::kElem));
    out.reserve(list.size());
    for (const Content& c : list) {
      const HeadingElem* h = content_to<HeadingElem>(c);
      if (!h) continue;
      PdfHeading heading;
      const ElementRecord* rec = c.record();
      // Location and label stay unset when the record has none; the outline then writes its item
      // without a destination.
      if (rec->location) heading.location = *rec->location;
      if (rec->label) heading.label = Str(pico_str_resolve(rec->label->name));
      // The resolved level: the explicit one, else offset plus depth.
      std::int64_t level = 0;
      if (const auto* lv = h->level.get(); lv && lv->is_custom()) {
        level = lv->get().v;
      } else {
        // An unset depth counts as 1 and an unset offset as 0, so depth 2 with offset 1 gives
        // level 3.
        const std::int64_t depth = h->depth.get() ? h->depth.get()->v : 1;
        const std::int64_t offset = h->offset.get() ? h->offset.get()->v : 0;
        level = depth + offset;
      }
      // Clamped before use as unsigned: a sum of -2 becomes 1 instead of wrapping to a huge level,
      // and 0 stays free for the outline's "none skipped" mark.
      heading.level = static_cast<std::uint64_t>(std::max<std::int64_t>(level, 1));
      const bool outlined = h->outlined.get() ? *h->outlined.get() : true;
      const auto* bookmarked = h->bookmarked.get();
      // An explicit setting wins, even false; otherwise the bookmark follows outlined, which
      // itself defaults to true.
      heading.bookmarked = bookmarked && bookmarked->is_custom() ? bookmarked->get() : outlined;
      heading.title = content_plain_text(h->body);
      out.push_back(std::move(heading));
    }
    return out;
  }

  Position position(const Location& location) const override { return introspector_.position(location); }

 private:
  const Introspector& introspector_;
};

}  // namespace

// The caller owns the view but must keep the introspector alive.
std::unique_ptr<PdfIntrospection> pdf_introspection(const Introspector& introspector) {
  return std::make_unique<IntrospectorView>(introspector);
}

}  // namespace zarvo
