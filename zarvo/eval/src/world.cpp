// What every world offers beyond its files: fonts, today's date and the hints of its errors.

#include <ctime>

#include "zarvo/eval/eval.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/foundations/standard_library.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/text/font.h"
#include "zarvo/text/font_book.h"
#include "zarvo/text/font_set.h"

namespace zarvo {

namespace {
// Built on the first call and kept until the program ends, so worlds without fonts can all hand
// out a reference to the same book.
const FontBook& empty_book() {
  static const FontBook book;
  return book;
}
}  // namespace

// Two books with the same content hash alike, since nothing but values goes in, no addresses. The
// order of the faces counts, because the family table refers to them by index.
Hash128 font_book_hash(const FontBook& book) {
  Hasher h;
  // The type identity, then the family table (name order) with the indices of its faces, then
  // every face: what it is called, its variant, its flags and the characters it covers.
  hash_into(h, std::string_view("font book"));
  // Each list is preceded by its length, so neighbouring lists cannot run into each other. A
  // family with face 0 followed by one with faces 1 and 2 writes 1, 0 and then 2, 1, 2 beside the
  // names.
  h.write_size(book.families().size());
  for (const auto& [name, faces] : book.families()) {
    hash_into(h, std::string_view(name));
    h.write_size(faces.size());
    for (std::size_t index : faces) h.write_size(index);
  }
  h.write_size(book.size());
  for (std::size_t i = 0; i < book.size(); ++i) {
    const FontInfo* info = book.info(i);
    hash_fields(h, std::string_view(info->family), static_cast<std::uint8_t>(info->variant.style),
                info->variant.weight, info->variant.stretch, info->flags);
    h.write_size(info->coverage.size());
    for (std::uint32_t n : info->coverage) h.write_u32(n);
  }
  return h.finish();
}

// The path is a fixed literal, so the id is made once and its result is unwrapped without a check.
FileId World::main() const {
  static const FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/main.zvo"));
  return id;
}
const Library& World::library() const { return eval_library(); }
// Describes eval_library(), the same library that library() returns. The two must stay paired,
// because world_library_tracked records this hash and returns that library. The call is qualified
// because the plain name would find this member, which takes no argument.
Hash128 World::library_hash() const {
  static const Hash128 hash = zarvo::library_hash(eval_library());
  return hash;
}
const FontBook& World::book() const { return empty_book(); }
// A fixed text is hashed instead of going through font_book_hash, so a world without fonts and one
// whose font set has an empty book get different hashes.
Hash128 World::book_hash() const { return hash_of(std::string_view("empty font book")); }
std::optional<Font> World::font(std::size_t) const { return std::nullopt; }
std::optional<std::string> World::font_problem(std::size_t) const { return std::nullopt; }
std::optional<Datetime> World::today(std::optional<std::int64_t>) const { return std::nullopt; }

// The hash is taken once here, so book_hash() need not walk the whole book on each call. It reads
// fonts_ rather than the parameter, which the move has emptied. A null pointer takes the fonts
// away again.
void DirWorld::set_fonts(std::shared_ptr<const FontSet> fonts) {
  fonts_ = std::move(fonts);
  fonts_hash_ = fonts_ ? font_book_hash(fonts_->book()) : Hash128{};
}
const FontBook& DirWorld::book() const { return fonts_ ? fonts_->book() : empty_book(); }
Hash128 DirWorld::book_hash() const { return fonts_ ? fonts_hash_ : World::book_hash(); }
std::optional<Font> DirWorld::font(std::size_t index) const {
  return fonts_ ? fonts_->font(index) : std::nullopt;
}
std::optional<std::string> DirWorld::font_problem(std::size_t index) const {
  return fonts_ ? fonts_->load_problem(index) : std::nullopt;
}

std::optional<Datetime> DirWorld::today(std::optional<std::int64_t> offset) const { return host_today(offset); }

// With an offset, counted in whole hours, the date is that of UTC shifted by it; without one it is
// the host's local date. At 23:30 UTC on 31 December an offset of 1 gives 1 January of the next
// year.
std::optional<Datetime> host_today(std::optional<std::int64_t> offset) {
  // Offsets beyond a day either way are no time zone.
  if (offset && (*offset < -24 || *offset > 24)) return std::nullopt;
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (offset) {
    now += static_cast<std::time_t>(*offset) * 3600;
    // The clock is already shifted, so reading it as UTC gives the wanted zone's date. The _r
    // functions fill the caller's struct instead of a static one shared between threads.
    if (!gmtime_r(&now, &parts)) return std::nullopt;
  } else if (!localtime_r(&now, &parts)) {
    return std::nullopt;
  }
  Datetime date;
  date.kind = Datetime::Kind::Date;
  // The C struct counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  date.year = parts.tm_year + 1900;
  date.month = static_cast<std::uint8_t>(parts.tm_mon + 1);
  date.day = static_cast<std::uint8_t>(parts.tm_mday);
  return date;
}

std::vector<std::string> DirWorld::access_denied_hints() const {
  return {"cannot read file outside of project root", "you can adjust the project root with the --root argument"};
}

// The leading 0 or 1 keeps a missing date apart from a present one. Dates from host_today carry no
// time of day, so two calls on the same day hash alike.
Hash128 today_result_hash(const std::optional<Datetime>& today) {
  if (!today) return hash_of(std::uint8_t{0});
  const Datetime& d = *today;
  return hash_of(std::uint8_t{1}, static_cast<std::uint8_t>(d.kind), d.year, d.month, d.day, d.hour, d.minute,
                 d.second, d.nanosecond);
}

Hash128 font_result_hash(const std::optional<Font>& font) {
  Hasher h;
  hash_into(h, font.has_value());
  if (font) font->hash_into(h);
  return h.finish();
}

// The order of the packages counts. Whether there is a description is hashed before its text, so a
// missing one and an empty one differ.
Hash128 packages_result_hash(const std::vector<PackageEntry>& packages) {
  Hasher h;
  hash_into(h, static_cast<std::uint64_t>(packages.size()));
  for (const PackageEntry& p : packages) {
    hash_fields(h, p.spec.namespace_.view(), p.spec.name.view(), p.spec.version.major, p.spec.version.minor,
                p.spec.version.patch, p.description.has_value());
    if (p.description) hash_into(h, p.description->view());
  }
  return h.finish();
}

const Library& world_library_tracked(const Tracked<World>& world) {
  const World& w = world.untracked();
  world.record_with(WorldCall{WorldCall::Op::Library, FileId{}, std::nullopt}, [&] { return w.library_hash(); });
  return w.library();
}

// The list is fetched once, and the recorded hash describes the very list that is returned.
std::vector<PackageEntry> world_packages_tracked(const Tracked<World>& world) {
  std::vector<PackageEntry> packages = world.untracked().packages();
  world.record_with(WorldCall{WorldCall::Op::Packages, FileId{}, std::nullopt},
                    [&] { return packages_result_hash(packages); });
  return packages;
}

const FontBook& world_book_tracked(const Tracked<World>& world) {
  const World& w = world.untracked();
  world.record_with(WorldCall{WorldCall::Op::Book, FileId{}, std::nullopt}, [&] { return w.book_hash(); });
  return w.book();
}

std::optional<Font> world_font_tracked(const Tracked<World>& world, std::size_t index) {
  std::optional<Font> font = world.untracked().font(index);
  world.record_with(WorldCall{WorldCall::Op::Font, FileId{}, static_cast<std::int64_t>(index)},
                    [&] { return font_result_hash(font); });
  return font;
}

// The reason for a missing font is asked of the untracked world, so only the font result itself is
// recorded. Without a tracer the font is just absent and no warning is made.
std::optional<Font> engine_font(const Engine& engine, std::size_t index) {
  if (!engine.world) return std::nullopt;
  std::optional<Font> font = world_font_tracked(*engine.world, index);
  if (!font && engine.tracer)
    if (auto problem = engine.world->untracked().font_problem(index))
      tracer_warn_tracked(*engine.tracer, warning_at(Span::detached(), *problem));
  return font;
}

// The offset is part of the recorded call, so asking for the local date and asking for offset 0
// count as two different calls.
std::optional<Datetime> world_today_tracked(const Tracked<World>& world, std::optional<std::int64_t> offset) {
  std::optional<Datetime> today = world.untracked().today(offset);
  world.record_with(WorldCall{WorldCall::Op::Today, FileId{}, offset}, [&] { return today_result_hash(today); });
  return today;
}

}  // namespace zarvo
