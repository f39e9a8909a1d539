#pragma once

// Citation styles: the built-in styles by name, CSL files by path, and the readers of the
// `style` arguments of `bibliography` and `cite`. Loaders are memoised process-wide (by name,
// by the hash of a file's bytes); failures are cached like results.

#include <optional>
#include <string_view>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/csl_style.h"
#include "zarvo/foundations/input_spec.h"

namespace zarvo {

// The built-in style of that name (full name or alias, exact), or "unknown style: `{name}`".
StrResult<CslStyle> csl_style_from_name(std::string_view name);
// A CSL file's contents: "file is not valid utf-8", or "failed to load CSL style ({detail})".
StrResult<CslStyle> csl_style_from_data(const Bytes& data);
// A `style` string: a path when its extension is `csl` (any case), resolved against the file
// holding `span` and read through the engine's world; else a built-in name.
StrResult<CslStyle> load_csl_style(Engine* engine, std::string_view text, Span span);
// `str`, then every built-in style's full name described by its display name.
InputSpec csl_style_input_spec();
// The named `style` of `bibliography`: absent, or a string loaded as a style (errors at the
// string's span).
SourceResult<std::optional<CslStyle>> args_named_csl_style(Arguments& args, Engine* engine);

// The lower-cased extension of a path's last component ("" when it has none; a leading dot
// does not start one).
std::string path_extension_lower(std::string_view path);

// Lets the citation element of the library load styles.
void install_citation_styles() noexcept;

}  // namespace zarvo
