// The loading functions' records and bodies, and their installation in the library in the
// place of the placeholders. Each body reads its arguments in order (the required positional
// one, then the named options, then the check for leftovers) before it touches any file.

#include "zarvo/loading/loading.h"

#include <mutex>

#include "data_rules.h"
#include "frame.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/cast_named.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/scope.h"

namespace zarvo {

namespace {

using namespace loading;

// The defaults are functions because the parameter records take their address. The bodies apply
// their own fallbacks instead, such as `value_or(true)` or the initial values of CsvOptions, so a
// default has to be changed in both places to keep the record and the behaviour alike.
Value default_true() { return Value::boolean(true); }
Value default_utf8() { return Value::str(Str("utf8")); }
Value default_comma() { return Value::str(Str(",")); }
Value default_array_type() { return Value::type(kArrayType); }

InputSpec readable_spec() { return InputSpec::of(kStrType) | InputSpec::of(kBytesType); }
// Serves both the `encoding` parameter and the mismatch error of encoding_from_value, so the
// documentation and the error list the same choices.
InputSpec encoding_spec() {
  return InputSpec::value(Value::str(Str("utf8")), "The Unicode UTF-8 encoding.") | InputSpec::of(kNoneType);
}
// The return specs are functions without parameters because LOADING_FUNC wraps their address in
// Lazy.
InputSpec returns_any_value() { return InputSpec::any(); }
InputSpec returns_str() { return InputSpec::of(kStrType); }
InputSpec returns_bytes() { return InputSpec::of(kBytesType); }
InputSpec returns_array() { return InputSpec::of(kArrayType); }
InputSpec returns_str_or_bytes() { return InputSpec::of(kStrType) | InputSpec::of(kBytesType); }

// ---- argument casts --------------------------------------------------------------------------

enum class Encoding : std::uint8_t { Utf8, Raw };
// None is a choice of its own, not the same as leaving the argument out: read_call sees an
// omission as an empty optional and falls back to Utf8. The string has to match exactly, so
// "UTF-8" ends in the mismatch.
StrResult<Encoding> encoding_from_value(Value v) {
  if (v.is_none()) return Encoding::Raw;
  if (v.is(Tag::Str) && v.as_str().view() == "utf8") return Encoding::Utf8;
  return mismatch(encoding_spec(), v);
}

// The result is one `char`, so the character has to fit in one byte. The checks run from general
// to specific: "" is empty, ";;" has two characters, "é" is one character in two bytes and so
// passes the count but fails as non-ASCII, and ";" is returned.
StrResult<char> csv_delimiter_from_value(Value v) {
  auto s = str_or_symbol_from_value(std::move(v));
  if (!s) return std::unexpected(std::move(s.error()));
  const std::string_view text = s->view();
  if (text.empty()) return fail("delimiter must not be empty");
  std::size_t chars = 0;
  // Counts code points by skipping UTF-8 continuation bytes, which have the form 10xxxxxx. For
  // "é", bytes C3 A9, only C3 counts and `chars` is 1.
  for (char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (chars > 1) return fail("delimiter must be a single character");
  // The cast matters: where `char` is signed, such bytes are negative and the comparison would not
  // hold for them.
  if (static_cast<unsigned char>(text[0]) >= 0x80) return fail("delimiter must be an ASCII character");
  return text[0];
}

StrResult<CsvRowType> row_type_from_value(Value v) {
  if (!v.is(Tag::Type)) return mismatch_type(kTypeType, v);
  // Types are recognized by the address of their descriptor, so a copy of kArrayType would not
  // match. Another type gets the message below, while a value that is no type has already failed
  // with the mismatch above.
  if (&v.as_type() == &kArrayType) return CsvRowType::Array;
  if (&v.as_type() == &kDictType) return CsvRowType::Dictionary;
  return fail("expected `array` or `dictionary`");
}

StrResult<bool> bool_cast(Value v) { return bool_from_value(std::move(v)); }

// ---- bodies ------------------------------------------------------------------------------------

SourceResult<Value> read_call(Engine* engine, Context*, Arguments& args) {
  // `path` carries its span along with the text. The span is used to resolve the path in load_file
  // and to place the failures of loading and decoding.
  ZARVO_TRY(path, args_expect_spanned(args, "path", &str_or_symbol_from_value));
  ZARVO_TRY(encoding, args_named(args, "encoding", &encoding_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // The captures by reference hold because decode_file_data calls the lambda before it returns.
  // The return type is spelled out because the body returns both errors and plain values, which
  // have to convert to one type.
  return decode_file_data([&]() -> SourceResult<Value> {
    ZARVO_TRY(bytes, load_file(engine, path));
    // Raw leaves before the UTF-8 check, so files with arbitrary bytes can be read with `encoding:
    // none`. The check in turn comes before the Str is built, so invalid text ends as an error at
    // the path.
    if (encoding.value_or(Encoding::Utf8) == Encoding::Raw) return Value::bytes(std::move(bytes));
    if (!valid_utf8(bytes.view())) return error_at(path.span, "file is not valid utf-8");
    return Value::str(Str(bytes.view()));
  }, path.span, path.v.view());
}

using TextDecoder = StrResult<Value> (*)(std::string_view);

// The decoder is a template argument so that each instantiation is a function with the plain
// signature a record's `call` takes. The decoder itself knows no spans; at_span places its error
// at the path. cbor_decode fits as well, since it receives the file's bytes as a string_view.
template <TextDecoder decode>
SourceResult<Value> file_call(Engine* engine, Context*, Arguments& args) {
  ZARVO_TRY(path, args_expect_spanned(args, "path", &str_or_symbol_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return decode_file_data([&]() -> SourceResult<Value> {
    ZARVO_TRY(bytes, load_file(engine, path));
    return at_span(decode(bytes.view()), path.span);
  }, path.span, path.v.view());
}

// The counterpart of file_call for data given in the document. `data` holds the Readable that owns
// the text or buffer, so it has to stay alive while the decoder works on the view.
template <TextDecoder decode>
SourceResult<Value> decode_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(data, args_expect_spanned(args, "data", &readable_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return decode_file_data([&] { return at_span(decode(data.v.view()), data.span); }, data.span, {});
}

// Separate from decode_call because the cast differs: bytes_from_value in place of
// readable_from_value, in line with cbor_decode_params, which declares bytes alone.
SourceResult<Value> cbor_decode_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(data, args_expect_spanned(args, "data", &bytes_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return decode_file_data([&] { return at_span(cbor_decode(data.v.view()), data.span); }, data.span, {});
}

// The encoders work on a value already in memory, so they load nothing and do not go through
// decode_file_data. A failure to encode is placed at the `value` argument.
SourceResult<Value> json_encode_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect_spanned(args, "value", &any_value));
  ZARVO_TRY(pretty, args_named(args, "pretty", &bool_cast));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return at_span(json_encode(value.v, pretty.value_or(true)), value.span);
}

SourceResult<Value> toml_encode_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect_spanned(args, "value", &any_value));
  ZARVO_TRY(pretty, args_named(args, "pretty", &bool_cast));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return at_span(toml_encode(value.v, pretty.value_or(true)), value.span);
}

// `pretty` is not read here, so passing it leaves it in `args` for the leftover check to find. The
// same holds for CBOR.
SourceResult<Value> yaml_encode_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect_spanned(args, "value", &any_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return at_span(yaml_encode(value.v), value.span);
}

SourceResult<Value> cbor_encode_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect_spanned(args, "value", &any_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return at_span(cbor_encode(value.v), value.span);
}

// These initial values are the defaults in effect for both CSV functions and have to agree with
// default_comma and default_array_type.
struct CsvOptions {
  char delimiter = ',';
  CsvRowType row_type = CsvRowType::Array;
};
// Has to run before args_finish_moved, which would otherwise find the two options as leftovers. An
// omitted option keeps its initial value; an invalid one fails the call rather than falling back.
SourceResult<CsvOptions> csv_options(Arguments& args) {
  CsvOptions o;
  ZARVO_TRY(delimiter, args_named(args, "delimiter", &csv_delimiter_from_value));
  ZARVO_TRY(row_type, args_named(args, "row-type", &row_type_from_value));
  if (delimiter) o.delimiter = *delimiter;
  if (row_type) o.row_type = *row_type;
  return o;
}

// Not an instantiation of file_call, because csv_decode also takes the delimiter and the row type
// and so does not match TextDecoder.
SourceResult<Value> csv_call(Engine* engine, Context*, Arguments& args) {
  ZARVO_TRY(path, args_expect_spanned(args, "path", &str_or_symbol_from_value));
  ZARVO_TRY(options, csv_options(args));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return decode_file_data([&]() -> SourceResult<Value> {
    ZARVO_TRY(bytes, load_file(engine, path));
    return at_span(csv_decode(bytes.view(), options.delimiter, options.row_type), path.span);
  }, path.span, path.v.view());
}

SourceResult<Value> csv_decode_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(data, args_expect_spanned(args, "data", &readable_from_value));
  ZARVO_TRY(options, csv_options(args));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return decode_file_data(
      [&] { return at_span(csv_decode(data.v.view(), options.delimiter, options.row_type), data.span); }, data.span,
      {});
}

// ---- parameter lists -----------------------------------------------------------------------

ParamList read_params() {
  // The parameter names have to match the strings the bodies ask for, here "path" and "encoding"
  // in read_call. The compiler does not check that they agree.
  return param_list({param_positional("path", "Path to a file.", InputSpec::of(kStrType)),
                     param_named("encoding",
                                 "The encoding to read the file with.\n\n"
                                 "If set to `{none}`, this function returns raw bytes.",
                                 encoding_spec(), &default_utf8)});
}

// Taking the text as a template argument leaves a function without parameters, whose address the
// record can hold.
template <const char* kDocs>
ParamList path_params() {
  return param_list({param_positional("path", kDocs, InputSpec::of(kStrType))});
}
template <const char* kDocs>
ParamList data_params() {
  return param_list({param_positional("data", kDocs, readable_spec())});
}
ParamList value_params() { return param_list({param_positional("value", "Value to be encoded.", InputSpec::any())}); }
ParamList json_encode_params() {
  return param_list({param_positional("value", "Value to be encoded.", InputSpec::any()),
                     param_named("pretty", "Whether to pretty print the JSON with newlines and indentation.",
                                 InputSpec::of(kBoolType), &default_true)});
}
ParamList toml_encode_params() {
  return param_list({param_positional("value", "Value to be encoded.", InputSpec::any()),
                     param_named("pretty", "Whether to pretty-print the resulting TOML.", InputSpec::of(kBoolType),
                                 &default_true)});
}
ParamList cbor_decode_params() {
  return param_list({param_positional("data", "cbor data.", InputSpec::of(kBytesType))});
}
// Shared by `csv` and `csv.decode`, just as both bodies read the option through csv_options. The
// wording has to follow the checks in csv_delimiter_from_value.
ParamSpec csv_delimiter_param() {
  return param_named("delimiter",
                     "The delimiter that separates columns in the CSV file.\nMust be a single ASCII character.",
                     InputSpec::of(kStrType), &default_comma);
}
ParamSpec csv_row_type_param() {
  return param_named("row-type",
                     "How to represent the file's rows.\n\n"
                     "- If set to `array`, each row is represented as a plain array of strings.\n"
                     "- If set to `dictionary`, each row is represented as a dictionary mapping from header keys "
                     "to strings. This option only makes sense when a header row is present in the CSV file.",
                     InputSpec::of(kTypeType), &default_array_type);
}
ParamList csv_params() {
  return param_list({param_positional("path", "Path to a CSV file.", InputSpec::of(kStrType)), csv_delimiter_param(),
                     csv_row_type_param()});
}
ParamList csv_decode_params() {
  return param_list({param_positional("data", "CSV data.", readable_spec()), csv_delimiter_param(),
                     csv_row_type_param()});
}

// Named arrays are needed because a string literal cannot be a template argument for a `const
// char*` parameter. They also need static storage, which namespace scope gives them.
constexpr char kJsonPath[] = "Path to a JSON file.";
constexpr char kYamlPath[] = "Path to a YAML file.";
constexpr char kCborPath[] = "Path to a CBOR file.";
constexpr char kTomlPath[] = "Path to a TOML file.";
constexpr char kXmlPath[] = "Path to an XML file.";
constexpr char kJsonData[] = "JSON data.";
constexpr char kYamlData[] = "YAML data.";
constexpr char kTomlData[] = "TOML data.";
constexpr char kXmlData[] = "XML data.";

// ---- records -------------------------------------------------------------------------------

#define LOADING_FUNC(ident, fcall, fname, qname, ftitle, fdocs, fscope, fparams, freturns)                     \
  const FuncDescriptor ident{.call = fcall,                                                             \
                             .name = fname,                                                             \
                             .qualified_name = qname,                                                   \
                             .title = ftitle,                                                           \
                             .docs = fdocs,                                                             \
                             .scope = Lazy(&fscope),                                                    \
                             .params = Lazy(&fparams),                                                  \
                             .returns = Lazy(&freturns)};

// The arguments are the call, name, qualified name, title, docs, scope, params and returns; the
// macro itself adds the `&` to the last three. The preprocessor splits at commas outside
// parentheses, so a template with two arguments could not be written here directly. These records
// come before the member scopes, which take their addresses.
LOADING_FUNC(kJsonDecodeFunc, &decode_call<json_decode>, "decode", "json.decode", "Decode JSON",
             "Reads structured data from a JSON string/bytes.", scope_new, data_params<kJsonData>, returns_any_value)
LOADING_FUNC(kJsonEncodeFunc, &json_encode_call, "encode", "json.encode", "Encode JSON",
             "Encodes structured data into a JSON string.", scope_new, json_encode_params, returns_str)
LOADING_FUNC(kYamlDecodeFunc, &decode_call<yaml_decode>, "decode", "yaml.decode", "Decode YAML",
             "Reads structured data from a YAML string/bytes.", scope_new, data_params<kYamlData>, returns_any_value)
LOADING_FUNC(kYamlEncodeFunc, &yaml_encode_call, "encode", "yaml.encode", "Encode YAML",
             "Encode structured data into a YAML string.", scope_new, value_params, returns_str)
LOADING_FUNC(kCborDecodeFunc, &cbor_decode_call, "decode", "cbor.decode", "Decode CBOR",
             "Reads structured data from CBOR bytes.", scope_new, cbor_decode_params, returns_any_value)
LOADING_FUNC(kCborEncodeFunc, &cbor_encode_call, "encode", "cbor.encode", "Encode CBOR",
             "Encode structured data into CBOR bytes.", scope_new, value_params, returns_bytes)
LOADING_FUNC(kTomlDecodeFunc, &decode_call<toml_decode>, "decode", "toml.decode", "Decode TOML",
             "Reads structured data from a TOML string/bytes.", scope_new, data_params<kTomlData>, returns_any_value)
LOADING_FUNC(kTomlEncodeFunc, &toml_encode_call, "encode", "toml.encode", "Encode TOML",
             "Encodes structured data into a TOML string.", scope_new, toml_encode_params, returns_str)
LOADING_FUNC(kCsvDecodeFunc, &csv_decode_call, "decode", "csv.decode", "Decode CSV",
             "Reads structured data from a CSV string/bytes.", scope_new, csv_decode_params, returns_array)
LOADING_FUNC(kXmlDecodeFunc, &decode_call<xml_decode>, "decode", "xml.decode", "Decode XML",
             "Reads structured data from an XML string/bytes.", scope_new, data_params<kXmlData>, returns_any_value)

Scope funcs_scope(std::initializer_list<const FuncDescriptor*> funcs) {
  Scope scope = scope_new_marked();
  // The descriptors are namespace-scope constants, so their addresses stay valid for as long as
  // the program runs.
  for (const FuncDescriptor* f : funcs) scope.define_func(*f);
  return scope;
}
// Each of these is named as the scope of a loader's record below: the `json` record holds
// json_members, with `decode` and `encode` in it. The prefix in a member's qualified name is
// written by hand and has to follow this grouping.
Scope json_members() { return funcs_scope({&kJsonDecodeFunc, &kJsonEncodeFunc}); }
Scope yaml_members() { return funcs_scope({&kYamlDecodeFunc, &kYamlEncodeFunc}); }
Scope cbor_members() { return funcs_scope({&kCborDecodeFunc, &kCborEncodeFunc}); }
Scope toml_members() { return funcs_scope({&kTomlDecodeFunc, &kTomlEncodeFunc}); }
// CSV and XML have no encoder, so their scopes hold `decode` alone.
Scope csv_members() { return funcs_scope({&kCsvDecodeFunc}); }
Scope xml_members() { return funcs_scope({&kXmlDecodeFunc}); }

// `read` has no member functions, so it uses scope_new_marked directly, the same scope that
// funcs_scope starts from for the other loaders.
LOADING_FUNC(kLoadReadFunc, &read_call, "read", "read", "Read",
             "Reads plain text or data from a file.\n\n"
             "By default, the file will be read as UTF-8 and returned as a string.\n\n"
             "If you specify `{encoding: none}`, this returns raw bytes instead.",
             scope_new_marked, read_params, returns_str_or_bytes)
LOADING_FUNC(kLoadJsonFunc, &file_call<json_decode>, "json", "json", "JSON", "Reads structured data from a JSON file.\n\n"
             "The file must contain a valid JSON value, such as object or array. JSON objects are converted into "
             "dictionaries and JSON arrays are converted into arrays. Strings and booleans are converted into their "
             "counterparts, `null` is converted into `{none}`, and numbers are converted to floats or integers "
             "depending on whether they are whole numbers. Integers larger than 2^63 - 1 are converted to floats and "
             "may lose precision.",
             json_members, path_params<kJsonPath>, returns_any_value)
LOADING_FUNC(kLoadYamlFunc, &file_call<yaml_decode>, "yaml", "yaml", "YAML", "Reads structured data from a YAML file.\n\n"
             "The file must contain a valid YAML object or array. YAML mappings are converted into dictionaries and "
             "YAML sequences into arrays. Strings and booleans are converted into their counterparts, the null forms "
             "(`null`, `~` or an empty value) into `{none}`, and numbers into integers or floats depending on whether "
             "they are whole numbers. Integers larger than 2^63 - 1 are converted to floats and may lose precision.",
             yaml_members, path_params<kYamlPath>, returns_any_value)
LOADING_FUNC(kLoadCborFunc, &file_call<cbor_decode>, "cbor", "cbor", "CBOR", "Reads structured data from a CBOR file.\n\n"
             "The file must contain a valid CBOR serialization. Mappings are converted into dictionaries and "
             "sequences into arrays. Strings and booleans are converted into their counterparts, null values into "
             "`{none}`, and numbers into integers or floats depending on whether they are whole numbers. Integers "
             "larger than 2^63 - 1 are converted to floats and may lose precision.",
             cbor_members, path_params<kCborPath>, returns_any_value)
LOADING_FUNC(kLoadTomlFunc, &file_call<toml_decode>, "toml", "toml", "TOML", "Reads structured data from a TOML file.\n\n"
             "The file must contain a valid TOML table. TOML tables are converted into dictionaries and TOML arrays "
             "into arrays. Strings, booleans and datetimes are converted into their counterparts, and numbers into "
             "floats or integers.\n\n"
             "```example\n#let details = toml(\"details.toml\")\n\nTitle: #details.title \\\n"
             "Version: #details.version \\\nAuthors: #(details.authors.join(\", \", last: \" and \"))\n```",
             toml_members, path_params<kTomlPath>, returns_any_value)
LOADING_FUNC(kLoadCsvFunc, &csv_call, "csv", "csv", "CSV", "Reads structured data from a CSV file.\n\n"
             "The CSV file will be read and parsed into a 2-dimensional array of strings: each row in the CSV file "
             "will be represented as an array of strings, and all rows will be collected into a single array. Header "
             "rows will not be stripped.",
             csv_members,
             csv_params, returns_array)
LOADING_FUNC(kLoadXmlFunc, &file_call<xml_decode>, "xml", "xml", "XML", "Reads structured data from an XML file.\n\n"
             "The XML file is parsed into an array of dictionaries and strings. XML nodes can be elements or strings. "
             "Elements are represented as dictionaries with the following keys: `tag` (the name of the element as "
             "a string), `attrs` (a dictionary of the element's attributes as strings) and `children` (an array of "
             "the element's child nodes).",
             xml_members, path_params<kXmlPath>, returns_any_value)

#undef LOADING_FUNC

}  // namespace

// Declared outside the anonymous namespace on purpose: inside it these would be different
// functions with internal linkage, and the calls below would not reach the real installers.
void install_bytes_type() noexcept;
void install_label_type() noexcept;
void install_plugin_type() noexcept;
void install_time_types() noexcept;

// May be called repeatedly and from several threads: one caller runs the lambda, and concurrent
// callers wait until it has finished. Because the function is noexcept, an exception from the
// installation ends the program and is not passed to the caller.
void install_loading() noexcept {
  static std::once_flag once;
  std::call_once(once, [] {
    // The placeholder comes first, the record that takes its place second. A new loading function
    // needs its own line here, or its placeholder stays.
    provide_func(kReadFunc, kLoadReadFunc);
    provide_func(kJsonFunc, kLoadJsonFunc);
    provide_func(kYamlFunc, kLoadYamlFunc);
    provide_func(kCborFunc, kLoadCborFunc);
    provide_func(kTomlFunc, kLoadTomlFunc);
    provide_func(kCsvFunc, kLoadCsvFunc);
    provide_func(kXmlFunc, kLoadXmlFunc);
    install_bytes_type();
    install_label_type();
    install_plugin_type();
    install_time_types();
  });
}

}  // namespace zarvo
