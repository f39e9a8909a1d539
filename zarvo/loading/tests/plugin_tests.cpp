// Plugins: loading (validation, imports, the start function, the memory export), the call
// protocol with its status codes and memory faults, and the bounds on steps and memory.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "loading_harness.h"
#include "plugin_runtime.h"
#include "zarvo/driver/compile.h"
#include "zarvo/driver/diagnostics.h"
#include "zarvo/layout/document_layout.h"
#include "zarvo/layout/frame_dump.h"
#include "zarvo/text/font_set.h"
#include "zarvo/loading/loading.h"

namespace zarvo {

// Declared in `zarvo` itself and not in the unnamed namespace below, where it would name a
// separate function with internal linkage and the calls would find no definition.
StrResult<Value> plugin_load_limited(Bytes module, const loading::PluginLimits& limits);

namespace {

using namespace loading_test;

// Reads a compiled test module in full. A file that can't be opened leaves the stream empty, which
// the check reports by name. The check is an EXPECT because a gtest ASSERT returns without a value
// and so can't be used in a function that returns `Bytes`; the caller then goes on with empty
// bytes.
Bytes wasm(std::string_view name) {
  // Binary mode keeps every byte as it is on platforms that would otherwise translate line ends.
  std::ifstream in(std::string(ZARVO_TEST_PLUGIN_DIR) + "/" + std::string(name) + ".wasm", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_FALSE(s.str().empty()) << name;
  return Bytes::copy_of(s.str());
}

// Small limits, so that a looping function stops quickly.
const loading::PluginLimits kTestLimits{.steps = 2'000'000, .pages = 64};

// Folds both outcomes into one string, so a module that loads although it should be refused shows
// up as `loaded` in the failure message.
std::string load_error(std::string_view name) {
  auto r = plugin_load_limited(wasm(name), kTestLimits);
  return r ? "loaded" : std::string(r.error().view());
}

// The module is loaded on the first call and the same value is handed out afterwards. Tests that
// use `call` therefore share one plugin, including whatever it keeps between calls, such as the
// number behind `count`.
Value protocol() {
  static const Value p = *plugin_load_limited(wasm("protocol"), kTestLimits);
  return p;
}

// Calls an export of the shared plugin, past the evaluator and its argument checks. The `ok: `
// prefix keeps returned bytes apart from error messages and makes an empty result visible. The
// result may hold any byte, also a zero byte, as `send_to_end` expects.
std::string call(std::string_view name, std::initializer_list<std::string_view> args = {}) {
  std::vector<Bytes> buffers;
  for (std::string_view a : args) buffers.push_back(Bytes::copy_of(a));
  auto r = plugin_call(protocol(), name, buffers);
  return r ? "ok: " + std::string(r->view()) : std::string(r.error().view());
}

// The start function runs during loading and under the same step limit as calls, but its faults
// come back without the `plugin panicked: ` prefix that calls add. The 4 MiB in the memory message
// are the 64 pages of `kTestLimits` at 64 KiB each.
TEST(Plugin, Loading) {
  EXPECT_EQ(load_error("bare"), "loaded");
  EXPECT_EQ(load_error("protocol"), "loaded");
  // The first 39 characters are the 35 of the fixed text up to the bracket plus `unab`, so the
  // rest of the reason may change freely.
  EXPECT_EQ(plugin_load(Bytes::copy_of("")).error().view().substr(0, 39), "failed to load WebAssembly module (unab");
  EXPECT_TRUE(plugin_load(Bytes::copy_of("not wasm")).error().view().starts_with("failed to load WebAssembly module ("));
  EXPECT_EQ(load_error("trap_in_start"), "unreachable executed");
  EXPECT_EQ(load_error("loop_in_start"), "plugin ran for too long (more than 2000000 instructions)");
  EXPECT_EQ(load_error("no_memory"), "plugin does not export its memory");
  EXPECT_EQ(load_error("memory_is_a_function"), "plugin does not export its memory");
  EXPECT_EQ(load_error("system_import"), "unknown import `wasi_snapshot_preview1::fd_write`");
  EXPECT_TRUE(load_error("bad_signature").find("import") != std::string::npos) << load_error("bad_signature");
  EXPECT_EQ(load_error("huge_memory"), "plugin memory is too large (at most 4 MiB)");
  EXPECT_EQ(load_error("huge_table"), "plugin table is too large (at most 1048576 elements)");
}

// The file is read twice into separate buffers, so the shared record shows that modules are
// matched by content and not by the buffer they came in.
TEST(Plugin, SameBytesShareOneInstance) {
  auto a = plugin_load_limited(wasm("protocol"), kTestLimits);
  auto b = plugin_load_limited(wasm("protocol"), kTestLimits);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->record(), b->record());
  EXPECT_EQ(value_repr(*a).str(), "plugin(..)");
}

TEST(Plugin, Calls) {
  // The braces run the calls in the order listed, all before the first comparison, so successes
  // after a fault also show that the plugin still answers. The bounds rows work on one page of
  // 65536 bytes: 10 bytes written at 0xfffa (65530) would end at 65540, and 2 read at 0xffff at
  // 65537. For 0xffffffff an end computed in 32 bits would wrap to 1 and look in range, so the
  // check must not wrap.
  const std::pair<std::string, std::string> cases[] = {
      {call("echo", {"hello"}), "ok: hello"},
      {call("join", {"ab", "cd"}), "ok: abcd"},
      {call("nothing"), "ok: "},
      {call("errored"), "plugin errored with: bad"},
      {call("errored_silently"), "plugin errored with: "},
      {call("errored_badly"), "plugin errored, but did not return a valid error message"},
      {call("status_two"), "plugin did not respect the protocol"},
      {call("status_minus_one"), "plugin did not respect the protocol"},
      {call("write_past_end", {"0123456789"}),
       "plugin tried to write out of bounds: pointer 0xfffa is out of bounds for write of length 10"},
      {call("send_to_end"), std::string("ok: ") + '\0'},
      {call("send_past_end"), "plugin tried to read out of bounds: pointer 0xffff is out of bounds for read of length 2"},
      {call("send_wrapping"),
       "plugin tried to read out of bounds: pointer 0xffffffff is out of bounds for read of length 2"},
      {call("fetch_twice", {"ab"}), "ok: Xb"},
      {call("send_twice"), "ok: ad"},
      {call("trap"), "plugin panicked: unreachable executed"},
      {call("spin"), "plugin panicked: plugin ran for too long (more than 2000000 instructions)"},
      {call("missing"), "plugin does not contain a function called missing"},
      {call("a_global"), "plugin does not contain a function called a_global"},
      {call("memory"), "plugin does not contain a function called memory"},
      {call("wide_param", {"x"}), "plugin function `wide_param` has a parameter that is not a 32-bit integer"},
      {call("float_param", {"x"}), "plugin function `float_param` has a parameter that is not a 32-bit integer"},
      {call("no_result"), "plugin function `no_result` does not return exactly one 32-bit integer"},
      {call("two_results"), "plugin function `two_results` does not return exactly one 32-bit integer"},
      {call("echo"), "plugin function takes 1 argument, but 0 were given"},
      {call("echo", {"a", "b"}), "plugin function takes 1 argument, but 2 were given"},
      {call("nothing", {"a"}), "plugin function takes 0 arguments, but 1 was given"},
  };
  for (const auto& [got, expect] : cases) EXPECT_EQ(got, expect);
  // Just the prefix is compared, which leaves the wording of the reason open.
  EXPECT_TRUE(call("deep").starts_with("plugin panicked: ")) << call("deep");
}

TEST(Plugin, ACallAfterAFaultStartsClean) {
  EXPECT_NE(call("send_past_end"), call("nothing"));
  // The result of a call that sent bytes never leaks into one that sends none.
  EXPECT_EQ(call("echo", {"leftover"}), "ok: leftover");
  // An exact match with the bare prefix means that no byte of `leftover` follows it.
  EXPECT_EQ(call("nothing"), "ok: ");
}

// `count` ends its result with a byte that goes up by one each time it really runs. If the first
// call gives 7, the repeat must give 7 and the call with `b` must give 8; a repeat that ran again
// would push it to 9. No earlier code may call `count` with `b`, or an older cached number would
// come back here.
TEST(Plugin, CallsAreMemoisedOnTheirArguments) {
  const std::string first = call("count", {"a"});
  EXPECT_EQ(call("count", {"a"}), first);  // answered from the cache
  const std::string second = call("count", {"b"});
  // `char` may be signed, so without the casts a step from 127 to 128 would compare as a negative
  // number.
  EXPECT_EQ(static_cast<unsigned char>(second.back()), static_cast<unsigned char>(first.back()) + 1);
}

// The call itself succeeds: refused growth reaches the plugin as a return value and not as a trap,
// and the single byte that comes back is 100 - 1 = 99.
TEST(Plugin, MemoryGrowthIsCapped) {
  // memory.grow beyond the cap answers -1; the function stores 100 + that.
  EXPECT_EQ(call("grow"), std::string("ok: ") + static_cast<char>(99));
}

// The calling file lies at the root, so `p.wasm` and `/p.wasm` name the same module and give equal
// plugins.
TEST(Plugin, Constructor) {
  MemoryWorld world;
  world.add_file("/main.zvo", Bytes::copy_of(""));
  world.add_file("/p.wasm", wasm("bare"));
  world.add_file("/bad.wasm", Bytes::copy_of("junk"));
  check_cases(world, {
      {"plugin(\"p.wasm\")", "plugin(..)"},
      {"type(plugin(\"p.wasm\"))", "plugin"},
      {"plugin(\"p.wasm\") == plugin(\"/p.wasm\")", "true"},
      {"plugin()", "missing argument: path"},
      {"plugin(\"p.wasm\", 1)", "unexpected argument", "1"},
      {"plugin(\"none.wasm\")", "file not found (searched at /none.wasm)", "\"none.wasm\""},
  });
  // Kept out of the table because a row compares the whole message, while the reason inside the
  // brackets is left open here.
  const Outcome bad = eval_in(world, "plugin(\"bad.wasm\")");
  EXPECT_TRUE(bad.repr.starts_with("failed to load WebAssembly module (")) << bad.repr;
  EXPECT_EQ(bad.under, "\"bad.wasm\"");
}

// Calls written in code: `plugin.name(..)` with bytes, the argument errors at the arguments
// and the call's own messages at the whole call.
TEST(Plugin, CallsFromCode) {
  MemoryWorld world;
  world.add_file("/main.zvo", Bytes::copy_of(""));
  world.add_file("/p.wasm", wasm("protocol"));
  // Strings are not turned into bytes for the caller, so `echo("hello")` is refused before the
  // plugin sees it. Spread arguments arrive as if written one by one.
  check_cases(world, {
      {"str(plugin(\"p.wasm\").echo(bytes(\"hello\")))", "\"hello\""},
      {"let p = plugin(\"p.wasm\"); str(p.join(bytes(\"ab\"), bytes(\"cd\")))", "\"abcd\""},
      {"let p = plugin(\"p.wasm\"); let args = (bytes(\"x\"), bytes(\"y\")); str(p.join(..args))", "\"xy\""},
      {"type(plugin(\"p.wasm\").nothing())", "bytes"},
      {"plugin(\"p.wasm\").nothing().len()", "0"},
      {"plugin(\"p.wasm\").echo(\"hello\")", "expected bytes, found string", "\"hello\""},
      {"plugin(\"p.wasm\").join(bytes(\"a\"), 2)", "expected bytes, found integer", "2"},
      {"plugin(\"p.wasm\").echo(bytes(\"a\"), mode: 1)", "unexpected argument: mode", "mode: 1"},
      {"plugin(\"p.wasm\").missing()", "plugin does not contain a function called missing",
       "plugin(\"p.wasm\").missing()"},
      {"plugin(\"p.wasm\").errored()", "plugin errored with: bad", "plugin(\"p.wasm\").errored()"},
      {"plugin(\"p.wasm\").echo()", "plugin function takes 1 argument, but 0 were given"},
      {"plugin(\"p.wasm\").trap()", "plugin panicked: unreachable executed"},
      {"let p = plugin(\"p.wasm\"); p.write_past_end(bytes(\"0123456789\"))",
       "plugin tried to write out of bounds: pointer 0xfffa is out of bounds for write of length 10"},
      // A name that is also a method or field of other values is still the plugin's.
      {"plugin(\"p.wasm\").len()", "plugin does not contain a function called len"},
      // The names that change a collection in place take the target as a place first.
      {"let p = plugin(\"p.wasm\"); p.push(bytes(\"a\"))", "plugin does not contain a function called push"},
  });
  // Both argument errors of one call are reported together.
  Route root;
  // The engine is set up by hand because `eval_in` keeps just the first diagnostic, and this check
  // needs the second.
  Engine engine{&world, &root};
  install_engine();
  auto r = eval_string(engine, "plugin(\"p.wasm\").join(1, \"b\")", EvalMode::Code, nullptr, Span::detached(),
                       main_file());
  ASSERT_FALSE(r);
  // Must stay an ASSERT: with fewer diagnostics, the index 1 below would read past the end.
  ASSERT_EQ(r.error().size(), 2u);
  // The second diagnostic belongs to `"b"`; the first is the one for the integer `1`.
  EXPECT_EQ(r.error()[1].message.view(), "expected bytes, found string");
  // A temporary plugin is no place for an in-place call.
  const Outcome temporary = eval_in(world, "plugin(\"p.wasm\").push(bytes(\"a\"))");
  EXPECT_FALSE(temporary.ok);
  // The call has to fail before the plugin is asked for `push`. With `let p` in the table above,
  // `p` is a variable and so a place, and there the plugin's own message appears.
  EXPECT_NE(temporary.repr, "plugin does not contain a function called push");
}

// A whole document that calls a plugin and moves a date: the text reaches the page.
TEST(Plugin, CompiledDocument) {
  MemoryWorld world;
  // The two results appear nowhere in this source as written: `plug` and `in` are joined by the
  // plugin, and January 31 plus one day crosses into the next month as 2024-02-01.
  world.add_file("/main.zvo", Bytes::copy_of("#let p = plugin(\"p.wasm\")\n"
                                            "#str(p.join(bytes(\"plug\"), bytes(\"in\")))\n"
                                            "#(datetime(year: 2024, month: 1, day: 31) + duration(days: 1)).display()\n"));
  world.add_file("/p.wasm", wasm("protocol"));
  auto fonts = std::make_shared<FontSet>();
  (void)fonts->add_dir("/usr/share/fonts/truetype/dejavu");
  world.set_fonts(std::move(fonts));
  Tracer tracer;
  auto doc = compile(world, tracer);
  // On failure this prints the diagnostics and leaves the test, so `doc` is read below only when
  // it holds a document.
  ASSERT_TRUE(doc) << diagnostics_text(doc.error());
  const std::string dump = pages_dump(document_frames(doc->paged));
  EXPECT_NE(dump.find("plugin"), std::string::npos) << dump;
  EXPECT_NE(dump.find("2024-02-01"), std::string::npos) << dump;
  // A failing call stops the document with the call's message.
  world.add_file("/main.zvo", Bytes::copy_of("#let p = plugin(\"p.wasm\")\n#p.errored()\n"));
  // The world is reused with its fonts and module; the main file now has new text under the same
  // path, and this compile must see that text, not the first one.
  Tracer again;
  auto failed = compile(world, again);
  ASSERT_FALSE(failed);
  EXPECT_NE(diagnostics_text(failed.error()).find("plugin errored with: bad"), std::string::npos)
      << diagnostics_text(failed.error());
}

}  // namespace
}  // namespace zarvo
