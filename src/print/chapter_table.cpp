#include "print/chapter_table.h"

#include <algorithm>

#include "print/unicode_text.h"

namespace folivra {

namespace {

// HTML's own bounds of the spans a cell may give.
constexpr std::size_t kMaxColspan = 1000;
constexpr std::size_t kMaxRowspan = 65534;

// A span attribute's number: its leading digits, within [least, most]; `fallback` when it
// has none.
std::size_t span_value(std::string_view tag_text, std::string_view name, std::size_t least, std::size_t most,
                       std::size_t fallback) {
  const std::optional<std::string> value = html_attribute(tag_text, name);
  if (!value) return fallback;
  const std::string_view digits = trim_white_space(*value);
  std::size_t n = 0;
  std::size_t k = 0;
  for (; k < digits.size() && is_ascii_digit(static_cast<unsigned char>(digits[k])); ++k)
    n = std::min(n * 10 + static_cast<std::size_t>(digits[k] - '0'), most);
  if (k == 0) return fallback;
  return std::clamp(n, least, most);
}

}  // namespace

std::string_view html_tag_name(std::string_view lower) {
  std::string_view name = lower;
  while (name.starts_with('/')) name.remove_prefix(1);
  name = trim_white_space(name);
  return name.substr(0, std::min(name.find(' '), name.find('/')));
}

std::optional<std::string> html_attribute(std::string_view tag, std::string_view name) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  for (std::size_t i = 0; i + name.size() <= tag.size(); ++i) {
    if (i > 0 && !blank(tag[i - 1])) continue;
    bool same = true;
    for (std::size_t j = 0; j < name.size() && same; ++j) same = lower(tag[i + j]) == name[j];
    if (!same) continue;
    std::size_t k = i + name.size();
    while (k < tag.size() && blank(tag[k])) ++k;
    if (k >= tag.size() || tag[k] != '=') continue;
    ++k;
    while (k < tag.size() && blank(tag[k])) ++k;
    if (k >= tag.size() || (tag[k] != '"' && tag[k] != '\'')) continue;
    const char quote = tag[k];
    const std::size_t close = tag.find(quote, k + 1);
    if (close == std::string_view::npos) continue;
    return std::string(tag.substr(k + 1, close - k - 1));
  }
  return std::nullopt;
}

TablePlan plan_table(std::u32string_view s, std::size_t from) {
  TablePlan plan;
  // For each column: how many rows, the current one included, a cell placed above covers.
  std::vector<std::size_t> covered;
  std::vector<std::size_t> captions;  // cells that span all the columns, known at the end
  bool in_row = false;
  bool row_used = false;
  std::size_t x = 0;
  std::size_t nested = 0;
  const auto end_row = [&] {
    if (!in_row) return;
    in_row = false;
    // A row without a cell of its own or from above takes no place, as in a browser.
    row_used = row_used || std::any_of(covered.begin(), covered.end(), [](std::size_t c) { return c > 0; });
    if (row_used) ++plan.rows;
    for (std::size_t& c : covered)
      if (c > 0) --c;
  };
  const auto start_row = [&] {
    end_row();
    in_row = true;
    row_used = false;
    x = 0;
  };
  const auto too_large = [&] {
    return plan.cells.size() >= kMaxPrintTableCells || plan.rows >= kMaxPrintTableCells;
  };
  for (std::size_t k = from; k < s.size();) {
    const std::size_t lt = s.find(U'<', k);
    if (lt == std::u32string_view::npos) break;
    const std::size_t gt = s.find(U'>', lt + 1);
    if (gt == std::u32string_view::npos) break;  // the conversion ends here too
    k = gt + 1;
    const std::string text = encode_utf8(s.substr(lt + 1, gt - lt - 1));
    const std::string lower = to_lower(text);
    const bool closing = lower.starts_with('/');
    const std::string_view name = html_tag_name(lower);
    if (name == "table") {
      if (!closing) {
        ++nested;
      } else if (nested == 0) {
        break;
      } else {
        --nested;
      }
      continue;
    }
    if (nested > 0) continue;
    if (name == "tr") {
      closing ? end_row() : start_row();
      continue;
    }
    if (closing) continue;
    const bool caption = name == "caption";
    if (!caption && name != "td" && name != "th") continue;
    if (too_large()) {
      plan.too_many_cells = true;
      break;
    }
    if (caption) {
      // Placed at the end: above the rows, as a browser shows it wherever it stands.
      captions.push_back(plan.cells.size());
      plan.cells.push_back({});
      continue;
    }
    if (!in_row) start_row();
    row_used = true;
    const std::size_t colspan = span_value(text, "colspan", 1, kMaxColspan, 1);
    std::size_t rowspan = span_value(text, "rowspan", 0, kMaxRowspan, 1);
    if (rowspan == 0) rowspan = kMaxRowspan;  // down to the last row
    while (x < covered.size() && covered[x] > 0) ++x;
    std::size_t span = 1;
    while (span < colspan && (x + span >= covered.size() || covered[x + span] == 0)) ++span;
    // Too wide to print as a table: what lies beyond is not needed.
    if (x + span > kMaxPrintTableColumns) {
      plan.columns = x + span;
      return plan;
    }
    if (x + span > covered.size()) covered.resize(x + span, 0);
    for (std::size_t c = x; c < x + span; ++c) covered[c] = rowspan;
    plan.cells.push_back({x, plan.rows, span, rowspan});
    x += span;
  }
  end_row();
  plan.columns = std::max(plan.columns, covered.size());
  if (!plan.cells.empty()) plan.columns = std::max<std::size_t>(plan.columns, 1);  // a caption alone
  for (TableCellPlace& cell : plan.cells) {
    cell.rowspan = std::min(cell.rowspan, plan.rows - cell.y);
    cell.y += captions.size();
  }
  for (std::size_t k = 0; k < captions.size(); ++k)
    plan.cells[captions[k]] = {0, k, std::max<std::size_t>(plan.columns, 1), 1};
  plan.rows += captions.size();
  if (plan.columns * plan.rows > kMaxPrintTableCells) plan.too_many_cells = true;
  return plan;
}

}  // namespace folivra
