#include "zarvo/utils/memo.h"
#include "zarvo/utils/memo_evict.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace zarvo {
namespace {

// A world of numbered files that counts how often it is read.
struct FakeWorld {
  std::map<std::uint16_t, std::string> files;
  mutable std::atomic<int> reads{0};

  std::optional<std::string> file(std::uint16_t id) const {
    reads.fetch_add(1, std::memory_order_relaxed);
    auto it = files.find(id);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
};

struct FileCall {
  std::uint16_t id;
  void hash_into(Hasher& h) const { hash_fields(h, id); }
};
struct FileCountCall {
  void hash_into(Hasher&) const {}
};
using WorldCall = std::variant<FileCall, FileCountCall>;

// A tracer that keeps each distinct warning once and may inspect a span.
struct FakeTracer {
  std::vector<std::string> warnings;
  std::set<std::string> seen;
  std::optional<std::uint64_t> inspected;

  void warn(const std::string& message) {
    if (seen.insert(message).second) warnings.push_back(message);
  }
};

struct WarnCall {
  std::string message;
  void hash_into(Hasher& h) const { hash_fields(h, message); }
};
struct InspectedCall {
  void hash_into(Hasher&) const {}
};
using TracerCall = std::variant<WarnCall, InspectedCall>;

}  // namespace

template <>
struct Tracking<FakeWorld> {
  using Call = WorldCall;
  static Hash128 replay(const FakeWorld& world, const Call& call) {
    if (const auto* f = std::get_if<FileCall>(&call)) return hash_of(world.file(f->id));
    return hash_of(world.files.size());
  }
};

template <>
struct Tracking<FakeTracer> {
  using Call = TracerCall;
  static bool is_read(const Call& call) { return std::holds_alternative<InspectedCall>(call); }
  static Hash128 replay(const FakeTracer& tracer, const Call&) { return hash_of(tracer.inspected); }
  static void apply(FakeTracer& tracer, const Call& call) { tracer.warn(std::get<WarnCall>(call).message); }
};

namespace {

// The tracked operations, as engine code writes them: make the call, record it.
std::optional<std::string> read_file(const Tracked<FakeWorld>& world, std::uint16_t id) {
  auto result = world.untracked().file(id);
  world.record(FileCall{id}, result);  // converts to the WorldCall variant
  return result;
}
std::size_t file_count(const Tracked<FakeWorld>& world) {
  const std::size_t n = world.untracked().files.size();
  world.record(WorldCall{FileCountCall{}}, n);
  return n;
}

void warn(const TrackedMut<FakeTracer>& tracer, const std::string& message) {
  tracer.untracked().warn(message);
  tracer.record_with(TracerCall{WarnCall{message}}, hash_nothing);
}
std::optional<std::uint64_t> inspected(const TrackedMut<FakeTracer>& tracer) {
  auto span = tracer.untracked().inspected;
  tracer.record(TracerCall{InspectedCall{}}, span);
  return span;
}

using WorldMemo = Memo<std::string, Tracked<FakeWorld>>;

// The line of memo_stats for a cache, as a host's diagnostics would read it.
MemoStats stats_of(const std::string& name) {
  for (const auto& s : memo_stats())
    if (s.name == name) return s;
  return {};
}

TEST(Memo, HitSkipsTheBody) {
  WorldMemo cache("test.hit");
  FakeWorld world;
  world.files = {{1, "one"}};
  int runs = 0;
  auto concat = [&](const Tracked<FakeWorld>& w) {
    return cache.call(hash_of("concat", 1), [&](Tracked<FakeWorld> inner) {
      ++runs;
      return read_file(inner, 1).value_or("?") + "!";
    }, w);
  };
  EXPECT_EQ(concat(Tracked(world)), "one!");
  EXPECT_EQ(concat(Tracked(world)), "one!");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(stats_of("test.hit").hits, 1u);
  EXPECT_EQ(stats_of("test.hit").misses, 1u);

  // Another key is another computation.
  cache.call(hash_of("concat", 2), [&](Tracked<FakeWorld>) { return (++runs, std::string()); }, Tracked(world));
  EXPECT_EQ(runs, 2);
}

TEST(Memo, ChangedAnswerMissesAndOldAnswerReusesItsEntry) {
  WorldMemo cache("test.changed");
  FakeWorld world;
  world.files = {{1, "one"}, {2, "two"}};
  int runs = 0;
  auto body = [&](Tracked<FakeWorld> w) {
    ++runs;
    return read_file(w, 1).value_or("missing");
  };
  const Hash128 key = hash_of("read 1");
  EXPECT_EQ(cache.call(key, body, Tracked(world)), "one");

  world.files[2] = "TWO";  // a file the body never read
  EXPECT_EQ(cache.call(key, body, Tracked(world)), "one");
  EXPECT_EQ(runs, 1);

  world.files[1] = "uno";  // the answer to a recorded call changes
  EXPECT_EQ(cache.call(key, body, Tracked(world)), "uno");
  EXPECT_EQ(runs, 2);

  world.files.erase(1);  // a call that now fails differs from the recorded success
  EXPECT_EQ(cache.call(key, body, Tracked(world)), "missing");
  EXPECT_EQ(runs, 3);

  world.files[1] = "one";  // the first answer comes back: its entry was kept
  EXPECT_EQ(cache.call(key, body, Tracked(world)), "one");
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(cache.stats().entries, 3u);
}

TEST(Memo, BodyWithoutTrackedCallsIsReusedWheneverTheKeyMatches) {
  WorldMemo cache("test.untracked");
  FakeWorld world;
  int runs = 0;
  auto body = [&](Tracked<FakeWorld>) { return (++runs, std::string("constant")); };
  cache.call(hash_of("k"), body, Tracked(world));
  world.files[5] = "anything";
  cache.call(hash_of("k"), body, Tracked(world));
  EXPECT_EQ(runs, 1);
}

TEST(Memo, FailuresAreCachedLikeResults) {
  Memo<std::expected<int, std::string>, Tracked<FakeWorld>> cache("test.failure");
  FakeWorld world;
  int runs = 0;
  auto body = [&](Tracked<FakeWorld> w) -> std::expected<int, std::string> {
    ++runs;
    if (!read_file(w, 9)) return std::unexpected("file 9 not found");
    return 9;
  };
  EXPECT_EQ(cache.call(hash_of("f"), body, Tracked(world)).error(), "file 9 not found");
  EXPECT_EQ(cache.call(hash_of("f"), body, Tracked(world)).error(), "file 9 not found");
  EXPECT_EQ(runs, 1);
  world.files[9] = "now here";
  EXPECT_EQ(cache.call(hash_of("f"), body, Tracked(world)).value(), 9);
  EXPECT_EQ(runs, 2);
}

// An outer computation depends on what its inner computation read, whether the inner one ran
// or was reused, so the outer entry is tested on its own.
TEST(Memo, NestedCallsValidateThroughTheOuterEntry) {
  WorldMemo inner_cache("test.nested.inner");
  WorldMemo outer_cache("test.nested.outer");
  FakeWorld world;
  world.files = {{1, "a"}, {2, "b"}, {3, "c"}};
  int inner_runs = 0;
  int outer_runs = 0;
  auto inner = [&](const Tracked<FakeWorld>& w) {
    return inner_cache.call(hash_of("inner"), [&](Tracked<FakeWorld> iw) {
      ++inner_runs;
      return read_file(iw, 2).value_or("");
    }, w);
  };
  auto outer = [&](const Tracked<FakeWorld>& w, const char* name) {
    return outer_cache.call(hash_of("outer", name), [&](Tracked<FakeWorld> ow) {
      ++outer_runs;
      return "<" + inner(ow) + ">";
    }, w);
  };

  EXPECT_EQ(outer(Tracked(world), "x"), "<b>");
  EXPECT_EQ(outer(Tracked(world), "x"), "<b>");
  EXPECT_EQ(outer_runs, 1);
  EXPECT_EQ(inner_runs, 1);

  // A second outer computation reuses the inner entry; the join makes it depend on file 2.
  EXPECT_EQ(outer(Tracked(world), "y"), "<b>");
  EXPECT_EQ(outer_runs, 2);
  EXPECT_EQ(inner_runs, 1);

  world.files[3] = "C";  // read by nobody
  EXPECT_EQ(outer(Tracked(world), "x"), "<b>");
  EXPECT_EQ(outer(Tracked(world), "y"), "<b>");
  EXPECT_EQ(outer_runs, 2);

  world.files[2] = "B";  // read only inside the inner computation
  EXPECT_EQ(outer(Tracked(world), "x"), "<B>");
  EXPECT_EQ(inner_runs, 2);
  EXPECT_EQ(outer(Tracked(world), "y"), "<B>");
  EXPECT_EQ(outer_runs, 4);
  EXPECT_EQ(inner_runs, 2);
}

TEST(Memo, CallerConstraintReceivesTheRecordedCalls) {
  WorldMemo cache("test.caller");
  FakeWorld world;
  world.files = {{1, "a"}, {2, "b"}};
  auto body = [&](Tracked<FakeWorld> w) {
    read_file(w, 1);
    read_file(w, 1);  // recorded once
    return std::to_string(file_count(w));
  };
  Constraint<FakeWorld> on_miss;
  cache.call(hash_of("c"), body, Tracked(world).recording_into(&on_miss));
  Constraint<FakeWorld> on_hit;
  cache.call(hash_of("c"), body, Tracked(world).recording_into(&on_hit));
  EXPECT_EQ(on_miss.size(), 2u);
  EXPECT_EQ(on_hit.size(), 2u);
  EXPECT_TRUE(on_hit.validate(world));

  world.files[3] = "c";  // the file count changes
  EXPECT_FALSE(on_hit.validate(world));
}

// A large recording (past the size where it is indexed, and through the index's growth) keeps
// each distinct call once, whether recorded or joined, and still validates every one.
TEST(Memo, LargeConstraintKeepsEachCallOnce) {
  FakeWorld world;
  for (std::uint16_t id = 0; id < 300; ++id) world.files[id] = std::to_string(id);
  Constraint<FakeWorld> constraint;
  for (int round = 0; round < 2; ++round)
    for (std::uint16_t id = 0; id < 300; ++id)
      constraint.record(WorldCall{FileCall{id}}, hash_of(world.file(id)));
  EXPECT_EQ(constraint.size(), 300u);
  Constraint<FakeWorld> joined;
  joined.join(constraint.snapshot());
  joined.join(constraint.snapshot());
  EXPECT_EQ(joined.size(), 300u);
  EXPECT_TRUE(joined.validate(world));
  // Asked to stop (a compile past its time limit), the check gives up after a few replays
  // instead of replaying all of them, and does not hold.
  int asked = 0;
  const int reads_before = world.reads.load();
  EXPECT_FALSE(joined.validate(world, [&] { return ++asked > 1; }));
  EXPECT_LT(world.reads.load() - reads_before, 100);
  world.files[299] = "changed";
  EXPECT_FALSE(joined.validate(world));
}

// The reads of memoised work that many computations run or reuse (a helper every page header
// calls) are held once, in a block the recordings share: each outer recording holds its own read
// and the inner block, a constraint keeps a block once however often it is joined, and a change
// of a read inside the shared block still fails every recording that holds it.
TEST(Memo, RecordingsShareTheBlocksOfInnerWork) {
  WorldMemo inner_cache("test.shared_inner");
  WorldMemo outer_cache("test.shared_outer");
  FakeWorld world;
  for (std::uint16_t id = 1; id <= 40; ++id) world.files[id] = std::to_string(id);
  world.files[99] = "own";
  auto inner = [&](const Tracked<FakeWorld>& w) {
    return inner_cache.call(hash_of("inner"), [&](Tracked<FakeWorld> iw) {
      std::string all;
      for (std::uint16_t id = 1; id <= 40; ++id) all += read_file(iw, id).value_or("");
      return all;
    }, w);
  };
  auto outer = [&](const Tracked<FakeWorld>& w, const char* name) {
    return outer_cache.call(hash_of("outer", name), [&](Tracked<FakeWorld> ow) {
      return read_file(ow, 99).value_or("") + inner(ow);
    }, w);
  };
  Constraint<FakeWorld> x, y;
  const Tracked<FakeWorld> handle(world);
  EXPECT_EQ(outer(handle.recording_into(&x), "x"), outer(handle.recording_into(&y), "y"));
  const Constraint<FakeWorld>::Frozen fx = x.take(), fy = y.take();
  EXPECT_EQ(fx.size(), 41u);
  EXPECT_EQ(fy.size(), 41u);
  auto inner_block = [](const Constraint<FakeWorld>::Frozen& f) -> const void* {
    for (const auto& b : f.blocks())
      if (b->size() == 40) return b.get();
    return nullptr;
  };
  ASSERT_NE(inner_block(fx), nullptr);
  EXPECT_EQ(inner_block(fx), inner_block(fy));
  std::size_t k = 0;
  for (const auto& r : fx) EXPECT_EQ(&r, &fx[k++]);
  EXPECT_EQ(k, fx.size());

  Constraint<FakeWorld> joined;
  joined.join(fx);
  joined.join(fy);
  joined.join(fx);
  EXPECT_EQ(joined.size(), 41u);  // the own read (the same call in both) and the inner block once
  EXPECT_EQ(joined.snapshot().size(), 41u);
  EXPECT_TRUE(joined.validate(world));
  world.files[7] = "seven";
  EXPECT_FALSE(joined.validate(world));
  // Both outer entries depend on the inner read through the shared block.
  std::string expected = "own";
  for (std::uint16_t id = 1; id <= 40; ++id) expected += world.files[id];
  EXPECT_EQ(outer(Tracked(world), "x"), expected);
  EXPECT_EQ(outer(Tracked(world), "y"), expected);
}

// Pages whose entries all reused one walk over the document's marks (the footer of every page of
// a book): the fixture's caches, the walk's reads and the pages' own.
struct SharedWalk {
  static constexpr std::uint16_t kMarks = 200;
  static constexpr int kPages = 50;

