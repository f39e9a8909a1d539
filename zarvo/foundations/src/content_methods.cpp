// The `content` type's methods (func, has, at, fields, location) and the location value that
// `location` returns.

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/field_value.h"
#include "zarvo/foundations/repr.h"
#include "src/builtins.h"

namespace zarvo {

// ---- location values ------------------------------------------------------------------------

namespace {

// The heap record behind a location value. The address of its kOps doubles as its identity, which
// location_of relies on.
struct LocationRecord : Record {
  static const RecordOps kOps;
  explicit LocationRecord(const Location& l) noexcept : Record(&kOps), location(l) {}
  Location location;
};

constexpr std::uint64_t kLocationTypeWord = record_type_id("location");

// The type word goes in first so that a location does not hash like another kind of record with
// the same field bytes.
void location_record_hash(const Record& r, HashSink& sink) {
  sink.write_u64(kLocationTypeWord);
  FieldOps<Location>::hash(sink, static_cast<const LocationRecord&>(r).location);
}
// The casts are unchecked, so both records must already be known to be locations.
bool location_record_equals(const Record& a, const Record& b) {
  return static_cast<const LocationRecord&>(a).location == static_cast<const LocationRecord&>(b).location;
}
// Prints a fixed text, so two different locations look the same in output; tell them apart by
// equality, not by repr.
Str location_record_repr(const Record&) { return Str(".."); }
const TypeDescriptor* location_record_type(const Record&) { return &kLocationType; }
// The null answer marks a type without a constructor; location values are made by location_value
// instead.
const FuncDescriptor* no_constructor() { return nullptr; }

}  // namespace

const RecordOps LocationRecord::kOps{.kind = "location",
                                     .destroy = &destroy_record<LocationRecord>,
                                     .hash = &location_record_hash,
                                     .repr = &location_record_repr,
                                     .equals = &location_record_equals,
                                     .type = &location_record_type};

// Its methods (page, position, page-numbering) are the introspection's, installed with the library.
const TypeDescriptor kLocationType{.name = "location", .long_name = "location", .title = "Location",
                                   .constructor = Lazy(&no_constructor)};

Value location_value(const Location& location) { return Value::dynamic(Rc<LocationRecord>::make(location)); }

// Tag, record and ops are tested before the cast, which is valid only for a record whose ops are
// the location's. The pointer looks into v's record, so it must not be used after that record is
// gone.
const Location* location_of(const Value& v) noexcept {
  if (!v.is(Tag::Dyn) || !v.record() || v.record()->ops != &LocationRecord::kOps) return nullptr;
  return &static_cast<const LocationRecord*>(v.record())->location;
}

Value FieldOps<Location>::into(const Location& l) { return location_value(l); }

// ---- methods --------------------------------------------------------------------------------

namespace {

ParamList params_self_only() { return params_self(kContentType); }
// Shared by has and at, which take the same self and field parameters and differ here in the docs
// text.
ParamList params_self_field(std::string_view docs) {
  ParamList list = params_self(kContentType);
  list.push_back(ParamSpec{.name = "field", .docs = docs, .input = InputSpec::of(kStrType), .positional = true,
                           .required = true});
  return list;
}
ParamList params_has() { return params_self_field("The field to look for."); }
ParamList params_at() {
  ParamList list = params_self_field("The field to access.");
  // Optional and open to values of whatever type, which is why call_at reads it as a plain Value
  // and must cope with its absence.
  list.push_back(ParamSpec{.name = "default", .docs = "A default value to return if the field does not exist.",
                           .input = InputSpec::any(), .named = true});
  return list;
}
InputSpec returns_function() { return InputSpec::of(kFuncType); }
InputSpec returns_bool() { return InputSpec::of(kBoolType); }
InputSpec returns_dict() { return InputSpec::of(kDictType); }
// Lists none as well, since call_location gives none for content without a location.
InputSpec returns_location() { return InputSpec::of(kLocationType) | InputSpec::of(kNoneType); }

// As in the other methods here, the arguments are taken first and args_finish follows, so
// leftovers are refused before the result is built. The result wraps the element's descriptor, so
// two contents of one kind lead to the same element.
SourceResult<Value> call_func(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect<Content>(args, "self"));
  ZARVO_TRY_VOID(args_finish(args));
  return Value::func(Function::element(content_element(self)));
}

SourceResult<Value> call_has(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect<Content>(args, "self"));
  ZARVO_TRY(field, args_expect<Str>(args, "field"));
  ZARVO_TRY_VOID(args_finish(args));
  // Follows the same label and field id rules as content_field_by_name, so "label" is found
  // although it is kept outside the element's own fields.
  return Value::boolean(content_has_field(self, field.view()));
}

