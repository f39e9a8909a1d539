// The operations on dictionaries and their messages.

#include <string>
#include <vector>

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/dictionary.h"
#include "zarvo/foundations/repr.h"

namespace zarvo {

// The key is shown through its repr, in contrast to `quoted` below, which only puts quote marks
// around the raw text.
Str dictionary_missing_key_error(std::string_view key) {
  return Str("dictionary does not contain key " + str_repr(key).str());
}

Str dictionary_missing_key_no_default_error(std::string_view key) {
  return dictionary_missing_key_error(key) + " and no default value was specified";
}

namespace {

template <class T>
std::vector<std::string> quoted(std::span<const T> keys) {
  std::vector<std::string> out;
  out.reserve(keys.size());
  for (const T& k : keys) out.push_back("\"" + std::string(std::string_view(k)) + "\"");
  return out;
}

}  // namespace

// The singular wording is used for exactly one leftover key. Without `valid` the message ends
// after the unexpected keys.
Str dictionary_reject_unexpected(std::span<const Str> leftover, std::optional<std::span<const std::string_view>> valid) {
  std::string msg = leftover.size() == 1 ? "unexpected key " : "unexpected keys ";
  msg += join_with_conjunction(quoted(leftover), "and");
  if (valid) {
    msg += ", valid keys are ";
    msg += join_with_conjunction(quoted(*valid), "and");
  }
  return Str(msg);
}

// The pointer leads into the dictionary's own storage, so it must not be kept across an insertion
// or removal.
StrResult<const Value*> dict_at(const Dict& dict, std::string_view key) {
  if (const Value* v = dict.get(key)) return v;
  return std::unexpected(dictionary_missing_key_error(key));
}

// Never adds the key: a miss is an error whose hint points to `insert`. Even a miss goes through
// `make_mut` on a dictionary that has storage, so shared storage may be copied and cached facts
// are reset.
HintedResult<Value*> dict_at_mut(Dict& dict, std::string_view key) {
  if (Value* v = dict.get_mut(key)) return v;
  return std::unexpected(
      HintedError{dictionary_missing_key_error(key), CowVec<Str>{Str("use `insert` to add or update values")}});
}

StrResult<Value> dict_take(Dict& dict, std::string_view key) {
  if (auto v = dict.take(key)) return std::move(*v);
  return std::unexpected(dictionary_missing_key_error(key));
}

// Meant to come after the known keys were removed with `dict_take`: whatever is still there counts
// as unexpected and is reported in insertion order. The dictionary itself is left unchanged.
StrResult<void> dict_finish(const Dict& dict, std::optional<std::span<const std::string_view>> valid) {
  if (dict.empty()) return {};
  std::vector<Str> leftover;
  leftover.reserve(dict.size());
  for (std::size_t i = 0; i < dict.size(); ++i) leftover.push_back(dict.key_at(i));
  return std::unexpected(dictionary_reject_unexpected(leftover, valid));
}

void dict_insert(Dict& dict, Str key, Value value) { dict.insert(std::move(key), std::move(value)); }

// A stored value wins over the default, which is used only when the key is missing.
StrResult<Value> dict_remove(Dict& dict, std::string_view key, std::optional<Value> default_value) {
  if (auto v = dict.take(key)) return std::move(*v);
  if (default_value) return std::move(*default_value);
  return std::unexpected(dictionary_missing_key_error(key));
}

Dict dictionary_from_named_args(const Arguments& args) {
  Dict out;
  for (const ArgItem& item : args.items) {
    // Positional items are skipped. When a name occurs twice, `insert` overwrites the value, so
    // the last value wins but the key keeps its first position.
    if (item.name) out.insert(*item.name, item.value);
  }
  return out;
}

StrResult<Gradient> gradient_from_value(Value v) {
  if (v.is(Tag::Gradient)) return v.as_gradient();
  return mismatch_type(kGradientType, v);
}

StrResult<Module> module_from_value(Value v) {
  if (v.is(Tag::Module)) return v.as_module();
  return mismatch_type(kModuleType, v);
}

}  // namespace zarvo
