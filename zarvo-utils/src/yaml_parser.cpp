#include "zarvo/utils/yaml_parser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "zarvo/utils/work_account.h"

namespace zarvo {

namespace {

// What libyaml may hold for each byte it has not yet turned into events: a scalar's buffer has
// up to twice its length, and the old buffer stays while it is copied into one twice as large.
constexpr std::size_t kHeldPerPendingByte = 3;
// The most fed at a time; libyaml asks for less (its raw buffer's free room).
constexpr std::size_t kFeedStep = 64 << 10;

std::size_t utf8_length(unsigned char lead) noexcept {
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

YamlParser::YamlParser(std::string_view text) noexcept : text_(text) {
  initialized_ = yaml_parser_initialize(&parser_) != 0;
  if (initialized_) yaml_parser_set_input(&parser_, &YamlParser::read, this);
}

YamlParser::~YamlParser() {
  if (initialized_) yaml_parser_delete(&parser_);
}

int YamlParser::read(void* self, unsigned char* buffer, std::size_t size, std::size_t* length) noexcept {
  auto* p = static_cast<YamlParser*>(self);
  const std::size_t step = std::min({size, kFeedStep, p->text_.size() - p->fed_});
  if (WorkAccount* account = current_work_account(); account && step > 0) {
    const std::size_t pending = p->fed_ - p->consumed_bytes_ + step;
    if (!account->has_room_or_spend(pending * kHeldPerPendingByte)) {
      p->refused_ = true;
      return 0;
    }
  }
  std::memcpy(buffer, p->text_.data() + p->fed_, step);
  p->fed_ += step;
  *length = step;
  return 1;
}

void YamlParser::consumed_up_to(std::size_t index) noexcept {
  // libyaml's marks count characters; a byte order mark, which it does not count, leaves the
  // count a few bytes short, on the safe side.
  while (consumed_chars_ < index && consumed_bytes_ < fed_) {
    consumed_bytes_ += utf8_length(static_cast<unsigned char>(text_[consumed_bytes_]));
    ++consumed_chars_;
  }
  consumed_bytes_ = std::min(consumed_bytes_, fed_);
}

bool YamlParser::parse(yaml_event_t& event) {
  if (!initialized_) throw std::bad_alloc();
  if (!yaml_parser_parse(&parser_, &event)) {
    if (refused_) throw WorkAccountSpent();
    return false;
  }
  consumed_up_to(event.end_mark.index);
  return true;
}

}  // namespace zarvo
