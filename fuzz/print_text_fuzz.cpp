// Author text on its way into the print document: chapter HTML converted to markup, and the
// escapers. Whatever the text holds, the markup that comes out parses without an error, and
// escaped text reads back as exactly itself, so no chapter, title or theme value can put
// markup or code into the document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "print/chapter_html.h"
#include "print/markup_text.h"
#include "commands/image_store.h"
#include "print_helpers.h"
#include "zarvo/syntax/ast.h"
#include "zarvo/syntax/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace folivra;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const ImageHelpers helpers = project_image_helpers();

  // Chapter HTML, with and without a pending drop cap.
  for (DropCap drop_cap : {DropCap::None, DropCap::Pending}) {
    ImageFileMap images;
    const std::string markup = chapter_html_to_markup(text, images, helpers, drop_cap);
    fuzz::check_document_parses(markup);
    for (const auto& [path, bytes] : images) FUZZ_CHECK(path.starts_with("/img/") && markup.find(path) != std::string::npos);
  }

  if (!fuzz::is_valid_utf8(text)) return 0;
  fuzz::check_plain_markup(escape_markup_content(text), text, fuzz::TypedShorthands::Kept);
  fuzz::check_plain_markup(escape_markup_brackets(text), text, fuzz::TypedShorthands::Escaped);

  // A string literal reads back as the text without its carriage returns.
  std::string expected;
  for (char c : text) if (c != '\r') expected += c;
  const std::string literal = "\"" + escape_string_literal(text) + "\"";
  const auto root = zarvo::syntax::parse_code(literal);
  FUZZ_CHECK(!root.erroneous());
  FUZZ_CHECK(root.children().size() == 1 && root.children()[0].kind() == zarvo::syntax::SyntaxKind::Str);
  FUZZ_CHECK(zarvo::syntax::str_literal_value(root.children()[0].text()) == expected);

  (void)strip_emoji(text);
  (void)primary_font_family(text);
  return 0;
}
