// The whole compile: a document (COMPILE_MODE 0), a picture shown by the image element
// (COMPILE_MODE 1: the first byte picks how, the rest is the file), a font file that sets
// text and ligatures (COMPILE_MODE 2: the font comes first, the test fonts after it), or a
// formula set inline, as a numbered block and in a narrow column (COMPILE_MODE 3, with the
// engine's math font),
// evaluated, laid out with the test fonts under a deadline (every other input under small
// memory budgets first) and written as a PDF (which embeds a subset of every font used). The
// compile either fails with diagnostics or gives pages, and every PDF written reads back
// cleanly with qpdf.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "pdf_check.h"
#include "zarvo/driver/compile.h"
#include "zarvo/driver/diagnostics.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/pdf/pdf.h"
#include "zarvo/text/font_set.h"

namespace {

[[maybe_unused]] std::shared_ptr<const zarvo::FontSet> test_fonts() {
  static const std::shared_ptr<const zarvo::FontSet> fonts = [] {
    auto set = std::make_shared<zarvo::FontSet>();
    (void)set->add_dir("/usr/share/fonts/opentype/linux-libertine");
    (void)set->add_dir("/usr/share/fonts/truetype/dejavu");
#if COMPILE_MODE == 3
    (void)set->add_file(ZARVO_ENGINE_FONT_DIR "/NewCMMath-Regular.otf");
    (void)set->add_file(ZARVO_ENGINE_FONT_DIR "/NewCMMath-Book.otf");
#endif
    return std::shared_ptr<const zarvo::FontSet>(std::move(set));
  }();
  return fonts;
}

#if COMPILE_MODE == 1
// How the picture is placed: the format left to the file or named, sizes, fits.
constexpr std::string_view kImageCalls[] = {
    "#image(\"/pic\")",
    "#image(\"/pic\", width: 3cm)",
    "#image(\"/pic\", height: 2cm, fit: \"stretch\")",
    "#box(width: 4cm, height: 1cm, image(\"/pic\", fit: \"contain\"))",
    "#image(\"/pic\", format: \"svg\")",
    "#image(\"/pic\", format: \"png\")",
    "#image(\"/pic\", format: \"jpg\")",
    "#image(\"/pic\", format: \"gif\")",
    "#image(\"/pic\", format: \"webp\")",
    "#image(read(\"/pic\", encoding: none), width: 50%)",
    "#figure(image(\"/pic\", width: 2cm), caption: [A])",
    "#place(center, image(\"/pic\", height: 100%))",
};
#endif

#if COMPILE_MODE == 2
// Text for a fuzzed font, asked for by its family (found once it is read): Latin with
// ligatures and kerning pairs, combining marks, styles and right-to-left scripts. (Math
// joins once equations are laid out in paragraphs.)
constexpr std::string_view kFontDocument =
    "#set page(width: 8cm, height: auto)\n"
    "Office affluent fjord WAVE Tj ĀāǅǗ ﬁ 1/2 — “quoted” \\u{301}e\\u{308}\n\n"
    "#text(weight: \"bold\", style: \"italic\")[Bold italic] #smallcaps[Small caps] #sub[2] #super[3]\n\n"
    "#text(lang: \"ar\")[مرحبا بالعالم] #text(lang: \"he\")[שלום] 漢字かな\n";
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarvo;
  zarvo::MemoryWorld world;
#if COMPILE_MODE == 1
  if (size == 0) return 0;
  const std::string_view call = kImageCalls[data[0] % std::size(kImageCalls)];
  std::string markup = "#set page(width: 10cm, height: 8cm)\n";
  markup += call;
  world.add_file("/main.zvo", Bytes::copy_of(markup));
  world.add_file("/pic", Bytes::copy_of(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1)));
#elif COMPILE_MODE == 2
  if (size > (std::size_t{4} << 20)) return 0;  // the math fonts are about 2 MB
  auto fonts = std::make_shared<zarvo::FontSet>();
  (void)fonts->add_data(Bytes::copy_of(std::string_view(reinterpret_cast<const char*>(data), size)), "fuzz.ttf");
  const bool loaded = fonts->book().size() > 0;
  if (!loaded) return 0;
  std::string family;  // as a string literal's text
  for (char c : fonts->book().info(0)->family) {
    if (c == '"' || c == '\\') family += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) family += c;
  }
  (void)fonts->add_dir("/usr/share/fonts/truetype/dejavu");
  std::string markup = "#set text(font: (\"" + family + "\", \"DejaVu Sans\"))\n";
  markup += kFontDocument;
  world.add_file("/main.zvo", Bytes::copy_of(markup));
#elif COMPILE_MODE == 3
  if (size > 4096) return 0;
  const std::string_view formula(reinterpret_cast<const char*>(data), size);
  std::string markup = "#set page(width: 6cm, height: auto)\n#set math.equation(numbering: \"(1)\")\nA $";
  markup += formula;
  markup += "$ b.\n\n$ ";
  markup += formula;
  markup += " $ <eq>\n\n#box(width: 1.5cm)[x $";
  markup += formula;
  markup += "$ y] @eq\n";
  world.add_file("/main.zvo", Bytes::copy_of(markup));
#else
  if (size > 8192) return 0;  // short documents: the time goes to many of them
  world.add_file("/main.zvo", Bytes::copy_of(std::string_view(reinterpret_cast<const char*>(data), size)));
#endif
#if COMPILE_MODE == 2
  world.set_fonts(fonts);
#else
  world.set_fonts(test_fonts());
#endif

  Tracer tracer;
  CompileOptions options;
  options.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  // Every other input is compiled under small memory budgets first, so that refusals are met
  // as often as successes; what they refused must not be served to the compile after it
  // (no input this short reaches the default bound of images or regions).
  if (size % 2 == 1) {
    CompileOptions small = options;
    small.max_image_bytes = 1 << 16;
    small.max_text_bytes = 1 << 12;
    small.max_regions = 8;
    Tracer small_tracer;
    (void)compile(world, small_tracer, small);
  }
  auto document = compile(world, tracer, options);
  if (!document) {
    for (const Diagnostic& d : document.error()) {
      FUZZ_CHECK(!d.message.view().starts_with("the images of this document need more than"));
      FUZZ_CHECK(!d.message.view().starts_with("the layout of this document needs more than"));
    }
  }
  if (!document) {
    // FUZZ_SHOW=1 prints why an input (a seed, a reproducer) did not compile.
    if (std::getenv("FUZZ_SHOW")) std::fprintf(stderr, "%s\n", diagnostics_text(document.error()).c_str());
    FUZZ_CHECK(!document.error().empty());
    for (const Diagnostic& d : document.error()) FUZZ_CHECK(!d.message.view().empty());
    return 0;
  }
  FUZZ_CHECK(!document->paged.pages.empty());
  auto pdf = pdf_export(document->paged, *document->introspector);
  if (!pdf) {
    FUZZ_CHECK(!pdf.error().empty());
    return 0;
  }
  folivra::fuzz::check_pdf(pdf->bytes, document->paged.pages.size());
  return 0;
}