  explicit SharedWalk(const char* name, std::size_t page_bytes = kMemoUnbounded)
      : walk_cache(std::string(name) + ".walk"), page_cache(std::string(name) + ".page", page_bytes) {
    for (std::uint16_t id = 1; id <= kMarks; ++id) world.files[id] = std::to_string(id);
  }
  std::string walk(const Tracked<FakeWorld>& w) {
    return walk_cache.call(hash_of("walk"), [&](Tracked<FakeWorld> ww) {
      ++walks;
      std::string all;
      for (std::uint16_t id = 1; id <= kMarks; ++id) all += read_file(ww, id).value_or("-") + ",";
      return all;
    }, w);
  }
  std::string page(const Tracked<FakeWorld>& w, int p) {
    return page_cache.call(hash_of("page", p), [&](Tracked<FakeWorld> pw) {
      ++pages_run;
      return read_file(pw, static_cast<std::uint16_t>(1000 + p)).value_or("") + "|" + walk(pw);
    }, w);
  }
  // What a page shows, from the world as it is.
  std::string expected(int p) const {
    std::string out;
    if (auto it = world.files.find(static_cast<std::uint16_t>(1000 + p)); it != world.files.end()) out = it->second;
    out += "|";
    for (std::uint16_t id = 1; id <= kMarks; ++id) {
      auto it = world.files.find(id);
      out += (it == world.files.end() ? std::string("-") : it->second) + ",";
    }
    return out;
  }
  void lay_out(const Tracked<FakeWorld>& w) {
    for (int p = 0; p < kPages; ++p) EXPECT_EQ(page(w, p), expected(p)) << "page " << p;
  }

