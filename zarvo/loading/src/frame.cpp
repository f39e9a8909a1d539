/*
 * Turns call arguments into readable data, reads files through the engine's world and watches for
 * memory running out during a decode. load_file resolves the path from its span and then reads the
 * bytes; decode_file_data runs a callback, which may do such a load, and replaces its outcome when
 * the memory budget gives out. Both report failures at the argument's span.
 */
#include "frame.h"

#include <new>

#include "zarvo/eval/compile_budget.h"
#include "zarvo/eval/deadline.h"
#include "zarvo/eval/eval.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/syntax/file_id.h"

namespace zarvo::loading {

StrResult<Readable> readable_from_value(Value v) {
  if (v.is(Tag::Bytes) || v.is(Tag::Str)) return Readable{std::move(v)};
  if (v.is(Tag::Symbol)) {
    // A symbol becomes text here, so `view()` meets only strings and bytes.
    auto s = str_from_value(std::move(v));
    if (!s) return std::unexpected(std::move(s.error()));
    return Readable{Value::str(std::move(*s))};
  }
  return mismatch(InputSpec::of(kStrType) | InputSpec::of(kBytesType), v);
}

SourceResult<Bytes> load_file(Engine* engine, const Spanned<Str>& path) {
  auto id = syntax::resolve_path_at_span(path.span, path.v.view());
  if (!id) return std::unexpected(message_at_span(path.span, id.error()));
  if (!engine || !engine->world) return std::unexpected(message_at_span(path.span, "cannot access file system from here"));
  auto bytes = world_file_tracked(*engine->world, *id);
  if (!bytes) return std::unexpected(message_at_span(path.span, bytes.error().view()));
  return std::move(*bytes);
}

SourceResult<Value> decode_file_data(const std::function<SourceResult<Value>()>& read, Span span,
                                     std::string_view file) {
  // Memory spent before the file was touched is not the file's doing.
  const bool spent_before = compile_memory_spent();
  auto out_of_memory = [&] {
    return std::unexpected(file_out_of_memory_error(span, "data file", file, StoppedIn::Evaluation));
  };
  try {
    SourceResult<Value> value = read();
    // Only a transition counts: unspent before `read()`, spent after it. Otherwise the callback's
    // own result is passed on.
    if (!spent_before && compile_memory_spent()) return out_of_memory();
    return value;
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

}  // namespace zarvo::loading
