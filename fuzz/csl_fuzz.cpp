// The citation processor on arbitrary fixture files (a style, CSL-JSON items, optional citations,
// in the shared fixture sections): reading and rendering must end without a crash or a hang,
// with either output or a message.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "zarvo/csl/json.h"

namespace {

// Splits the input into named sections, then hands the CSL and INPUT sections to the citation
// processor twice, once with the bibliography flag off and once with it on. An input that lacks
// either section ends early. A citation section is optional and reaches the processor as a
// pointer, null when there is none.
std::map<std::string, std::string, std::less<>> sections(std::string_view text) {
  std::map<std::string, std::string, std::less<>> out;
  std::string name;
  std::string body;
  bool open = false;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // The length test keeps size() - 14 from wrapping: the two 7-character marks can overlap, so
    // ">>=====>>" passes both other tests with only 9 characters.
    if (!open && line.starts_with(">>=====") && line.ends_with("=====>>") && line.size() >= 14) {
      name = std::string(line.substr(7, line.size() - 14));
      while (!name.empty() && name.front() == ' ') name.erase(0, 1);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      body.clear();
      open = true;
    } else if (open && line.starts_with("<<=====")) {
      // A repeated name keeps its last body, and a section still open at the end of the text is
      // dropped.
      out[name] = body;
      open = false;
    } else if (open) {
      body.append(line).push_back('\n');
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (256u << 10)) return 0;
  auto s = sections(std::string_view(reinterpret_cast<const char*>(data), size));
  auto csl = s.find("CSL");
  auto input = s.find("INPUT");
  if (csl == s.end() || input == s.end()) return 0;
  const std::string* citations = nullptr;
  // CITATIONS wins when both are present. The pointer leads into s, which outlives the rendering
  // loop.
  if (auto c = s.find("CITATIONS"); c != s.end()) citations = &c->second;
  else if (auto ci = s.find("CITATION-ITEMS"); ci != s.end()) citations = &ci->second;
  for (bool bibliography : {false, true}) {
    auto out = zarvo::csl::render_json(csl->second, input->second, citations, bibliography);
    FUZZ_CHECK(out.has_value() || !out.error().empty());
  }
  return 0;
}
