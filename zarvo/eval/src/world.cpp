// What every world offers beyond its files: fonts, today's date and the hints of its errors.

#include "zarvo/eval/eval.h"
#include "zarvo/text/font_book.h"

namespace zarvo {

namespace {
const FontBook& empty_book() {
  static const FontBook book;
  return book;
}
}  // namespace

const FontBook& World::book() const { return empty_book(); }
Hash128 World::book_hash() const { return hash_of(std::string_view("empty font book")); }
std::optional<Datetime> World::today(std::optional<std::int64_t>) const { return std::nullopt; }

std::vector<std::string> DirWorld::access_denied_hints() const {
  return {"cannot read file outside of project root", "you can adjust the project root with the --root argument"};
}

Hash128 today_result_hash(const std::optional<Datetime>& today) {
  if (!today) return hash_of(std::uint8_t{0});
  const Datetime& d = *today;
  return hash_of(std::uint8_t{1}, static_cast<std::uint8_t>(d.kind), d.year, d.month, d.day, d.hour, d.minute,
                 d.second, d.nanosecond);
}

const FontBook& world_book_tracked(const Tracked<World>& world) {
  const World& w = world.untracked();
  world.record_with(WorldCall{WorldCall::Op::Book, FileId{}, std::nullopt}, [&] { return w.book_hash(); });
  return w.book();
}

std::optional<Datetime> world_today_tracked(const Tracked<World>& world, std::optional<std::int64_t> offset) {
  std::optional<Datetime> today = world.untracked().today(offset);
  world.record_with(WorldCall{WorldCall::Op::Today, FileId{}, offset}, [&] { return today_result_hash(today); });
  return today;
}

}  // namespace zarvo
