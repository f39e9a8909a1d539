#pragma once

// Data loading: `read`, `json`, `yaml`, `toml`, `cbor`, `csv` and `xml` with their `decode` and
// `encode` forms. Files come from the engine's world through its tracked file access; every
// reader is bounded in nesting and size and answers bad input with a message, never a crash.
//
// The decoders and encoders below are the bodies of the functions without the call frame: a
// failure is the full message the document sees ("failed to parse JSON (...)").

#include <cstdint>
#include <span>
#include <string_view>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// Puts the real loading functions in the place of the library's placeholders; call once at
// start-up, before the first library is built.
void install_loading() noexcept;

// How a CSV record becomes a value.
enum class CsvRowType : std::uint8_t { Array, Dictionary };

StrResult<Value> json_decode(std::string_view data);
StrResult<Str> json_encode(const Value& value, bool pretty);
StrResult<Value> yaml_decode(std::string_view data);
StrResult<Str> yaml_encode(const Value& value);
StrResult<Value> cbor_decode(std::string_view data);
StrResult<Bytes> cbor_encode(const Value& value);
StrResult<Value> toml_decode(std::string_view data);
StrResult<Str> toml_encode(const Value& value, bool pretty);
StrResult<Value> csv_decode(std::string_view data, char delimiter, CsvRowType row_type);
StrResult<Value> xml_decode(std::string_view data);

// A plugin value for a WebAssembly module, loaded once per distinct content; and a call of
// one of its functions with byte buffers (memoised on the plugin, the name and the buffers).
StrResult<Value> plugin_load(Bytes module);
StrResult<Bytes> plugin_call(const Value& plugin, std::string_view name, std::span<const Bytes> args);

}  // namespace zarvo
