#pragma once

// The engine's libyaml parser. libyaml takes its memory from malloc and has no hook for another
// allocator, so its growth is bounded from outside: the text is fed to it in steps, and a step is
// given only while what libyaml may hold for the text it has not yet turned into events (a long
// scalar grows by doubling) fits the room left on the thread's account (see work_account.h).

#include <yaml.h>

#include <cstddef>
#include <string_view>

namespace zarvo {

class YamlParser {
 public:
  // `text` must outlive the parser.
  explicit YamlParser(std::string_view text) noexcept;
  ~YamlParser();
  YamlParser(const YamlParser&) = delete;
  YamlParser& operator=(const YamlParser&) = delete;

  // The next event (to be released with yaml_event_delete), or false with the parser's problem
  // set. Throws WorkAccountSpent when the text could not be fed for want of room on the account.
  bool parse(yaml_event_t& event);

  // For the problem, its context and their marks.
  const yaml_parser_t& state() const noexcept { return parser_; }

 private:
  static int read(void* self, unsigned char* buffer, std::size_t size, std::size_t* length) noexcept;
  // Moves the count of text turned into events up to the character index `index`.
  void consumed_up_to(std::size_t index) noexcept;

  yaml_parser_t parser_{};
  std::string_view text_;
  std::size_t fed_ = 0;             // bytes handed to libyaml
  std::size_t consumed_bytes_ = 0;  // bytes behind the last event
  std::size_t consumed_chars_ = 0;  // the same, in characters, as libyaml's marks count
  bool refused_ = false;
  bool initialized_ = false;
};

}  // namespace zarvo
