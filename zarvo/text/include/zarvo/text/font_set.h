#pragma once

// The fonts a compilation may use, gathered from font files: every face is described in a
// font book at once, from its tables alone (files are mapped, not read), and its `Font` is
// built the first time it is asked for by book index.
// Adding files is set-up work of one thread; once set up, the set may be read from any
// number of threads at the same time (`font` builds each font once, under a lock).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo/text/font.h"
#include "zarvo/text/font_book.h"

namespace zarvo {

class FontSet {
 public:
  FontSet();
  FontSet(FontSet&&) noexcept;
  FontSet& operator=(FontSet&&) noexcept;
  ~FontSet();

  // Every font file (.ttf, .otf, .ttc, .otc, any letter case) under the directory, in path
  // order, subdirectories included. Returns one warning per file or face that could not be
  // used; a missing directory adds nothing and gives a warning.
  std::vector<std::string> add_dir(const std::filesystem::path& dir);
  // One file, all of its faces.
  std::vector<std::string> add_file(const std::filesystem::path& file);
  // The faces of font data held in memory; `origin` names it in warnings.
  std::vector<std::string> add_data(Bytes data, std::string_view origin);
  // Faces of font data held in memory whose descriptions are known already: each `info` is
  // what font_info_of gives for that face of the data, and `data_digest`, when given, is
  // data.digest() (worked out when the program was built, say). Nothing of the data is read
  // until a face is first used, and then only what the face's use reads.
  struct DescribedFace {
    Bytes data;
    std::uint32_t index = 0;
    FontInfo info;
    std::optional<Hash128> data_digest;
  };
  void add_described(std::vector<DescribedFace> faces);

  const FontBook& book() const noexcept;
  std::size_t size() const noexcept;
  // The font of a book index; none for an index out of range or a face that fails to load.
  std::optional<Font> font(std::size_t index) const;
  // Why the face of a book index failed to load (naming its file), once it was asked for and
  // failed; none otherwise.
  std::optional<std::string> load_problem(std::size_t index) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The faces the book files under a second name: the Debian Linux Libertine files name their
// family "Linux Libertine O", documents and the engine's defaults say "linux libertine".
inline constexpr std::pair<std::string_view, std::string_view> kFontFamilyAliases[] = {
    {"linux libertine", "linux libertine o"},
};

}  // namespace zarvo
