#pragma once

// Whether a layout depended on the height of its regions. A cell measured to find its row's
// height is laid out again at that height; when nothing in the measured layout looked at the
// height (it fitted at once, broke nowhere, stretched nothing and took no locations), the
// measured frame is what the second layout would give, and is kept instead. Layouts that cannot
// tell what they read mark the height as read: a mark too many only costs the second layout.
// Locating an element marks it too, as the second layout may hand out other locations.
//
// A layout that only moved on to a next region where its content did not fit says so apart
// (`mark_region_break`): given the same regions up to the last one it used, and that one at
// least as tall as what it placed there, it decides alike, so a row broken over regions can
// keep its measured pieces too.

namespace zarvo {

// Watches the layouts run on this thread while it lives; a watch inside another passes its
// marks on to the outer one when it ends, unless it is sealed: a layout whose result depends on
// no height of the regions around it (a measure in regions of its own) tells them nothing.
class HeightReadWatch {
 public:
  enum class Marks : bool { PassedOn, Sealed };
  explicit HeightReadWatch(Marks marks = Marks::PassedOn) noexcept;
  ~HeightReadWatch();
  HeightReadWatch(const HeightReadWatch&) = delete;
  HeightReadWatch& operator=(const HeightReadWatch&) = delete;
  // Anything read of the height, breaks included.
  bool read() const noexcept { return read_ || broke_; }
  // Read beyond moving on to next regions.
  bool read_beyond_breaks() const noexcept { return read_; }

 private:
  friend void mark_height_read() noexcept;
  friend void mark_region_break() noexcept;
  HeightReadWatch* outer_;
  bool sealed_;
  bool read_ = false;
  bool broke_ = false;
};

// Tells the innermost watch of this thread, if any, that the layout running read the height.
void mark_height_read() noexcept;
// Tells it that the layout running moved on to a next region because its content did not fit.
void mark_region_break() noexcept;

}  // namespace zarvo
