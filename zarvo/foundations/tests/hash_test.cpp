#include <string>
#include <vector>

#include "tests/test_util.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/library.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// Records every write, to pin the byte forms of the feeds.
class RecordingSink final : public HashSink {
 public:
  void write(const void* data, std::size_t n) override {
    bytes.append(static_cast<const char*>(data), n);
  }
  std::string bytes;
};

std::string feed_of(const Value& v) {
  RecordingSink sink;
  value_hash(v, sink);
  return sink.bytes;
}

std::string le64(std::uint64_t v) {
  std::string out;
  for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
  return out;
}

TEST(ValueHash, FeedForms) {
  EXPECT_EQ(feed_of(Value::none()), le64(0));
  EXPECT_EQ(feed_of(B(true)), le64(2) + std::string(1, '\1'));
  EXPECT_EQ(feed_of(I(-1)), le64(3) + le64(~0ull));
  EXPECT_EQ(feed_of(S("ab")), le64(15) + "ab\xFF");
  EXPECT_EQ(feed_of(Arr({I(1)})), le64(22) + le64(1) + le64(3) + le64(1));
  // A version's components go in as one run of little-endian 32-bit words.
  EXPECT_EQ(feed_of(Value::version(Version{1, 2})), le64(14) + le64(2) + std::string("\1\0\0\0\2\0\0\0", 8));
}

TEST(ValueHash, KindsAndForms) {
  // Different tags differ even for equal numbers; floats go by bit pattern.
  EXPECT_NE(value_hash128(I(1)), value_hash128(F(1.0)));
  EXPECT_NE(value_hash128(F(0.0)), value_hash128(F(-0.0)));
  // A string held inline and one held in a shared buffer feed the same bytes.
  const std::string long_text(40, 'x');
  Str heap(long_text);
  Str built;
  for (char c : long_text) built.push_back(c);
  EXPECT_FALSE(heap.is_inline());
  EXPECT_EQ(feed_of(Value::str(heap)), le64(15) + long_text + "\xFF");
  EXPECT_EQ(value_hash128(Value::str(heap)), value_hash128(Value::str(built)));
  // Insertion order counts for dictionaries.
  Dict ab, ba;
  ab.insert(Str("a"), I(1));
  ab.insert(Str("b"), I(2));
  ba.insert(Str("b"), I(2));
  ba.insert(Str("a"), I(1));
  EXPECT_NE(value_hash128(Value::dict(ab)), value_hash128(Value::dict(ba)));
}

TEST(ValueHash, BuiltinsHashByQualifiedName) {
  const Value calc = Value::module(calc_module());
  const Value abs1 = member(calc, "abs");
  const Value abs2 = member(calc, "abs");
  EXPECT_EQ(feed_of(abs1), feed_of(abs2));
  // The feed names the function; no address takes part.
  EXPECT_EQ(feed_of(abs1), le64(24) + le64(0) + "calc.abs\xFF" + le64(Span::kDetached));
  EXPECT_EQ(feed_of(Value::type(kIntType)), le64(26) + "int\xFF");
  EXPECT_NE(value_hash128(member(calc, "abs")), value_hash128(member(calc, "pow")));
}

TEST(ValueHash, SameInEveryRun) {
  // Pinned digests: a change here changes every cache key and document identifier.
  Dict d;
  d.insert(Str("title"), S("A Book"));
  d.insert(Str("sizes"), Arr({Pt(12), Value::ratio(Ratio::of(0.5)), F(1.5)}));
  d.insert(Str("label"), Value::label(Label{pico_str_intern("intro")}));
  d.insert(Str("version"), Value::version(engine_version()));
  d.insert(Str("int"), Value::type(kIntType));
  const Hash128 h = value_hash128(Value::dict(d));
  EXPECT_EQ(h, (Hash128{0x367ec1aa0c9d7975ull, 0xc0fc61ed480a4893ull}))
      << std::hex << "now " << h.lo << " " << h.hi;
}

TEST(ValueHash, BytesDigestIsComputedOnce) {
  const Bytes big = Bytes::adopt(std::string(1 << 20, 'z'));
  const Hash128 first = big.digest();
  EXPECT_EQ(big.digest(), first);
  const Bytes copy = big;
  EXPECT_EQ(value_hash128(Value::bytes(copy)), value_hash128(Value::bytes(big)));
  EXPECT_EQ(value_hash128(Value::bytes(Bytes::copy_of(big.view()))), value_hash128(Value::bytes(big)));
}

TEST(ValueHash, ScopesFeedBindingKindsAndFlag) {
  auto scope_digest = [](const Scope& s) {
    RecordingSink sink;
    scope_hash(s, sink);
    return sink.bytes;
  };
  Scope a, b;
  a.define(Str("x"), I(1));
  a.define(Str("y"), I(2));
  b.define(Str("y"), I(2));
  b.define(Str("x"), I(1));
  EXPECT_NE(scope_digest(a), scope_digest(b));
  Scope by_function, by_context;
  by_function.define(Str("x"), I(1), BindingKind::CapturedByFunction);
  by_context.define(Str("x"), I(1), BindingKind::CapturedByContext);
  EXPECT_NE(scope_digest(by_function), scope_digest(by_context));
  EXPECT_NE(scope_digest(scope_new()), scope_digest(scope_new_marked()));
}

TEST(ValueHash, ContentElementDigestIsCached) {
  const Content c = pack_text(Str("hello"));
  const Hash128 d1 = content_element_digest(c);
  EXPECT_EQ(content_element_digest(c), d1);
  EXPECT_EQ(content_element_digest(pack_text(Str("hello"))), d1);
  EXPECT_NE(content_element_digest(pack_text(Str("other"))), d1);
  // The span takes part in the value's hash.
  Content moved = c;
  moved.set_span(Span::from_raw(77));
  EXPECT_NE(value_hash128(Value::content(c)), value_hash128(Value::content(moved)));
}

}  // namespace
}  // namespace zarvo
