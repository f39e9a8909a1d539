#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folivra::shell {

// The author's agreement to a new assistant address. Everything the page does reaches the
// shell through the bridge, so the bridge cannot tell the author's click from a script's; the
// agreement is therefore a code that the shell shows outside the page (a native box in the
// window, the terminal that started a served application) and that the author types on the
// settings screen. A script can store an address and send codes, but never read the code:
// alone it sends nothing anywhere.
class AddressConfirmation {
 public:
  // Wrong codes that withdraw the running confirmation (a new code must then be asked for).
  static constexpr int kMaxWrongCodes = 5;
  // Codes shown in one run that were not confirmed. With the wrong codes each may take, a
  // script that asks for codes and guesses has at most 15 tries in a million, however long it
  // goes on; the author's restart gives new ones. A confirmed code gives its place back.
  static constexpr int kMaxCodesPerRun = 3;
  // Requests waiting for an address; beyond this many the oldest is answered as refused.
  static constexpr std::size_t kMaxWaiting = 8;

  using ShowCode = std::function<void(const std::string& address, const std::string& code)>;
  explicit AddressConfirmation(ShowCode show);

  // Starts confirming `address` and shows its code, unless that is already running; a
  // confirmation of another address is withdrawn. False when this run has shown all the codes
  // it may: nothing is shown, and no confirmation runs.
  bool begin(const std::string& address);

  enum class Check { Confirmed, WrongCode, Withdrawn, NoneRunning };
  // The code the author typed for `address`. Confirmed and Withdrawn end the confirmation.
  Check check(const std::string& address, std::string_view code);

  // Whether this run has shown all the codes it may (none is running, none more will come).
  bool locked() const;

  // A request that waits for `address`: `go(true)` once it is confirmed, `go(false)` when the
  // confirmation ends otherwise or the request has waited `limit`.
  void wait(const std::string& address, std::chrono::steady_clock::duration limit, std::function<void(bool)> go);
  // Refuses the requests that have waited their time.
  void expire();
  // Ends the confirmation of `address` and answers its waiting requests.
  void finish(const std::string& address, bool confirmed);

  // The address being confirmed, if any.
  std::optional<std::string> running() const;

 private:
  struct Waiting {
    std::string address;
    std::chrono::steady_clock::time_point until;
    std::function<void(bool)> go;
  };
  // Takes out the waiting requests that `pick` chooses; they are answered without the lock.
  template <class Pick>
  std::vector<Waiting> take_waiting(Pick pick);

  ShowCode show_;
  mutable std::mutex mutex_;
  std::optional<std::string> address_;
  std::string code_;
  int wrong_ = 0;
  int unconfirmed_codes_ = 0;  // shown in this run and not confirmed, the running one included
  std::vector<Waiting> waiting_;
};

}  // namespace folivra::shell
