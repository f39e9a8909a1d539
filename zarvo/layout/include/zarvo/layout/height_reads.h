#pragma once

// Whether a layout depended on the height of its regions. A cell measured to find its row's
// height is laid out again at that height; when nothing in the measured layout looked at the
// height (it fitted at once, broke nowhere, stretched nothing and took no locations), the
// measured frame is what the second layout would give, and is kept instead. Layouts that cannot
// tell what they read mark the height as read: a mark too many only costs the second layout.
// Locating an element marks it too, as the second layout may hand out other locations.

namespace zarvo {

// Watches the layouts run on this thread while it lives; a watch inside another passes its
// marks on to the outer one when it ends.
class HeightReadWatch {
 public:
  HeightReadWatch() noexcept;
  ~HeightReadWatch();
  HeightReadWatch(const HeightReadWatch&) = delete;
  HeightReadWatch& operator=(const HeightReadWatch&) = delete;
  bool read() const noexcept { return read_; }

 private:
  friend void mark_height_read() noexcept;
  HeightReadWatch* outer_;
  bool read_ = false;
};

// Tells the innermost watch of this thread, if any, that the layout running read the height.
void mark_height_read() noexcept;

}  // namespace zarvo
