/*
 * Defines the constant type records for the built-in kinds of value and the lookups that start
 * from them. Control goes from a value to its tag, from the tag through a table to a record, and
 * from the record to its constructor or to a named field of its scope. Values with the tag Dyn
 * leave that path and ask their own record for a type. Constructors and scopes are given as
 * functions wrapped in Lazy and read through get(). The table and the tag enumeration have to stay
 * in the same order.
 */
#include <array>

#include "zarvo/foundations/descriptors.h"
#include "src/builtins.h"

namespace zarvo {

namespace {
// Supplies the null that type_constructor turns into an error, so a record that names this
// function describes a type that cannot be called.
const FuncDescriptor* no_constructor() { return nullptr; }
}  // namespace

// The type records of the fixed kinds, in tag order. Members owned by modules above this one
// (colours, gradients, patterns, symbols, bytes, dates, plugins) are installed by the library
// assembly.
const TypeDescriptor kNoneType{.name = "none", .long_name = "none", .title = "None",
                               .constructor = Lazy(&no_constructor), .scope = Lazy(&scope_new)};
// A record of its own, although it differs from kNoneType in the names alone: value_type has to
// tell the two kinds apart by the record it returns.
const TypeDescriptor kAutoType{.name = "auto", .long_name = "auto", .title = "Auto",
                               .constructor = Lazy(&no_constructor), .scope = Lazy(&scope_new)};
// `long_name` is the one that error messages print: calling this type gives "type boolean does not
// have a constructor", although its `name` is `bool`.
const TypeDescriptor kBoolType{.name = "bool", .long_name = "boolean", .title = "Boolean",
                               .constructor = Lazy(&no_constructor), .scope = Lazy(&scope_new)};
// Takes both its constructor and its scope from init functions, so a change to either belongs in
// int_constructor_init or int_scope_init, not in this record.
const TypeDescriptor kIntType{.name = "int", .long_name = "integer", .title = "Integer",
                              .docs = "A whole number.", .constructor = Lazy(&int_constructor_init),
                              .scope = Lazy(&int_scope_init)};
const TypeDescriptor kFloatType{
    .name = "float",
    .long_name = "float",
    .title = "Float",
    .docs = "A floating-point number.\n\n"
            "A limited-precision representation of a real number. Zarvo uses 64 bits to\n"
            "store floats. Wherever a float is expected, you can also pass an\n"
            "[integer]($int).\n\n"
            "You can convert a value to a float with this type's constructor.\n\n"
            "NaN and positive infinity are available as `{calc.nan}` and `{calc.inf}`\n"
            "respectively.\n\n"
            "```example\n#3.14 \\\n#1e4 \\\n#(10 / 4)\n```",
    .constructor = Lazy(&float_constructor_init),
    .scope = Lazy(&float_scope_init)};
// A type can lack a constructor and still have members: calling it fails in type_constructor,
// while type_field searches the scope that length_scope_init supplies.
const TypeDescriptor kLengthType{.name = "length", .long_name = "length", .title = "Length",
                                 .constructor = Lazy(&no_constructor), .scope = Lazy(&length_scope_init)};
const TypeDescriptor kAngleType{.name = "angle", .long_name = "angle", .title = "Angle",
                                .constructor = Lazy(&no_constructor), .scope = Lazy(&angle_scope_init)};
const TypeDescriptor kRatioType{.name = "ratio", .long_name = "ratio", .title = "Ratio",
                                .constructor = Lazy(&no_constructor), .scope = Lazy(&scope_new)};
// The two names differ by a word, so messages say "type relative length" where `name` is just
// `relative`.
const TypeDescriptor kRelativeType{.name = "relative", .long_name = "relative length", .title = "Relative Length",
                                   .constructor = Lazy(&no_constructor), .scope = Lazy(&scope_new)};
const TypeDescriptor kFractionType{.name = "fraction", .long_name = "fraction", .title = "Fraction",
                                   .constructor = Lazy(&no_constructor), .scope = Lazy(&scope_new)};
// Leaves `.scope` out because colours are among the kinds whose members are installed later. The
// missing constructor, in contrast, is stated here.
const TypeDescriptor kColorType{.name = "color", .long_name = "color", .title = "Color",
                                .constructor = Lazy(&no_constructor)};
const TypeDescriptor kGradientType{.name = "gradient", .long_name = "gradient", .title = "Gradient",
                                   .docs = "A color gradient.\n\nGradients fill or stroke a shape or text with "
                                           "colors that change along a line (`gradient.linear`), away from a "
                                           "center (`gradient.radial`) or around one (`gradient.conic`).",
                                   .constructor = Lazy(&no_constructor)};
// Leaves `.constructor` out instead of naming no_constructor, which would declare that patterns
// cannot be built by calling the type.
const TypeDescriptor kPatternType{.name = "pattern", .long_name = "pattern", .title = "Pattern",
                                  .scope = Lazy(&scope_new_marked)};
// Unlike the colour and pattern records, this one names both its constructor and its scope here.
const TypeDescriptor kSymbolType{
    .name = "symbol",
    .long_name = "symbol",
    .title = "Symbol",
    .docs = "A Unicode symbol.\n\n"
            "Zarvo defines common symbols in the `sym` module and pictographs in the\n"
            "`emoji` module; reach them with field access, as in `sym.arrow` or\n"
            "`emoji.face`. Many symbols come in variants, chosen by appending\n"
            "modifiers: `sym.arrow.r.long`. The order of the modifiers is not relevant.\n\n"
            "Custom symbols with modifiers are made with this type's constructor.",
    .constructor = Lazy(&symbol_constructor_init),
    .scope = Lazy(&scope_new_marked)};
const TypeDescriptor kVersionType{.name = "version", .long_name = "version", .title = "Version",
                                  .constructor = Lazy(&version_constructor_init), .scope = Lazy(&version_scope_init)};
// The name `str` and the long name `string` serve different readers: a failed field lookup reports
// "type string does not contain field" followed by the name asked for.
const TypeDescriptor kStrType{.name = "str", .long_name = "string", .title = "String",
                              .docs = "A sequence of Unicode codepoints.", .constructor = Lazy(&str_constructor_init),
                              .scope = Lazy(&str_scope_init)};
// Carries names alone, since the constructor and scope of bytes come from the library assembly.
// The datetime and duration records follow the same pattern.
const TypeDescriptor kBytesType{.name = "bytes", .long_name = "bytes", .title = "Bytes"};
const TypeDescriptor kLabelType{.name = "label", .long_name = "label", .title = "Label",
                                .scope = Lazy(&scope_new_marked)};
const TypeDescriptor kDatetimeType{.name = "datetime", .long_name = "datetime", .title = "Datetime"};
const TypeDescriptor kDurationType{.name = "duration", .long_name = "duration", .title = "Duration"};
// Content has no constructor, yet it has fields to look up through content_scope_init, as lengths
// do.
const TypeDescriptor kContentType{.name = "content", .long_name = "content", .title = "Content",
                                  .constructor = Lazy(&no_constructor), .scope = Lazy(&content_scope_init)};
const TypeDescriptor kStylesType{.name = "styles", .long_name = "styles", .title = "Styles",
                                 .constructor = Lazy(&no_constructor), .scope = Lazy(&scope_new)};
// The docs are adjacent string literals that the language joins into one text. The line breaks
// inside them are explicit, so rewrapping the source without moving the \n changes the
// documentation.
const TypeDescriptor kArrayType{
    .name = "array",
    .long_name = "array",
    .title = "Array",
    .docs = "A sequence of values.\n\n"
            "You can construct an array by enclosing a comma-separated sequence of values\n"
            "in parentheses. The values do not have to be of the same type.\n\n"
            "You can access and update array items with the `.at()` method. Indices are\n"
            "zero-based and negative indices wrap around to the end of the array. You can\n"
            "iterate over an array using a [for loop]($scripting/#loops). Arrays can be\n"
            "added together with the `+` operator, [joined together]($scripting/#blocks)\n"
            "and multiplied with integers.\n\n"
            "**Note:** An array of length one needs a trailing comma, as in `{(1,)}`. This\n"
            "is to disambiguate from a simple parenthesized expressions like `{(1 + 2) * 3}`.\n"
            "An empty array is written as `{()}`.\n\n"
            "```example\n"
            "#let values = (1, 7, 4, -3, 2)\n\n"
            "#values.at(0) \\\n"
            "#(values.at(0) = 3)\n"
            "#values.at(-1) \\\n"
            "#values.find(calc.even) \\\n"
            "#values.filter(calc.odd) \\\n"
            "#values.map(calc.abs) \\\n"
            "#values.rev() \\\n"
            "#(1, (2, 3)).flatten() \\\n"
            "#((\"A\", \"B\", \"C\")\n"
            "    .join(\", \", last: \" and \"))\n"
            "```",
    .constructor = Lazy(&array_constructor_init),
    .scope = Lazy(&array_scope_init)};
// Both names are the long form, unlike `int` or `str`; `dict` occurs in C++ identifiers, not in
// the names this record carries.
const TypeDescriptor kDictType{
    .name = "dictionary",
    .long_name = "dictionary",
    .title = "Dictionary",
    .docs = "A map from string keys to values.\n\n"
            "You can construct a dictionary by enclosing comma-separated `key: value`\n"
            "pairs in parentheses. The values do not have to be of the same type. Since\n"
            "empty parentheses already yield an empty array, you have to use the special\n"
            "`(:)` syntax to create an empty dictionary.\n\n"
            "A dictionary is conceptually similar to an array, but it is indexed by\n"
            "strings instead of integers. You can access and create dictionary entries\n"
            "with the `.at()` method. If you know the key statically, you can\n"
            "alternatively use [field access notation]($scripting/#fields) (`.key`) to\n"
            "access the value. Dictionaries can be added with the `+` operator and\n"
            "[joined together]($scripting/#blocks). To check whether a key is present in\n"
            "the dictionary, use the `in` keyword.\n\n"
            "You can iterate over the pairs in a dictionary using a [for\n"
            "loop]($scripting/#loops). This will iterate in the order the pairs were\n"
            "inserted / declared.",
    .constructor = Lazy(&dict_constructor_init),
    .scope = Lazy(&dict_scope_init)};
// Functions cannot be made by calling their type, but func_scope_init gives them members that
// type_field can find.
const TypeDescriptor kFuncType{.name = "function", .long_name = "function", .title = "Function",
                               .constructor = Lazy(&no_constructor), .scope = Lazy(&func_scope_init)};
// Offers a constructor as well as a scope, in contrast to kFuncType.
const TypeDescriptor kArgsType{.name = "arguments", .long_name = "arguments", .title = "Arguments",
                               .constructor = Lazy(&arguments_constructor_init), .scope = Lazy(&arguments_scope_init)};
// Describes types themselves. value_type gives this record for a value that holds a type, and the
// constructor is the `type` function, so `type(type)` yields `type` again.
const TypeDescriptor kTypeType{
    .name = "type",
    .long_name = "type",
    .title = "Type",
    .docs = "Describes a kind of value.\n\n"
            "To style your document, you need to work with values of different kinds:\n"
            "Lengths specifying the size of your elements, colors for your text and\n"
            "shapes, and more. Zarvo categorizes these into clearly defined _types_ and\n"
            "tells you where it expects which type of value.\n\n"
            "Apart from basic types for numeric values and typical types known from\n"
            "programming languages, Zarvo provides a special type for _content._ A value\n"
            "of this type can hold anything that you can enter into your document: Text,\n"
            "elements like headings and shapes, and style information.\n\n"
            "To check whether a value is of a certain type, you can compare the value's\n"
            "type with the type itself: `{type(10) == int}`. Types can also be called\n"
            "like functions to convert a value: `{int(\"5\")}`.",
    .constructor = Lazy(&type_constructor_init),
    .scope = Lazy(&scope_new_marked)};
// This scope belongs to the type as a whole. The entries of one particular module live in the
// scope handed to module_new, as sys_module does.
const TypeDescriptor kModuleType{.name = "module", .long_name = "module", .title = "Module",
                                 .constructor = Lazy(&no_constructor), .scope = Lazy(&scope_new)};
const TypeDescriptor kPluginType{.name = "plugin", .long_name = "plugin", .title = "Plugin",
                                 .scope = Lazy(&scope_new_marked)};

namespace {

// Indexed by tag.
const std::array<const TypeDescriptor*, kTagCount> kTypeOfTag = {
    &kNoneType,    &kAutoType,     &kBoolType,    &kIntType,      &kFloatType,    &kLengthType,
    &kAngleType,   &kRatioType,    &kRelativeType, &kFractionType, &kColorType,    &kGradientType,
    &kPatternType, &kSymbolType,   &kVersionType, &kStrType,      &kBytesType,    &kLabelType,
    &kDatetimeType, &kDurationType, &kContentType, &kStylesType,   &kArrayType,    &kDictType,
    &kFuncType,    &kArgsType,     &kTypeType,    &kModuleType,   &kPluginType,   nullptr,
};

}  // namespace

const TypeDescriptor& type_of_tag(Tag tag) noexcept {
  // There is no range check, so `tag` must be a valid enumerator below kTagCount. A new tag needs
  // its entry at the matching position, or the tags after it would report the wrong type.
  const TypeDescriptor* t = kTypeOfTag[static_cast<std::size_t>(tag)];
  // The null entry at the end of the table falls back to kNoneType, so the function has something
  // to refer to.
  return t ? *t : kNoneType;
}

// The returned reference is to a long-lived record for the fixed kinds. For Dyn, its lifetime is
// whatever the record's own hook provides.
const TypeDescriptor& value_type(const Value& value) noexcept {
  if (value.is(Tag::Dyn)) {
    const Record* r = value.record();
    // The `type` hook is optional. A dynamic value without a record, or with a record that has no
    // hook, reports the type none.
    if (r && r->ops->type) return *r->ops->type(*r);
    return kNoneType;
  }
  return type_of_tag(value.tag());
}

// Function::native keeps the address of the descriptor, not a copy, so the constructor must have
// static lifetime, as kType has.
StrResult<Value> type_constructor(const TypeDescriptor& type) {
  if (const FuncDescriptor* ctor = type.constructor.get()) return Value::func(Function::native(*ctor));
  return fail("type " + std::string(type.long_name) + " does not have a constructor");
}

StrResult<Value> type_field(const TypeDescriptor& type, std::string_view name) {
  // get returns null for an unknown name, and a hit is copied out of the scope. Asking the integer
  // type for `foo` fails with "type integer does not contain field `foo`".
  if (const Value* v = type.scope.get().get(name)) return *v;
  return fail("type " + std::string(type.long_name) + " does not contain field `" + std::string(name) + "`");
}

// Builds a fresh list with one required positional parameter that accepts just the given type. It
// suits methods whose sole argument is the value they are called on.
ParamList params_self(const TypeDescriptor& type) {
  ParamList list;
  list.push_back(ParamSpec{.name = "self", .input = InputSpec::of(type), .positional = true, .required = true});
  return list;
}

InputSpec returns_any() { return InputSpec::any(); }

}  // namespace zarvo
