/*
 * Looks up a field on a value by name. value_field dispatches on the value's tag: kinds with their
 * own lookup are handled there or in function_field, and the rest go to field_fallback, which
 * knows lengths, relative lengths and dynamic records. Failures come back as message strings
 * without a source position. Two independent helpers derive the name under which a value can be
 * imported and build a value from a number and its unit.
 */
#include "zarvo/foundations/field.h"

#include <cmath>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/dictionary.h"
#include "zarvo/foundations/errors.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/version_component.h"

namespace zarvo {

// For types that do have fields, but not this one. fields_not_supported_error covers types that
// have none at all.
Str field_not_found_error(const TypeDescriptor& type, std::string_view field) {
  return Str(std::string(type.long_name) + " does not contain field \"" + std::string(field) + "\"");
}

Str fields_not_supported_error(const TypeDescriptor& type) {
  return Str("cannot access fields on type " + std::string(type.long_name));
}

namespace {

// Fields belong to the innermost function, so the lookup uses its scope and name and not those of
// the outer one.
StrResult<Value> function_field(const Function& func, std::string_view field) {
  const Function& f = func.innermost();
  const Scope* scope = nullptr;
  std::string_view name;
  switch (f.form()) {
    case Function::Form::Closure: return fail("cannot access fields on user-defined functions");
    case Function::Form::Native:
      scope = &f.native_desc()->scope.get();
      name = f.native_desc()->name;
      break;
    case Function::Form::Element:
      scope = &f.element_desc()->scope.get();
      name = f.element_desc()->name;
      break;
    case Function::Form::Partial: break;
  }
  // scope is still null for the Partial form, which skips the lookup and ends in the error below.
  if (scope) {
    if (const Value* v = scope->get(field)) return *v;
  }
  return fail("function `" + std::string(name) + "` does not contain field `" + std::string(field) + "`");
}

// The general field access of the remaining kinds.
StrResult<Value> field_fallback(const Value& v, std::string_view field) {
  const TypeDescriptor& type = value_type(v);
  switch (v.tag()) {
    case Tag::Length:
      // For 2pt + 3em, "em" gives the plain float 3 and "abs" gives the length 2pt with its em
      // part set to zero.
      if (field == "em") return Value::float_(v.as_length().em.v.get());
      if (field == "abs") return Value::length(Length{v.as_length().abs, Em::zero()});
      return std::unexpected(field_not_found_error(type, field));
    case Tag::Relative:
      // For 50% + 1cm, "ratio" gives 50% and "length" gives 1cm. The second is a full length, so
      // it keeps an em part if there is one.
      if (field == "ratio") return Value::ratio(v.as_relative().rel);
      if (field == "length") return Value::length(v.as_relative().abs);
      return std::unexpected(field_not_found_error(type, field));
    case Tag::Dyn: {
      const Record* r = v.record();
      // The field operation of a record is optional. A null pointer means that this kind of record
      // has no fields.
      if (r->ops->field) return r->ops->field(*r, field);
      return std::unexpected(fields_not_supported_error(type));
    }
    default: return std::unexpected(fields_not_supported_error(type));
  }
}

}  // namespace

StrResult<Value> value_field(const Value& v, std::string_view field) {
  switch (v.tag()) {
    case Tag::Symbol: {
      // A field on a symbol is a modifier: the result is another symbol, and an unknown modifier
      // passes its own error on.
      auto s = v.as_symbol().modified(field);
      if (!s) return std::unexpected(s.error());
      return Value::symbol(std::move(*s));
    }
    case Tag::Version: {
      auto component = version_component(v.as_version(), field);
      if (!component) return std::unexpected(component.error());
      return Value::integer(*component);
    }
    case Tag::Content: {
      if (auto f = content_field_by_name(v.as_content(), field)) return std::move(*f);
      return std::unexpected(content_missing_field_error(field));
    }
    case Tag::Dict: {
      // get returns a null pointer for a missing key, so a key that is present with the value none
      // still counts as found.
      if (const Value* item = v.as_dict().get(field)) return *item;
      return std::unexpected(dictionary_missing_key_error(field));
    }
    case Tag::Func: return function_field(v.as_func(), field);
    case Tag::Type: return type_field(v.as_type(), field);
    case Tag::Module: return module_field(v.as_module(), field);
    default: return field_fallback(v, field);
  }
}

// Gives nullopt for values that carry no name, such as numbers or strings. A function is named
// after its innermost function.
std::optional<Str> importable_name(const Value& v) {
  switch (v.tag()) {
    case Tag::Module: return v.as_module().name();
    case Tag::Type: return Str(v.as_type().name);
    case Tag::Func: {
      const Function& f = v.as_func().innermost();
      switch (f.form()) {
        case Function::Form::Native: return Str(f.native_desc()->name);
        case Function::Form::Element: return Str(f.element_desc()->name);
        case Function::Form::Closure: {
          const Record* r = f.closure_record();
          // A closure's name operation may be null, and then the closure counts as unnamed.
          if (r->ops->name) return r->ops->name(*r);
          return std::nullopt;
        }
        case Function::Form::Partial: return std::nullopt;
      }
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

Value numeric_value(double number, NumericUnit unit) {
  // NaN becomes zero in whatever unit was asked for, so 0 is what gets scaled below. Infinities
  // pass through.
  if (std::isnan(number)) number = 0;
  switch (unit) {
    case NumericUnit::Pt: return Value::length(Length::points(number));
    // Absolute units are converted to points: 10 mm gives 28.3465 points, and 2 in gives 144.
    case NumericUnit::Mm: return Value::length(Length::points(number * 2.83465));
    case NumericUnit::Cm: return Value::length(Length::points(number * 28.3465));
    case NumericUnit::In: return Value::length(Length::points(number * 72.0));
    case NumericUnit::Rad: return Value::angle(Angle::radians(number));
    // The factor is pi / 180, so 180 degrees give about 3.14159 radians.
    case NumericUnit::Deg: return Value::angle(Angle::radians(number * 0.017453292519943295));
    case NumericUnit::Em: return Value::length(Length::ems(number));
    case NumericUnit::Fr: return Value::fraction(Fr::of(number));
    // Ratios are stored as fractions of one, so 40 percent becomes 0.4.
    case NumericUnit::Percent: return Value::ratio(Ratio::of(number / 100.0));
  }
  // Reached only if unit holds none of the enumerators above.
  return Value::none();
}

}  // namespace zarvo
