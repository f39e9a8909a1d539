// The image store's two HTML rewrites on arbitrary chapter HTML. Saving moves each data URL
// picture out under its content name; loading puts them back; saving that again must keep
// the same pictures and load to the same HTML, or a save/load cycle would change the book.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "commands/image_store.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace folivra;
  const std::string_view html(reinterpret_cast<const char*>(data), size);

  const ExtractedHtml saved = extract_project_images(html);
  ImageMap images;
  for (const ExtractedImage& image : saved.images) {
    const auto extension = extension_for_mime(image.mime);
    FUZZ_CHECK(extension.has_value());
    FUZZ_CHECK(image.path == "images/" + image_file_name(image.bytes, *extension));
    FUZZ_CHECK(saved.html.find(image.path) != std::string::npos);
    images.emplace(image.path, image.bytes);
  }
  if (saved.images.empty()) FUZZ_CHECK(saved.html == html);

  const std::string loaded = inline_project_images(saved.html, images);
  // Every stored picture came back: nothing is left that a load would take.
  FUZZ_CHECK(inline_project_images(loaded, images) == loaded);
  // Saving that again stores the same pictures and loads to the same HTML. (Not the same saved
  // HTML to the letter: a reference to a stored picture that the chapter held in single quotes
  // comes back from the load as a data URL, which the save then writes in double quotes.)
  const ExtractedHtml resaved = extract_project_images(loaded);
  std::map<std::string, std::string> saved_pictures, resaved_pictures;
  for (const ExtractedImage& image : saved.images) saved_pictures.emplace(image.path, image.bytes);
  for (const ExtractedImage& image : resaved.images) resaved_pictures.emplace(image.path, image.bytes);
  FUZZ_CHECK(resaved_pictures == saved_pictures);
  FUZZ_CHECK(inline_project_images(resaved.html, images) == loaded);

  // The scanners on their own, from every offset the input's first byte can name.
  const std::size_t from = size == 0 ? 0 : data[0] % (size + 1);
  if (const auto tag = find_img_tag(html, from)) FUZZ_CHECK(*tag >= from && *tag + 4 <= size);
  for (const std::string_view prefix : {"data:", "images/", ""}) {
    if (const auto value = find_src_value(html, prefix)) {
      FUZZ_CHECK(value->first <= value->second && value->second < size);
      FUZZ_CHECK(html.substr(value->first, value->second - value->first).starts_with(prefix));
    }
  }
  return 0;
}
