// Citation styles by built-in name or from CSL files, and the `style` arguments.

#include "zarvo/model/citation_style.h"

#include <cctype>
#include <memory>
#include <string>

#include "zarvo/csl/csl.h"
#include "zarvo/eval/eval.h"
#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/str.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/utils/memo.h"

namespace zarvo {

namespace {

// The parsed style and its hash sit behind a shared pointer, so copying a `CslStyle` never copies
// the parse. works.cpp compares `data` to tell a citation's own style from the bibliography's,
// which is why the loaders below hand out cached results.
CslStyle wrap(std::optional<Str> name, csl::StylePtr parsed, Hash128 hash) {
  auto data = std::make_shared<CslStyleData>();
  data->style = std::move(parsed);
  data->hash = hash;
  return CslStyle{std::move(name), std::move(data)};
}

std::string unknown_style(std::string_view name) { return "unknown style: `" + std::string(name) + "`"; }

// The parsed built-in style at an archive index, shared by every name it goes by: parsed once,
// and hashed by its full name (the archive is fixed for a build).
StrResult<CslStyle> builtin_at(std::size_t index) {
  static Memo<StrResult<CslStyle>> cache("builtin_csl_style", std::size_t{64} << 20);
  return cache.call(hash_of(std::uint64_t{index}), [&] () -> StrResult<CslStyle> {
    auto parsed = csl::builtin_style(index);
    const std::string_view full = csl::builtin_style_info(index).name;
    if (!parsed) return fail(unknown_style(full));
    return wrap(std::nullopt, std::move(*parsed), hash_of(std::string_view("builtin"), full));
  });
}

}  // namespace

// Looks at the last path component only: "styles/My.CSL" gives "csl", while "dir.csl/apa" gives
// nothing. A leading dot does not start an extension, so ".csl" also gives nothing.
std::string path_extension_lower(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = last.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(last.substr(dot + 1));
  // `std::tolower` is undefined for negative values, which bytes of non-ASCII text can be where
  // `char` is signed; hence the cast.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

StrResult<CslStyle> csl_style_from_name(std::string_view name) {
  static Memo<StrResult<CslStyle>> cache("csl_style_from_name", std::size_t{1} << 20);
  return cache.call(hash_of(name), [&]() -> StrResult<CslStyle> {
    const auto index = csl::builtin_style_find(name);
    if (!index) return fail(unknown_style(name));
    // A dependent style only points at its parent and fails to parse as a style of its own.
    auto style = builtin_at(*index);
    // Replaces the inner error, which quotes the archive's full name, with one quoting the name
    // the user wrote.
    if (!style) return fail(unknown_style(name));
    // Set on this local copy, so the shared entry in `builtin_at` stays nameless and two aliases
    // can share one parse under different names.
    style->name = Str(name);
    return style;
  });
}

StrResult<CslStyle> csl_style_from_data(const Bytes& data) {
  static Memo<StrResult<CslStyle>> cache("csl_style_from_data", std::size_t{64} << 20);
  // One hash of the raw bytes is both the cache key and the style's identity, so the same file
  // under two paths is one style.
  const Hash128 key = hash_of(RawBytes{data.view()});
  return cache.call(key, [&]() -> StrResult<CslStyle> {
    // Checked before parsing, so a file in another encoding gets this message and not a CSL syntax
    // error.
    if (!utf8_valid(data.view())) return fail(std::string(kFileNotUtf8));
    auto parsed = csl::parse_style(data.view());
    if (!parsed) return fail("failed to load CSL style (" + parsed.error() + ")");
    return wrap(std::nullopt, std::move(*parsed), key);
  });
}

// The extension alone decides between file and name: "apa" is looked up among the built-in styles
// and needs no engine, whereas "my.csl" is resolved against the file containing `span` and needs a
// world to read from.
StrResult<CslStyle> load_csl_style(Engine* engine, std::string_view text, Span span) {
  if (path_extension_lower(text) != "csl") return csl_style_from_name(text);
  auto id = syntax::resolve_path_at_span(span, text);
  if (!id) return fail(id.error());
  if (!engine || !engine->world) return fail("cannot access file system from here");
  auto bytes = world_file_tracked(*engine->world, *id);
  if (!bytes) return std::unexpected(bytes.error());
  return csl_style_from_data(*bytes);
}

InputSpec csl_style_input_spec() {
  // Built on the first call and copied out afterwards. The plain string type comes first, so file
  // paths stay acceptable beside the listed names.
  static const InputSpec spec = [] {
    InputSpec out = InputSpec::of(kStrType);
    for (std::size_t i = 0; i < csl::builtin_style_count(); ++i) {
      const csl::BuiltinStyleInfo& info = csl::builtin_style_info(i);
      out = std::move(out) | InputSpec::value(Value::str(Str(info.name)), info.display_name);
    }
    return out;
  }();
  return spec;
}

// An absent argument gives an empty optional, not an error. Loader failures are plain strings, and
// here they gain the span of the argument's value.
SourceResult<std::optional<CslStyle>> args_named_csl_style(Arguments& args, Engine* engine) {
  ZARVO_TRY(given, args_named_spanned<Str>(args, "style"));
  if (!given) return std::optional<CslStyle>();
  auto loaded = load_csl_style(engine, given->v.view(), given->span);
  if (!loaded) return error_at(given->span, loaded.error().view());
  return std::optional(std::move(*loaded));
}

void install_citation_styles() noexcept {
  install_csl_style_hooks(CslStyleHooks{.load = &load_csl_style, .input = &csl_style_input_spec});
}

}  // namespace zarvo
