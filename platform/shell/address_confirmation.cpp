/*
 * Runs one address confirmation at a time and keeps the requests that wait for its outcome. begin
 * makes and shows a code, check compares what was typed, and finish ends the confirmation and
 * answers the waiting requests. One mutex guards all changing state; callbacks are gathered under
 * it but called after its release, so they may call back into this object.
 */
#include "shell/address_confirmation.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>

namespace folivra::shell {

namespace {

// Six digits, from the system's source of randomness.
std::string new_code() {
  char text[8];
  // Zero padding keeps every code at six characters: 42 becomes "000042".
  std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(randombytes_uniform(1'000'000)));
  return text;
}

// Compared in constant time, so the time of an answer tells nothing of the code.
bool same_code(std::string_view typed, std::string_view code) {
  // The size test goes first because the comparison reads code.size() bytes from both sides.
  return typed.size() == code.size() && sodium_memcmp(typed.data(), code.data(), code.size()) == 0;
}

}  // namespace

AddressConfirmation::AddressConfirmation(ShowCode show) : show_(std::move(show)) {}

// The caller must hold mutex_. The order of the remaining requests is kept, so the front of
// waiting_ stays the oldest.
template <class Pick>
std::vector<AddressConfirmation::Waiting> AddressConfirmation::take_waiting(Pick pick) {
  std::vector<Waiting> taken;
  std::erase_if(waiting_, [&](Waiting& w) {
    if (!pick(w)) return false;
    taken.push_back(std::move(w));
    return true;
  });
  return taken;
}

bool AddressConfirmation::begin(const std::string& address) {
  std::vector<Waiting> refused;
  std::string code;
  {
    std::lock_guard lock(mutex_);
    if (address_ == address) return true;
    // Another address withdraws the running code: it stays counted, so changing the address
    // back and forth gives no fresh guesses.
    const bool allowed = unconfirmed_codes_ < kMaxCodesPerRun;
    // Requests already waiting for the new address stay; once the codes are used up, all are
    // refused.
    refused = take_waiting([&](const Waiting& w) { return !allowed || w.address != address; });
    address_.reset();
    code_.clear();
    wrong_ = 0;
    if (allowed) {
      address_ = address;
      code_ = code = new_code();
      ++unconfirmed_codes_;
    }
  }
  for (Waiting& w : refused) w.go(false);
  if (code.empty()) return false;
  show_(address, code);
  return true;
}

bool AddressConfirmation::locked() const {
  std::lock_guard lock(mutex_);
  // While the last permitted code is still running, this is false.
  return !address_ && unconfirmed_codes_ >= kMaxCodesPerRun;
}

AddressConfirmation::Check AddressConfirmation::check(const std::string& address, std::string_view code) {
  {
    std::lock_guard lock(mutex_);
    if (address_ != address) return Check::NoneRunning;
    // A right code changes no state here; the address stays in place until finish is called with
    // true.
    if (same_code(code, code_)) return Check::Confirmed;
    // Wrong codes one to four return here; the fifth falls through to the withdrawal.
    if (++wrong_ < kMaxWrongCodes) return Check::WrongCode;
  }
  // finish takes the same non-recursive mutex, so the lock above must be released first.
  finish(address, false);
  return Check::Withdrawn;
}

void AddressConfirmation::wait(const std::string& address, std::chrono::steady_clock::duration limit,
                               std::function<void(bool)> go) {
  std::optional<Waiting> pushed_out;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.size() == kMaxWaiting) {
      pushed_out = std::move(waiting_.front());
      waiting_.erase(waiting_.begin());
    }
    // No timer is started: a request past its limit stays here until expire or another call takes
    // it out.
    waiting_.push_back({address, std::chrono::steady_clock::now() + limit, std::move(go)});
  }
  if (pushed_out) pushed_out->go(false);
}

void AddressConfirmation::expire() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<Waiting> late;
  {
    std::lock_guard lock(mutex_);
    late = take_waiting([&](const Waiting& w) { return w.until <= now; });
  }
  for (Waiting& w : late) w.go(false);
}

void AddressConfirmation::finish(const std::string& address, bool confirmed) {
  std::vector<Waiting> done;
  {
    std::lock_guard lock(mutex_);
    if (address_ == address) {
      address_.reset();
      code_.clear();
      wrong_ = 0;
      // Only a confirmation that is still running gives its place back, so a repeated call cannot
      // lower the count twice.
      if (confirmed) --unconfirmed_codes_;
    }
    done = take_waiting([&](const Waiting& w) { return w.address == address; });
  }
  for (Waiting& w : done) w.go(confirmed);
}

std::optional<std::string> AddressConfirmation::running() const {
  std::lock_guard lock(mutex_);
  return address_;
}

}  // namespace folivra::shell
