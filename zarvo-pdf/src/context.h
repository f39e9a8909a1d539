#pragma once

// The state of one export: the file being written, object numbers, the resources that pages
// use (each kind deduplicated by value into dense first-use indices) and what later writing
// steps need to know of the pages.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "deflate.h"
#include "pdf_writer.h"
#include "zarvo/pdf/pdf.h"
#include "zarvo/utils/hash.h"
#include "zarvo/visualize/fixed_stroke.h"
#include "zarvo/visualize/gradient.h"

namespace zarvo::pdf {

// Items in first-use order; an equal item gets the index it already has. `T` provides
// `Hash128 hash() const` and `==`.
template <class T>
class Remapper {
 public:
  std::size_t insert(const T& item) {
    const Hash128 h = item.hash();
    auto& bucket = index_[h];
    for (std::size_t i : bucket) {
      if (items_[i] == item) return i;
    }
    bucket.push_back(items_.size());
    items_.push_back(item);
    return items_.size() - 1;
  }
  const std::vector<T>& items() const noexcept { return items_; }
  std::size_t size() const noexcept { return items_.size(); }

 private:
  std::vector<T> items_;
  std::unordered_map<Hash128, std::vector<std::size_t>, Hash128Hasher> index_;
};

// An opacity state: stroke, then fill, 0 (transparent) to 255 (opaque).
struct PdfExtGState {
  std::uint8_t stroke = 255;
  std::uint8_t fill = 255;
  friend bool operator==(const PdfExtGState&, const PdfExtGState&) = default;
  Hash128 hash() const { return Hash128{std::uint64_t{stroke} << 8 | fill, 1}; }
};

// Where a gradient lies on the page.
struct PdfGradient {
  Gradient gradient;
  Transform transform;
  double aspect_ratio = 0;
  double angle = 0;
  bool operator==(const PdfGradient& o) const;
  Hash128 hash() const;
};

enum class ResourceKind : std::uint8_t { XObject = 0, Font, Gradient, Pattern, ExtGState };

struct PageResource {
  ResourceKind kind;
  std::string name;
  friend auto operator<=>(const PageResource&, const PageResource&) = default;
};
using ResourceMap = std::map<PageResource, std::size_t>;

// A tiling pattern as registered: its anchor, the pattern, its compressed tile content and the
// resources the tile names, sorted.
struct PdfPattern {
  Transform transform;
  Value pattern;
  std::shared_ptr<const std::string> content;
  std::vector<std::pair<PageResource, std::size_t>> resources;
  Size size;
  double spacing_x = 0, spacing_y = 0;
  bool operator==(const PdfPattern& o) const;
  Hash128 hash() const;
};

// The named colour spaces, with the object number each needs (0: not used).
struct PdfColorSpaces {
  std::int32_t oklab = 0;
  std::int32_t srgb = 0;
  std::int32_t d65gray = 0;
  bool linear_rgb = false;
};
enum class NamedSpace : std::uint8_t { Oklab, Srgb, D65Gray, LinearRgb };
std::string_view named_space_name(NamedSpace s) noexcept;

struct PdfPageLabel {
  std::optional<std::string> prefix;
  std::optional<char> style;  // D, r, R, a, A
  std::optional<std::uint64_t> start;
  friend bool operator==(const PdfPageLabel&, const PdfPageLabel&) = default;
};

struct PdfLink {
  Destination dest;
  std::array<float, 4> rect;  // x1, y1, x2, y2 in PDF space
};

struct EncodedPage {
  Ref id;
  Size size;
  DeferredBytes content;
  std::vector<PdfLink> links;
  bool uses_opacities = false;
  std::optional<PdfPageLabel> label;
};

// The hooks through which text, fonts and images plug into the page walk and the export.
struct PdfContext;
struct FontResources;   // fonts used and their glyphs (text writer)
struct ImageResources;  // images used and their encodings (image writer)

struct PdfContext {
  explicit PdfContext(const PdfDocument& doc, const PdfOptions& opts);
  ~PdfContext();