SourceResult<Value> call_at(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect<Content>(args, "self"));
  ZARVO_TRY(field, args_expect<Str>(args, "field"));
  // Must be read before args_finish, or a default that was given would count as left over.
  ZARVO_TRY(dflt, args_named<Value>(args, "default"));
  ZARVO_TRY_VOID(args_finish(args));
  // The field wins over the default, and the default over the error: a missing field with default
  // 1 gives 1, and without a default it is an error at the call's span.
  if (auto v = content_field_by_name(self, field.view())) return std::move(*v);
  if (dflt) return std::move(*dflt);
  return error_at(args.span, "content does not contain field " + str_repr(field.view()).str() +
                                 " and no default value was specified");
}

SourceResult<Value> call_fields(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect<Content>(args, "self"));
  ZARVO_TRY_VOID(args_finish(args));
  // The label is among the entries when it is set, but the location is not added here.
  return Value::dict(content_fields(self));
}

SourceResult<Value> call_location(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect<Content>(args, "self"));
  ZARVO_TRY_VOID(args_finish(args));
  if (const auto& l = self.record()->location) return location_value(*l);
  return Value::none();
}

const FuncDescriptor kContentFunc{
    .call = &call_func, .name = "func", .qualified_name = "content.func", .title = "Func",
    .docs = "The content's element function. This function can be used to create the element\ncontained in this "
            "content. It can be used in set and show rules for the\nelement. Can be compared with global functions "
            "to check whether you have\na specific\nkind of element.",
    .scope = Lazy(&scope_new), .params = Lazy(&params_self_only), .returns = Lazy(&returns_function)};
const FuncDescriptor kContentHas{
    .call = &call_has, .name = "has", .qualified_name = "content.has", .title = "Has",
    .docs = "Whether the content has the specified field.", .scope = Lazy(&scope_new),
    .params = Lazy(&params_has), .returns = Lazy(&returns_bool)};
const FuncDescriptor kContentAt{
    .call = &call_at, .name = "at", .qualified_name = "content.at", .title = "At",
    .docs = "Access the specified field on the content. Returns the default value if\nthe field does not exist or "
            "fails with an error if no default value was\nspecified.",
    .scope = Lazy(&scope_new), .params = Lazy(&params_at), .returns = Lazy(&returns_any)};
const FuncDescriptor kContentFields{
    .call = &call_fields, .name = "fields", .qualified_name = "content.fields", .title = "Fields",
    .docs = "Returns the fields of this content.\n\n```example\n#rect(\n  width: 10cm,\n  height: 10cm,\n).fields()\n```",
    .scope = Lazy(&scope_new), .params = Lazy(&params_self_only), .returns = Lazy(&returns_dict)};
const FuncDescriptor kContentLocation{
    .call = &call_location, .name = "location", .qualified_name = "content.location", .title = "Location",
    .docs = "The location of the content. This is only available on content returned\nby [query] or provided by a "
            "[show rule]($reference/styling/#show-rules),\nfor other content it will be `{none}`. The resulting "
            "location can be\nused with [counters]($counter), [state] and [queries]($query).",
    .scope = Lazy(&scope_new), .params = Lazy(&params_self_only), .returns = Lazy(&returns_location)};

}  // namespace

// Builds the scope that holds the content type's methods. A new method needs its descriptor added
// to this list as well, or this scope won't contain it.
Scope content_scope_init() {
  Scope s = Scope::marked_new();
  for (const FuncDescriptor* f : {&kContentFunc, &kContentHas, &kContentAt, &kContentFields, &kContentLocation}) {
    s.define_func(*f);
  }
  return s;
}

}  // namespace zarvo
