// Formulas evaluated ahead on the pool's threads while the markup is evaluated in order: the
// document is the one evaluation in order alone gives, whatever the formulas' names meet.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "compile_harness.h"
#include "zarvo/eval/work_ahead.h"
#include "zarvo/text/engine/par_pool.h"
#include "zarvo/utils/memo_evict.h"

namespace zarvo {
namespace {

using compile_test::Outcome;
using compile_test::run;

std::shared_ptr<void> on_the_pool(std::size_t count, std::function<void(std::size_t)> job) {
  return std::make_shared<ParBatch>(count, std::move(job));
}

// The outcome with the formulas evaluated ahead (as compilations do) and in order alone.
void run_both(Outcome& ahead, Outcome& in_order, const std::string& source) {
  memo_evict(0);
  install_work_ahead(&on_the_pool);
  run(ahead, source);
  memo_evict(0);
  install_work_ahead(nullptr);
  run(in_order, source);
  install_work_ahead(&on_the_pool);
}

std::string many_formulas(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "Line $a_" + std::to_string(i) + " + sqrt(b^2) / 2$.\n\n$ sum_(k=0)^n k^" + std::to_string(i) + " $\n\n";
  return out;
}

TEST(MathAhead, FormulasEvaluatedAheadGiveTheDocumentOfTheEvaluationInOrder) {
  const std::string setup = "#set page(width: 300pt, height: auto)\n#set math.equation(numbering: \"(1)\")\n";
  const std::string cases[] = {
      // Formulas of the library alone.
      setup + many_formulas(24),
      // A name the file binds, before and after its binding; a function's parameter and a
      // formula in its body; a loop's formula; formulas under `context`.
      setup + "$x + y$ and $ x^2 $\n#let x = 5\n$x + y$\n#let f(y) = $y + 1$\n#f(3) #f[z]\n" +
          "#for i in range(3) [$p + q$ and $p + i$]\n#context $c^2$\n#let sqrt(it) = [root]\n$sqrt(2)$\n" +
          many_formulas(20),
      // A name the file binds met in formulas as a name, as part of other names, and beside a
      // `#` that is no code.
      setup + many_formulas(20) + "#let psi = [shadow]\n$beta + sqrt(psi)$ and $upsilon_1$ and $p s i^2$ and $\\# psi$ and $\"#\" + psi$\n" +
          many_formulas(20),
  };
  for (const std::string& source : cases) {
    Outcome ahead, in_order;
    run_both(ahead, in_order, source);
    ASSERT_TRUE(ahead.result && in_order.result);
    EXPECT_EQ(ahead.dump(), in_order.dump());
  }
  Outcome ahead, in_order;
  run_both(ahead, in_order, cases[1]);
  const std::string dump = ahead.dump();
  for (const char* shown : {"text \"5\"", "text \"root\""}) EXPECT_NE(dump.find(shown), std::string::npos) << shown;
  Outcome shadowed, shadowed_in_order;
  run_both(shadowed, shadowed_in_order, cases[2]);
  EXPECT_NE(shadowed.dump().find("text \"shadow\""), std::string::npos);
}

TEST(MathAhead, AFailingFormulaIsReportedAsInOrder) {
  const std::string source = many_formulas(20) + "$ abc + 1 $\n" + many_formulas(20) + "$ sqrt(1, 2) $\n";
  Outcome ahead, in_order;
  run_both(ahead, in_order, source);
  ASSERT_FALSE(ahead.result);
  ASSERT_FALSE(in_order.result);
  ASSERT_EQ(ahead.result.error().size(), in_order.result.error().size());
  for (std::size_t i = 0; i < ahead.result.error().size(); ++i) {
    EXPECT_EQ(ahead.result.error()[i].message.view(), in_order.result.error()[i].message.view());
    EXPECT_EQ(ahead.result.error()[i].span, in_order.result.error()[i].span);
  }
  EXPECT_EQ(ahead.result.error()[0].message.view(), "unknown variable: abc");
}

}  // namespace
}  // namespace zarvo