  const PdfDocument& document;
  const PdfOptions& options;
  PdfFile pdf;
  std::vector<EncodedPage> pages;
  std::vector<Ref> page_refs;
  std::vector<Ref> font_refs, image_refs, gradient_refs, pattern_refs, ext_gs_refs;
  Remapper<PdfGradient> gradient_map;
  Remapper<PdfPattern> pattern_map;
  Remapper<PdfExtGState> ext_gs_map;
  std::unique_ptr<FontResources> fonts;
  std::unique_ptr<ImageResources> images;
  PdfColorSpaces colors;
  std::map<std::string, std::uint64_t> languages;
  std::vector<std::pair<Location, std::string>> loc_to_dest;
  std::vector<std::pair<std::string, Ref>> dests;
  std::vector<PdfHeading> headings;  // queried once
  DiagList warnings;
  std::int32_t alloc = 2;

  static constexpr Ref kPageTree{1};
  Ref next_ref();
  void warn(std::string_view message);
  // A warning about what the document placed at the span.
  void warn(Span span, std::string_view message);
  // The position of a location, through the document's introspection.
  Position position_of(const Location& loc) const;
  // The explicit destination [page /XYZ left top null] of a position, or nothing when the page
  // is beyond the last one.
  bool write_xyz(Obj obj, const Position& pos) const;
  const std::string* dest_label(const Location& loc) const;
};

// The writing steps, in the order the export runs them.
// Thrown between pages when the writing's account is past its deadline (past its limit, the
// writing stops with WorkAccountSpent), with the place in the source of what was to be written
// next (detached: none known).
struct WritingTimeUp {
  Span span;
};
// Thrown when the encoding or the writing of a picture ran out of the writing's memory, with the
// span where the picture was first placed and the path it was loaded from (empty for data).
struct PictureOutOfMemory {
  Span span;
  std::string file;
};
// Stops the writing when its account says so (none: never); its time error names `where`,
// or the first place that `page` shows.
void check_writing_limits(Span where = Span::detached());
void check_writing_limits(const Frame& page);
// The first place in the source that a frame shows (detached: none).
Span frame_first_place(const Frame& frame);

void construct_pages(PdfContext& ctx);
void write_fonts(PdfContext& ctx);
void write_images(PdfContext& ctx);
void write_gradients(PdfContext& ctx);
void write_ext_gstates(PdfContext& ctx);
void write_patterns(PdfContext& ctx);
void write_named_destinations(PdfContext& ctx);
void write_page_tree(PdfContext& ctx);
std::optional<Ref> write_outline(PdfContext& ctx);
std::vector<std::pair<std::uint64_t, Ref>> write_page_labels(PdfContext& ctx);

std::optional<PdfPageLabel> page_label_from_numbering(const Numbering* numbering, std::uint64_t number);

// Colour spaces.
void mark_used(PdfContext& ctx, NamedSpace space);
void write_color_space(PdfContext& ctx, ColorSpace space, Obj obj);
void write_color_space_entries(const PdfColorSpaces& colors, Dict& dict);
void write_color_space_objects(PdfContext& ctx);
// The components of a colour for a target space (four floats; the leading ones are used).
std::array<float, 4> encode_color(const Color& color, ColorSpace space);

// Empties the process-wide tables (compressed streams, font subsets), so that the next export
// does all its work again (for benchmarks of a first export).
void clear_stream_cache();
void clear_subset_cache();
// Forgets the text runs already written (clear_stream_cache does too, and the page walks kept).
void forget_written_runs();
// Whether exports leave their written runs for the next one.
void keep_written_runs(bool keep) noexcept;

// Dense resource names: "F0", "Im3", ...
std::string resource_name(ResourceKind kind, std::size_t index);
// The same as a PDF name (with its slash) at the end of `out`.
void append_resource_name(std::string& out, ResourceKind kind, std::size_t index);

}  // namespace zarvo::pdf
