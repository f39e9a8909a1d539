/*
 * Registers the raw text element and a reader that resolves a path at a span and loads its bytes
 * through the engine's world.
 */
#include "zarvo/text/raw_install.h"

#include "zarvo/eval/eval.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/text/raw.h"

namespace zarvo {

namespace {

StrResult<Bytes> read_raw_file(Engine* engine, Span span, std::string_view path) {
  // A null engine or world becomes an error here, because the read below dereferences both.
  if (!engine || !engine->world) return std::unexpected(Str("cannot access file system from here"));
  auto id = syntax::resolve_path_at_span(span, path);
  if (!id) return std::unexpected(Str(id.error()));
  return world_file_tracked(*engine->world, *id);
}

}  // namespace

void install_raw_text() noexcept {
  install_raw_element();
  install_raw_file_reader(&read_raw_file);
}

}  // namespace zarvo
