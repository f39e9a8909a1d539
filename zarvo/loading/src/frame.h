#pragma once

// The call frame of the loading functions: a `Readable` argument, the file access through the
// engine's tracked world, and the failures placed at the argument that caused them.

#include <functional>
#include <string_view>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

struct Engine;

namespace loading {

// The data of a decode function: a string (its UTF-8 bytes) or a bytes value, read in place.
struct Readable {
  Value value;  // keeps the text or the buffer alive
  std::string_view view() const noexcept {
    return value.is(Tag::Bytes) ? value.as_bytes().view() : value.as_str().view();
  }
};
StrResult<Readable> readable_from_value(Value v);

// The bytes of the file at `path`, relative to the file that holds the path's span.
SourceResult<Bytes> load_file(Engine* engine, const Spanned<Str>& path);

// The value a file's data decodes to (`read` loads and decodes it; `file` is empty for data given
// in the document). Memory the compilation runs out of meanwhile (an allocation refused, or the
// account spent) is reported at the span, as the memory error with a hint naming the file,
// rather than at the next check of evaluation, which knows neither.
SourceResult<Value> decode_file_data(const std::function<SourceResult<Value>()>& read, Span span,
                                     std::string_view file);

// A decoder's result with its failure placed at the span.
template <class T>
SourceResult<Value> at_span(StrResult<T> r, Span span) {
  if (!r) return std::unexpected(message_at_span(span, r.error().view()));
  if constexpr (std::is_same_v<T, Value>) return std::move(*r);
  else if constexpr (std::is_same_v<T, Str>) return Value::str(std::move(*r));
  else return Value::bytes(std::move(*r));
}

}  // namespace loading
}  // namespace zarvo