  WorldMemo walk_cache;
  WorldMemo page_cache;
  FakeWorld world;
  int walks = 0;
  int pages_run = 0;
};

// The reads a page took over from the walk are checked once against a new handle, however many
// pages hold them; a changed answer among them still fails every page, and a page's own changed
// read fails that page alone.
TEST(Memo, ReadsSharedByManyEntriesAreCheckedOncePerHandle) {
  SharedWalk book("test.shared_check");
  book.lay_out(Tracked(book.world));
  EXPECT_EQ(book.walks, 1);
  EXPECT_EQ(book.pages_run, SharedWalk::kPages);

  // The next layout's index answers alike: every page reused, the walk's reads replayed once.
  book.world.reads = 0;
  book.lay_out(Tracked(book.world));
  EXPECT_EQ(book.pages_run, SharedWalk::kPages);
  EXPECT_EQ(book.world.reads.load(), SharedWalk::kMarks + SharedWalk::kPages);

  // One mark moved: no page may keep the old walk.
  book.world.files[7] = "moved";
  book.lay_out(Tracked(book.world));
  EXPECT_EQ(book.walks, 2);
  EXPECT_EQ(book.pages_run, 2 * SharedWalk::kPages);

  // One page's own read changed: that page runs again, the others and the walk are reused.
  book.world.files[1000 + 3] = "three";
  book.lay_out(Tracked(book.world));
  EXPECT_EQ(book.walks, 2);
  EXPECT_EQ(book.pages_run, 2 * SharedWalk::kPages + 1);
}

// A cache counts a block of reads that many entries share once against its bound: pages that
// all reused one walk fit in a bound that a copy of its reads per page would pass many times
// over, and the block's bytes go with the last entry holding it.
TEST(Memo, ByteBoundCountsASharedBlockOnce) {
  constexpr std::size_t kBlock = SharedWalk::kMarks * sizeof(RecordedCall<WorldCall>);
  constexpr std::size_t kBound = 4 * kBlock;
  SharedWalk book("test.shared_bytes", kBound);
  book.lay_out(Tracked(book.world));
  EXPECT_EQ(book.page_cache.stats().entries, static_cast<std::size_t>(SharedWalk::kPages));
  EXPECT_LE(book.page_cache.stats().bytes, kBound);
  book.lay_out(Tracked(book.world));
  EXPECT_EQ(book.pages_run, SharedWalk::kPages);

  // Entries with reads of their own, as many as the walk's each, pass the bound: the oldest
  // entries go and what the cache counts stays within the bound.
  for (int p = 0; p < 40; ++p) {
    EXPECT_EQ(book.page_cache.call(hash_of("own reads", p), [&](Tracked<FakeWorld> w) {
      std::size_t found = 0;
      for (std::uint16_t id = 1; id <= SharedWalk::kMarks; ++id) found += read_file(w, id).has_value();
      return std::to_string(found);
    }, Tracked(book.world)), "200");
    EXPECT_LE(book.page_cache.stats().bytes, kBound);
  }
  EXPECT_LT(book.page_cache.stats().entries, static_cast<std::size_t>(SharedWalk::kPages + 40));
  memo_evict(0);
  EXPECT_EQ(book.page_cache.stats().entries, 0u);
  EXPECT_EQ(book.page_cache.stats().bytes, 0u);
}

// An engine record can hold handles of types it only declares.
struct OnlyDeclared;
struct HoldsHandles {
  Tracked<OnlyDeclared> world;
  TrackedMut<OnlyDeclared> tracer;
};
static_assert(sizeof(HoldsHandles) == 6 * sizeof(void*));

TEST(Memo, HandlesKeepTheirIdentityAndNewHandlesTakeFreshOnes) {
  FakeWorld world;
  const Tracked<FakeWorld> a(world);
  const Tracked<FakeWorld> b(world);
  Constraint<FakeWorld> c;
  EXPECT_NE(a.identity(), b.identity());
  EXPECT_NE(a.identity(), 0u);
  EXPECT_EQ(a.recording_into(&c).identity(), a.identity());
  EXPECT_EQ(a.recording_into(&c).constraint(), &c);
  EXPECT_EQ(a.constraint(), nullptr);
}

// A handle made to answer for another (the index a settled compilation was checked against)
// reuses, without asking its value, the entries used through that other handle while it
// recorded; an entry used through a handle that recorded nothing is checked as usual.
TEST(Memo, AHandleThatAnswersForAnotherReusesWhatHeldForIt) {
  WorldMemo cache("test.answers_for");
  FakeWorld earlier, now;
  earlier.files = {{1, "one"}};
  now.files = {{1, "uno"}};  // answers otherwise, so that a check would show
  auto body = [&](Tracked<FakeWorld> w) { return read_file(w, 1).value_or(""); };

  Constraint<FakeWorld> recording;
  const Tracked<FakeWorld> settled = Tracked<FakeWorld>(earlier).recording_into(&recording);
  EXPECT_EQ(cache.call(hash_of("used"), body, settled), "one");
  const Tracked<FakeWorld> unrecorded(earlier);
  EXPECT_EQ(cache.call(hash_of("unrecorded"), body, unrecorded), "one");

  EXPECT_EQ(cache.call(hash_of("used"), body, Tracked<FakeWorld>(now, settled.identity())), "one");
  EXPECT_EQ(now.reads.load(), 0);
  EXPECT_EQ(cache.call(hash_of("unrecorded"), body, Tracked<FakeWorld>(now, unrecorded.identity())), "uno");
  EXPECT_EQ(cache.call(hash_of("used"), body, Tracked<FakeWorld>(now)), "uno");
}

// A key with many entries replays each distinct call once against the current handle.
TEST(Memo, ReplaysEachDistinctCallOncePerHandle) {
  WorldMemo cache("test.replay_memory");
  FakeWorld world;
  auto body = [&](Tracked<FakeWorld> w) { return read_file(w, 1).value_or(""); };
  for (const char* version : {"v1", "v2", "v3", "v4"}) {
    world.files[1] = version;
    cache.call(hash_of("many"), body, Tracked(world));
  }
  world.files[1] = "v5";
  world.reads = 0;
  const Tracked<FakeWorld> handle(world);
  cache.call(hash_of("many"), body, handle);  // four entries tested, one replay, one body read
  EXPECT_EQ(world.reads.load(), 2);
  world.reads = 0;
  cache.call(hash_of("many"), body, handle);  // hit on the fifth entry, from memory
  EXPECT_EQ(world.reads.load(), 0);
}

// A key met in many places (a header on every page): its entries differ in one call's answer
// (file 1, the "page"), and a lookup must still find the right one, consider entries that never
// made that call, test the other calls of the one it finds, and stay right after evictions.
TEST(Memo, ManyEntriesOfOneKeyAreFoundByTheCallThatTellsThemApart) {
  WorldMemo cache("test.probe");
  FakeWorld world;
  int runs = 0;
  auto body = [&](Tracked<FakeWorld> w) {
    ++runs;
    if (auto fixed = read_file(w, 3)) return "fixed " + *fixed;
    return read_file(w, 1).value_or("") + "/" + read_file(w, 2).value_or("");
  };
  auto at_page = [&](int page) {
    world.files[1] = "p" + std::to_string(page);
    return cache.call(hash_of("header"), body, Tracked(world));
  };
  world.files[2] = "book";
  for (int page = 0; page < 40; ++page) EXPECT_EQ(at_page(page), "p" + std::to_string(page) + "/book");
  EXPECT_EQ(runs, 40);
  for (int page : {0, 17, 39, 5}) EXPECT_EQ(at_page(page), "p" + std::to_string(page) + "/book");
  EXPECT_EQ(runs, 40);

  // An entry that never read file 1 serves every page while file 3 is there.
  world.files[3] = "title";
  EXPECT_EQ(at_page(7), "fixed title");
  EXPECT_EQ(at_page(99), "fixed title");
  EXPECT_EQ(runs, 41);
  world.files.erase(3);

  // The entry filed under the page's answer still tests the other calls.
  world.files[2] = "sequel";
  EXPECT_EQ(at_page(12), "p12/sequel");
  EXPECT_EQ(runs, 42);
  world.files[2] = "book";
  EXPECT_EQ(at_page(12), "p12/book");
  EXPECT_EQ(runs, 42);

  // Entries dropped by age are gone from the lookup; the others are still found.
  memo_evict(1);
  for (int page = 0; page < 40; page += 2) at_page(page);
  EXPECT_EQ(runs, 42);
  memo_evict(1);  // the odd pages' entries are two compilations old now
  for (int page = 0; page < 40; page += 2) at_page(page);
  EXPECT_EQ(runs, 42);
  EXPECT_EQ(at_page(3), "p3/book");
  EXPECT_EQ(runs, 43);
  EXPECT_EQ(at_page(30), "p30/book");
  EXPECT_EQ(runs, 43);
}

TEST(Memo, TracerWritesAreReplayedOnAHit) {
  Memo<int, Tracked<FakeWorld>, TrackedMut<FakeTracer>> cache("test.tracer");
  FakeWorld world;
  int runs = 0;
  auto body = [&](Tracked<FakeWorld>, TrackedMut<FakeTracer> t) {
    ++runs;
    warn(t, "unused variable");
    warn(t, "unused variable");
    return 1;
  };
  FakeTracer first;
  cache.call(hash_of("w"), body, Tracked(world), TrackedMut(first));
  EXPECT_EQ(first.warnings, std::vector<std::string>{"unused variable"});

  // A later compilation with a fresh tracer gets the warning again from the cache.
  FakeTracer second;
  CallLog<FakeTracer> outer_log;
  cache.call(hash_of("w"), body, Tracked(world), TrackedMut(second).recording_into(&outer_log));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(second.warnings, std::vector<std::string>{"unused variable"});
  EXPECT_EQ(outer_log.size(), 2u);  // writes are logged however often they repeat

  // Replayed into the same tracer again, the warning is dropped as a repeat.
  cache.call(hash_of("w"), body, Tracked(world), TrackedMut(second));
  EXPECT_EQ(second.warnings.size(), 1u);
}

TEST(Memo, EntryThatReadNoInspectedSpanMissesOnceOneIsInspected) {
  Memo<std::string, TrackedMut<FakeTracer>> cache("test.inspected");
  int runs = 0;
  auto body = [&](TrackedMut<FakeTracer> t) {
    ++runs;
    inspected(t);
    inspected(t);  // the same read with the same answer is logged once
    return std::string("evaluated");
  };
  FakeTracer tracer;
  CallLog<FakeTracer> log;
  cache.call(hash_of("src"), body, TrackedMut(tracer).recording_into(&log));
  EXPECT_EQ(log.size(), 1u);
  cache.call(hash_of("src"), body, TrackedMut(tracer));
  EXPECT_EQ(runs, 1);
  tracer.inspected = 42;
  cache.call(hash_of("src"), body, TrackedMut(tracer));
  EXPECT_EQ(runs, 2);
}

TEST(Memo, EvictsEntriesUnusedForMoreThanMaxAgeCompilations) {
  WorldMemo cache("test.evict");
  FakeWorld world;
  int runs = 0;
  auto compute = [&](const char* key) {
    return cache.call(hash_of(key), [&](Tracked<FakeWorld>) { return (++runs, std::string(key)); },
                      Tracked(world));
  };
  compute("kept");
  compute("dropped");
  EXPECT_EQ(runs, 2);
  for (int compilation = 0; compilation < 3; ++compilation) {
    compute("kept");  // used in every compilation
    memo_evict(2);
  }
  EXPECT_EQ(cache.stats().entries, 1u);
  compute("kept");
  EXPECT_EQ(runs, 2);
  compute("dropped");
  EXPECT_EQ(runs, 3);

  // An entry survives exactly max_age compilations without use.
  memo_evict(2);
  memo_evict(2);
  compute("dropped");
  EXPECT_EQ(runs, 3);

  memo_evict(0);
  EXPECT_EQ(cache.stats().entries, 0u);
  EXPECT_EQ(cache.stats().bytes, 0u);
}

// The named caches keep every entry, however old; the others are emptied.
TEST(Memo, EvictAllButTheNamedCaches) {
  WorldMemo kept("test.kept"), other("test.other"), third("test.third");
  FakeWorld world;
  for (WorldMemo* cache : {&kept, &other, &third})
    cache->call(hash_of("x"), [](Tracked<FakeWorld>) { return std::string("x"); }, Tracked(world));
  constexpr std::string_view kKept[] = {"test.kept", "test.third"};
  memo_evict_all_but(kKept);
  EXPECT_EQ(kept.stats().entries, 1u);
  EXPECT_EQ(other.stats().entries, 0u);
  EXPECT_EQ(other.stats().bytes, 0u);
  EXPECT_EQ(third.stats().entries, 1u);
  memo_evict_all_but({});
  EXPECT_EQ(kept.stats().entries, 0u);
  EXPECT_EQ(third.stats().entries, 0u);
}

// Only the named caches are emptied; the others keep their entries.
TEST(Memo, EvictOnlyTheNamedCaches) {
  WorldMemo named("test.named"), other("test.untouched");
  FakeWorld world;
  int runs = 0;
  const auto compute = [&](WorldMemo& cache) {
    return cache.call(hash_of("x"), [&](Tracked<FakeWorld>) { ++runs; return std::string("x"); }, Tracked(world));
  };
  compute(named);
  compute(other);
  constexpr std::string_view kNamed[] = {"test.named", "test.absent"};
  memo_evict_only(kNamed);
  EXPECT_EQ(named.stats().entries, 0u);
  EXPECT_EQ(named.stats().bytes, 0u);
  EXPECT_EQ(other.stats().entries, 1u);
  compute(other);  // reused
  EXPECT_EQ(runs, 2);
  memo_evict_only({});
  EXPECT_EQ(other.stats().entries, 1u);
  compute(named);
  EXPECT_EQ(runs, 3);
}

TEST(Memo, ByteBoundDropsLeastRecentlyUsedEntries) {
  constexpr std::size_t kPayload = 1000;
  Memo<std::string, Tracked<FakeWorld>> cache(
      "test.bytes", 10 * kPayload, [](const std::string& s) { return s.size(); });
  FakeWorld world;
  int runs = 0;
  auto compute = [&](int key, std::size_t size) {
    return cache.call(hash_of(key), [&](Tracked<FakeWorld>) { return (++runs, std::string(size, 'x')); },
                      Tracked(world));
  };
  compute(0, kPayload);
  memo_evict(100);  // entry 0 is now older than the ones below
  for (int key = 1; key < 30; ++key) compute(key, kPayload);
  EXPECT_LE(cache.stats().bytes, 10 * kPayload);
  EXPECT_GT(cache.stats().entries, 3u);

  const int before = runs;
  compute(29, kPayload);  // the newest entry is kept
  EXPECT_EQ(runs, before);
  compute(0, kPayload);  // the oldest went first
  EXPECT_EQ(runs, before + 1);

  // A result larger than the whole bound is returned but never stored.
  compute(100, 20 * kPayload);
  compute(100, 20 * kPayload);
  EXPECT_EQ(runs, before + 3);
  EXPECT_LE(cache.stats().bytes, 10 * kPayload);
}

// A key shown on every page holds an entry per page; the byte bound drops the oldest of them
// and the lookup by the call that tells them apart still finds each one kept.
TEST(Memo, ByteBoundDropsEntriesOfOneKeyAndKeepsTheRestFindable) {
  constexpr std::size_t kPayload = 100;
  constexpr int kPages = 400;
  Memo<std::string, Tracked<FakeWorld>> cache(
      "test.bytes.one_key", 40 * kPayload, [](const std::string& s) { return s.size(); });
  FakeWorld world;
  int runs = 0;
  auto at_page = [&](int page) {
    world.files[1] = "p" + std::to_string(page);
    return cache.call(hash_of("header"), [&](Tracked<FakeWorld> w) {
      ++runs;
      return read_file(w, 1).value_or("") + std::string(kPayload, '.');
    }, Tracked(world));
  };
  for (int page = 0; page < kPages; ++page) at_page(page);
  EXPECT_EQ(runs, kPages);
  EXPECT_LE(cache.stats().bytes, 40 * kPayload);
  ASSERT_GT(cache.stats().entries, 3u);

  // The newest entries are still there and serve their own page only.
  const int kept = static_cast<int>(cache.stats().entries);
  for (int page = kPages - kept; page < kPages; ++page)
    EXPECT_EQ(at_page(page), "p" + std::to_string(page) + std::string(kPayload, '.'));
  EXPECT_EQ(runs, kPages);
  // The oldest went.
  EXPECT_EQ(at_page(0), "p0" + std::string(kPayload, '.'));
  EXPECT_EQ(runs, kPages + 1);
}

// Work past its deadline keeps its results to itself: they may be cut short. (The
// thread-sanitizer build has no accounts: see tsan_no_account.cpp.)
#ifndef ZARVO_WITHOUT_WORK_ACCOUNTS
TEST(Memo, WorkThatMustStopStoresNothing) {
  WorldMemo cache("test.must_stop");
  FakeWorld world;
  int runs = 0;
  auto compute = [&] {
    return cache.call(hash_of("late"), [&](Tracked<FakeWorld>) { return (++runs, std::string("x")); }, Tracked(world));
  };
  {
    WorkAccount account(std::uint64_t{1} << 40, std::chrono::steady_clock::now() - std::chrono::seconds(1));
    const WorkAccountScope scope(&account);
    compute();
    compute();
  }
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(cache.stats().entries, 0u);
  compute();
  compute();
  EXPECT_EQ(runs, 3);
}
#endif

// Many threads share caches (nested, with tracers of their own) while another evicts.
TEST(MemoThreads, ConcurrentCallsAndEviction) {
  WorldMemo inner_cache("test.threads.inner");
  Memo<std::string, Tracked<FakeWorld>, TrackedMut<FakeTracer>> outer_cache("test.threads.outer", 64 * 1024);
  FakeWorld world;
  for (std::uint16_t id = 0; id < 8; ++id) world.files[id] = "file" + std::to_string(id);
  std::atomic<int> wrong{0};
  std::atomic<bool> done{false};
  // One key met with many values (a header on every page): its entries are filed by the call
  // that tells them apart while other threads add, find and evict them.
  WorldMemo page_cache("test.threads.pages", 4 * 1024);
  std::vector<FakeWorld> pages(40);
  for (std::size_t p = 0; p < pages.size(); ++p) pages[p].files[1] = "p" + std::to_string(p);

  auto work = [&](int seed) {
    for (int i = 0; i < 400; ++i) {
      const std::size_t p = static_cast<std::size_t>(seed * 7 + i * 3) % pages.size();
      const std::string got = page_cache.call(hash_of("header"), [&](Tracked<FakeWorld> w) {
        return read_file(w, 1).value_or("");
      }, Tracked(pages[p]));
      if (got != "p" + std::to_string(p)) wrong.fetch_add(1);
    }
    FakeTracer tracer;
    const Tracked<FakeWorld> handle(world);
    for (int i = 0; i < 1000; ++i) {
      const auto id = static_cast<std::uint16_t>((seed + i) % 8);
      const std::string got = outer_cache.call(hash_of("outer", id), [&](Tracked<FakeWorld> w, TrackedMut<FakeTracer> t) {
        warn(t, "outer " + std::to_string(id));
        const std::string in = inner_cache.call(hash_of("inner", id), [&](Tracked<FakeWorld> iw) {
          return read_file(iw, id).value_or("");
        }, w);
        return in + "/" + std::to_string(file_count(w));
      }, handle, TrackedMut(tracer));
      if (got != "file" + std::to_string(id) + "/8") wrong.fetch_add(1);
    }
    if (tracer.warnings.size() != 8) wrong.fetch_add(1);
  };

  std::thread evictor([&] {
    while (!done.load()) {
      memo_evict(1);
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work, t);
  for (auto& t : threads) t.join();
  done = true;
  evictor.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace zarvo
