// The `symbol` constructor: custom symbols made of variants with modifiers.

#include <string>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/str.h"
#include "src/builtins.h"

namespace zarvo {

namespace {

// One argument: a one-character string or symbol (no modifiers), or a pair of a modifier text
// and a character.
StrResult<Symbol::OwnedVariant> symbol_variant_from_value(Value v) {
  switch (v.tag()) {
    case Tag::Str:
    case Tag::Symbol: {
      ZARVO_TRY(ch, char_from_value(std::move(v)));
      return Symbol::OwnedVariant{Str(), ch};
    }
    case Tag::Array: {
      // pair refers into v, so v must not be moved from while the two entries are read.
      const Array& pair = v.as_array();
      if (pair.size() != 2) return fail("variant array must contain exactly two entries");
      ZARVO_TRY(modifiers, str_from_value(pair[0]));
      ZARVO_TRY(ch, char_from_value(pair[1]));
      return Symbol::OwnedVariant{std::move(modifiers), ch};
    }
    default: return mismatch(InputSpec::of(kStrType) | InputSpec::of(kArrayType), v);
  }
}

// Converts all variants first, then lets args_finish deal with leftover arguments, and only then
// checks for an empty list. The accepted variants keep the order of the arguments.
SourceResult<Value> symbol_construct_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(variants, args_all(args, symbol_variant_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  if (variants.empty()) return error_at(args.span, "expected at least one variant");
  CowVec<Symbol::OwnedVariant> list;
  list.reserve(variants.size());
  for (auto& [variant, span] : variants) {
    for (const auto& accepted : list) {
      // Modifiers are compared as whole texts, so \"a.b\" and \"b.a\" count as different. A bare
      // character has empty modifiers, so in symbol(\"x\", \"y\") the second argument is refused
      // as a duplicate, with the error at its own span. Each variant is checked against all
      // accepted ones, so the work grows with the square of their number.
      if (accepted.modifiers == variant.modifiers) return error_at(span, "duplicate variant");
    }
    // Moving comes last because the loop above still compares the variant's modifiers.
    list.push_back(std::move(variant));
  }
  return Value::symbol(Symbol::constructed(std::move(list)));
}

// Describes the single variadic parameter. Its input types must stay in step with the tags that
// symbol_variant_from_value handles.
ParamList symbol_construct_params() {
  ParamList list;
  list.push_back(ParamSpec{
      .name = "variants",
      .docs = "The variants of the symbol.\n\n"
              "Can be a just a string consisting of a single character for the\n"
              "modifierless variant or an array with two strings specifying the modifiers\n"
              "and the symbol. Individual modifiers should be separated by dots. When\n"
              "displaying a symbol, Zarvo selects the first from the variants that have\n"
              "all attached modifiers and the minimum number of other modifiers.",
      .input = InputSpec::of(kStrType) | InputSpec::of(kArrayType),
      .positional = true,
      .variadic = true,
      .required = true});
  return list;
}

InputSpec returns_symbol() { return InputSpec::of(kSymbolType); }

const FuncDescriptor kSymbolConstruct{
    .call = &symbol_construct_call,
    .name = "symbol",
    .qualified_name = "symbol",
    .title = "Construct",
    .docs = "Create a custom symbol with modifiers.\n\n"
            "```example\n"
            "#let envelope = symbol(\n"
            "  \"🖂\",\n"
            "  (\"stamped\", \"🖃\"),\n"
            "  (\"stamped.pen\", \"🖆\"),\n"
            "  (\"lightning\", \"🖄\"),\n"
            "  (\"fly\", \"🖅\"),\n"
            ")\n\n"
            "#envelope\n"
            "#envelope.stamped\n"
            "#envelope.stamped.pen\n"
            "#envelope.lightning\n"
            "#envelope.fly\n"
            "```",
    .scope = Lazy(&scope_new),
    .params = Lazy(&symbol_construct_params),
    .returns = Lazy(&returns_symbol)};

}  // namespace

// Hands out the descriptor, which has internal linkage, to other source files. It has static
// storage, so callers must not free it.
const FuncDescriptor* symbol_constructor_init() { return &kSymbolConstruct; }

}  // namespace zarvo
