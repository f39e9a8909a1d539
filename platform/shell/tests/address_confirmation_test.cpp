#include "shell/address_confirmation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folivra::shell {
namespace {

using namespace std::chrono_literals;

// The codes a confirmation showed, in order.
struct ShownCodes {
  std::vector<std::string> codes;
  AddressConfirmation::ShowCode show() {
    return [this](const std::string&, const std::string& code) { codes.push_back(code); };
  }
};

std::string wrong_for(const std::string& code) { return code == "000000" ? "000001" : "000000"; }

// Guesses wrong until the running code is withdrawn.
void use_up(AddressConfirmation& confirmation, const std::string& address, const std::string& code) {
  for (int i = 1; i < AddressConfirmation::kMaxWrongCodes; ++i) {
    ASSERT_EQ(confirmation.check(address, wrong_for(code)), AddressConfirmation::Check::WrongCode);
  }
  ASSERT_EQ(confirmation.check(address, wrong_for(code)), AddressConfirmation::Check::Withdrawn);
}

// A script holding the page's token may ask for codes and send guesses as fast as it likes:
// after three codes the run shows no more, so it never has more than fifteen tries.
TEST(AddressConfirmation, ARunShowsThreeCodesThatWereNotConfirmed) {
  ShownCodes shown;
  AddressConfirmation confirmation(shown.show());
  const std::string address = "https://assistant.example";
  for (int n = 0; n < AddressConfirmation::kMaxCodesPerRun; ++n) {
    ASSERT_TRUE(confirmation.begin(address));
    ASSERT_EQ(shown.codes.size(), static_cast<std::size_t>(n + 1));
    use_up(confirmation, address, shown.codes.back());
  }
  EXPECT_TRUE(confirmation.locked());
  EXPECT_FALSE(confirmation.begin(address));
  EXPECT_EQ(shown.codes.size(), 3u) << "no fourth code is shown";
  EXPECT_FALSE(confirmation.running());
  // No code is running, so not even a right one confirms anything now.
  for (const std::string& code : shown.codes) {
    EXPECT_EQ(confirmation.check(address, code), AddressConfirmation::Check::NoneRunning);
  }
}

// Switching the stored address back and forth withdraws the running code but gives no new
// guesses: every code shown counts until one is confirmed.
TEST(AddressConfirmation, SwitchingAddressesGivesNoFreshCodes) {
  ShownCodes shown;
  AddressConfirmation confirmation(shown.show());
  const std::string addresses[] = {"https://a.example", "https://b.example"};
  for (int n = 0; n < 10; ++n) (void)confirmation.begin(addresses[n % 2]);
  EXPECT_EQ(shown.codes.size(), 3u);
  EXPECT_TRUE(confirmation.locked());
  bool went = true;
  confirmation.wait(addresses[0], 10min, [&](bool go) { went = go; });
  EXPECT_FALSE(confirmation.begin(addresses[0]));
  EXPECT_FALSE(went) << "a request waiting while no code can be shown is refused";
}

// The author who types the right code gives that code's place back: a run where the author
// confirms each new address never locks.
TEST(AddressConfirmation, AConfirmedCodeDoesNotCount) {
  ShownCodes shown;
  AddressConfirmation confirmation(shown.show());
  for (int n = 0; n < 2 * AddressConfirmation::kMaxCodesPerRun; ++n) {
    const std::string address = "https://assistant" + std::to_string(n) + ".example";
    ASSERT_TRUE(confirmation.begin(address)) << n;
    ASSERT_EQ(confirmation.check(address, wrong_for(shown.codes.back())), AddressConfirmation::Check::WrongCode);
    ASSERT_EQ(confirmation.check(address, shown.codes.back()), AddressConfirmation::Check::Confirmed);
    confirmation.finish(address, true);
  }
  EXPECT_FALSE(confirmation.locked());
}

}  // namespace
}  // namespace folivra::shell
