#pragma once

// Dictionaries as the evaluator, the casts and the library use them: lookups with their
// missing-key messages, taking known keys out and rejecting the rest, insertion, removal and
// the collection of a call's named arguments. Every change makes the map this handle's own
// first, so no other holder sees it.

#include <optional>
#include <span>
#include <string_view>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// "dictionary does not contain key {key}", the key shown as a string repr.
Str dictionary_missing_key_error(std::string_view key);
// ... followed by " and no default value was specified".
Str dictionary_missing_key_no_default_error(std::string_view key);
// "unexpected key(s) "a", "b", and "c"" and, with valid keys given, ", valid keys are ...";
// keys shown exactly as stored between double quotes.
Str dictionary_reject_unexpected(std::span<const Str> leftover, std::optional<std::span<const std::string_view>> valid);

StrResult<const Value*> dict_at(const Dict& dict, std::string_view key);
// For assignments: never creates a key; the missing-key error carries the hint to use `insert`.
HintedResult<Value*> dict_at_mut(Dict& dict, std::string_view key);
StrResult<Value> dict_take(Dict& dict, std::string_view key);
// Succeeds when no key is left; otherwise the unexpected-keys message.
StrResult<void> dict_finish(const Dict& dict, std::optional<std::span<const std::string_view>> valid);
void dict_insert(Dict& dict, Str key, Value value);
StrResult<Value> dict_remove(Dict& dict, std::string_view key, std::optional<Value> default_value);

// The named items of a call in written order; a name given twice keeps its first position and
// its last value.
Dict dictionary_from_named_args(const Arguments& args);

// Casts of one kind: "expected {type}, found {type}".
StrResult<Gradient> gradient_from_value(Value v);
StrResult<Module> module_from_value(Value v);

}  // namespace zarvo
