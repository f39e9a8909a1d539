/*
 * Builds the XHTML that goes into the body of a chapter's EPUB page. render_chapter_body writes
 * number, title and ornament first, then sends the content through the cleanup rules, quote
 * repair, optional drop-cap marking, conversion to XHTML and note linking, in that order. Each
 * step takes the text the one before returned, and nothing is kept between calls. The steps before
 * the conversion scan plain text instead of a parsed tree, so they must cope with unclosed tags.
 * Only an error from the conversion is reported to the caller.
 */
#include "epub/chapter_body.h"

#include <array>

#include "epub/chapter_notes.h"
#include "epub/html_patterns.h"
#include "epub/package_documents.h"
#include "epub/text.h"
#include "epub/xhtml_fragment.h"
#include "lib/chapter_label.h"
#include "lib/log.h"

namespace folivra::epub {
namespace {

constexpr auto npos = std::string_view::npos;

// The trigger has to occur in every text the pattern can match; otherwise the rule is skipped
// where it should have applied. A replacement can use groups of the pattern, such as $1.
struct CleanupRule {
  std::string_view pattern;
  std::string_view replacement;
  std::string_view trigger;  // the rule changes nothing in a text without this (any case)
};

// In order; the plain "&nbsp;" replacement runs between the seventh and the eighth.
constexpr std::array<CleanupRule, 9> kChapterCleanupRules{{
    {R"((?is)<script[^>]*>.*?</script>)", "", "<script"},
    {R"((?i) style="[^"]*")", "", " style="},
    {R"((?i) style='[^']*')", "", " style="},
    {R"((?is)<(div|p)[^>]*class="[^"]*scene-break[^"]*"[^>]*>.*?</\1>)", R"(<hr class="scene-break"/>)",
     "scene-break"},
    {R"((?i)<br\s*/?>)", "<br/>", "<br"},
    {R"((?i)<hr(?![^>]*scene-break)\s*/?>)", "<hr/>", "<hr"},
    {R"((?is)<img([^>]*?)/?>)", "<img$1/>", "<img"},
    {R"((?is)<p[^>]*>\s*</p>)", "", "<p"},
    {R"((?is)<p[^>]*>\s*&#160;\s*</p>)", "", "&#160;"},
}};
// The last rule looks for "&#160;" only, so the named entity must be converted before it:
// "<p>&nbsp;</p>" first becomes "<p>&#160;</p>" and is then removed. This is an index into the
// rules above and has to move with them when one is added or taken out.
constexpr std::size_t kNbspRuleBefore = 7;

// Inserted text is not searched again, so a replacement may contain the searched text. That text
// must not be empty, or the position would never advance.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t at = text.find(from, pos);
    if (at == npos) break;
    out.append(text.substr(pos, at - pos));
    out.append(to);
    pos = at + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// Gives the text left after removing tags and the listed spellings of a no-break space. A "<"
// without a closing ">" drops the rest. With drop_stray_gt, a ">" outside a tag is left out too,
// so it does not add to a character count.
std::string strip_markup(std::string_view text, bool drop_stray_gt) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') {
      const std::size_t close = text.find('>', i);
      if (close == npos) break;
      i = close;
      continue;
    }
    if (drop_stray_gt && text[i] == '>') continue;
    out += text[i];
  }
  for (std::string_view entity : {"&#160;", "&nbsp;", "&#xa0;", "&#xA0;"})
    out = replace_all(out, entity, "");
  return out;
}

bool only_ascii_space(std::string_view text) {
  for (char c : text)
    if (!(c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ')) return false;
  return true;
}

// Here tag_end is the position of the closing ">", so a new attribute is inserted just before it.
// An existing class is extended: class="x" becomes class="x chapter-drop-cap-target". Adding a
// second class attribute instead would make the tag invalid XML.
void append_drop_cap_class(std::string& html, std::size_t tag_start, std::size_t tag_end) {
  constexpr std::string_view kTarget = "chapter-drop-cap-target";
  const std::string_view tag = std::string_view(html).substr(tag_start, tag_end - tag_start);
  for (char quote : {'"', '\''}) {
    std::size_t at = 0;
    while ((at = find_ascii_nocase(tag, " class=", at)) != npos) {
      const std::size_t open = at + 7;
      if (open < tag.size() && tag[open] == quote) {
        const std::size_t close = tag.find(quote, open + 1);
        if (close == npos) break;
        const std::string_view value = tag.substr(open + 1, close - open - 1);
        const std::string replaced = trim_white_space(value).empty()
                                         ? std::string(kTarget)
                                         : std::string(value) + " " + std::string(kTarget);
        // The tag and value views point into html and may dangle after this change, which is why
        // the new text is built beforehand and the function returns at once.
        html.replace(tag_start + open + 1, value.size(), replaced);
        return;
      }
      at = open;
    }
  }
  html.insert(tag_end, std::string(" class=\"") + std::string(kTarget) + "\"");
}

}  // namespace

// Each rule works on the result of the earlier ones. A style attribute is removed before rules are
// closed, for example, so an hr that has only a style is left as "<hr>" and then becomes "<hr/>".
std::string apply_chapter_cleanup_rules(std::string_view content) {
  std::string text(content);
  for (std::size_t i = 0; i < kChapterCleanupRules.size(); ++i) {
    if (i == kNbspRuleBefore && text.find("&nbsp;") != std::string::npos)
      text = replace_all(text, "&nbsp;", "&#160;");
    // A rule whose markup the text lacks would only copy it.
    const CleanupRule& rule = kChapterCleanupRules[i];
    if (find_ascii_nocase(text, rule.trigger) == std::string::npos) continue;
    text = replace_html_pattern(text, rule.pattern, rule.replacement);
  }
  return text;
}

std::string repair_attribute_quotes(std::string_view html) {
  // Only a typographic quote right after "=" opens a value to repair.
  bool any = false;
  // In UTF-8 the four quotes share the bytes E2 80 and differ in the third, so the search finds
  // the shared part and the third byte decides. An en dash, E2 80 93, does not count.
  for (std::size_t at = 0; !any && (at = html.find("=\xE2\x80", at)) != std::string_view::npos; ++at) {
    const auto third = at + 3 < html.size() ? static_cast<unsigned char>(html[at + 3]) : 0u;
    any = third == 0x98 || third == 0x99 || third == 0x9C || third == 0x9D;
  }
  if (!any) return std::string(html);
  enum class State { Text, Tag, Quoted, CurlyDouble, CurlySingle };
  constexpr std::string_view kLeftDouble = "\u201C", kRightDouble = "\u201D";
  constexpr std::string_view kLeftSingle = "\u2018", kRightSingle = "\u2019";
  auto at = [&](std::size_t i, std::string_view s) { return html.compare(i, s.size(), s) == 0; };
  std::string out;
  out.reserve(html.size());
  // The state survives from one character to the next, because a quote only matters in a tag:
  // typographic quotes in running text are copied as they are, and a ">" inside a quoted value
  // does not end the tag.
  State state = State::Text;
  char quote = 0;
  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    switch (state) {
      case State::Text: {
        // Text runs up to the next tag unchanged.
        const std::size_t lt = html.find('<', i);
        const std::size_t end = lt == std::string_view::npos ? html.size() : lt + 1;
        out.append(html, i, end - i);
        i = end;
        if (lt != std::string_view::npos) state = State::Tag;
        break;
      }
      case State::Tag:
        out += c;
        ++i;
        if (c == '>') {
          state = State::Text;
        } else if (c == '=' && i < html.size()) {
          // The character right after "=" decides whether a value opens.
          if (at(i, kLeftSingle) || at(i, kRightSingle)) {
            out += '\'';
            // Each typographic quote takes three bytes in UTF-8.
            i += 3;
            state = State::CurlySingle;
          } else if (at(i, kLeftDouble) || at(i, kRightDouble)) {
            out += '"';
            i += 3;
            state = State::CurlyDouble;
          } else if (html[i] == '"' || html[i] == '\'') {
            quote = html[i];
            out += html[i];
            ++i;
            state = State::Quoted;
          }
        }
        break;
      case State::Quoted:
        if (c == quote) state = State::Tag;
        out += c;
        ++i;
        break;
      case State::CurlyDouble:
        // Either direction closes the value, since an opening mark may be typed at both ends. The
        // single kind does not close it and is copied.
        if (at(i, kLeftDouble) || at(i, kRightDouble)) {
          out += '"';
          i += 3;
          state = State::Tag;
        } else {
          out += c;
          ++i;
        }
        break;
      case State::CurlySingle:
        if (at(i, kLeftSingle) || at(i, kRightSingle)) {
          out += '\'';
          i += 3;
          state = State::Tag;
        } else {
          out += c;
          ++i;
        }
        break;
    }
  }
  return out;
}

// Finds the first paragraph with real text and adds the drop-cap class to its start tag; at most
// one paragraph is marked. When no paragraph qualifies, or a tag or paragraph is not closed, the
// text comes back unchanged.
std::string mark_drop_cap_target(std::string_view html) {
  std::size_t pos = 0;
  while (true) {
    // 1. The next "<p" that really starts a p element.
    std::size_t start = find_ascii_nocase(html, "<p", pos);
    if (start == npos || start + 2 >= html.size()) return std::string(html);
    const char after = html[start + 2];
    // Without this test "<pre" and "<param" would pass for paragraphs.
    if (!(after == '\t' || after == '\n' || after == '\r' || after == ' ' || after == '/' ||
          after == '>')) {
      pos = start + 2;
      continue;
    }
    // 2. Its start tag; a self-closing one holds nothing.
    const std::size_t gt = html.find('>', start);
    if (gt == npos) return std::string(html);
    std::string_view tag = html.substr(start, gt + 1 - start);
    // Spaces are trimmed so that a slash followed by a space still counts as self-closing. Taken
    // for a start tag, such a paragraph would claim the content up to the next "</p>".
    std::string_view inner_tag = tag.substr(0, tag.size() - 1);
    while (!inner_tag.empty() && (inner_tag.back() == ' ' || inner_tag.back() == '\t' ||
                                  inner_tag.back() == '\n' || inner_tag.back() == '\r'))
      inner_tag.remove_suffix(1);
    if (!inner_tag.empty() && inner_tag.back() == '/') {
      pos = gt + 1;
      continue;
    }
    // 3. Its content, up to the first "</p>".
    const std::size_t close = find_ascii_nocase(html, "</p>", gt + 1);
    if (close == npos) return std::string(html);
    const std::string_view content = html.substr(gt + 1, close - gt - 1);
    // 4. Nothing visible: skip.
    const std::string visible = strip_markup(content, false);
    if (visible.empty() || only_ascii_space(visible)) {
      pos = close + 4;
      continue;
    }
    // 5. One to three characters and no letter (a separator such as "***"): skip.
    const CodePointSummary summary = summarize_code_points(strip_markup(content, true));
    // Digits are not letters: a paragraph "12" is passed over, while "1984" has four characters
    // and is marked. A single letter is enough too.
    if (summary.count >= 1 && summary.count <= 3 && !summary.any_alphabetic) {
      pos = close + 4;
      continue;
    }
    // 6. Mark this paragraph's start tag.
    std::string out(html);
    append_drop_cap_class(out, start, gt);
    return out;
  }
}

std::expected<std::string, std::string> render_chapter_body(const Chapter& chapter,
                                                            const ThemeInput& theme,
                                                            BodyChapter body,
                                                            std::uint32_t number,
                                                            const PackagePictures& pictures) {
  const bool is_body = chapter.type == "body";
  std::string out;
  // A chapter without settings of its own follows the theme; one with settings can only hide a
  // number the theme shows.
  const bool number_shown = body == BodyChapter::Yes && is_body && theme.chapter_number_show &&
                            (!chapter.settings || chapter.settings->show_chapter_number);
  if (number_shown)
    out += "    <p class=\"chapter-number\">Chapter " + std::to_string(number) + "</p>\n";
  // An untitled chapter prints no empty heading: a body chapter is known by its number, shown
  // above or, when hidden, as the heading itself. A title that only repeats the number shown
  // above is not printed twice.
  const bool label_only = number_shown && title_repeats_label(chapter.title, number);
  if (!trim_white_space(chapter.title).empty() && !label_only)
    out += "    <h1 class=\"chapter-title\">" + xml_escape(chapter.title) + "</h1>\n";
  else if (body == BodyChapter::Yes && is_body && !number_shown)
    out += "    <h1 class=\"chapter-title\">Chapter " + std::to_string(number) + "</h1>\n";
  const std::string_view ornament = trim_white_space(theme.ornament);
  if (is_body && !ornament.empty())
    out += "    <p class=\"chapter-ornament\">" + xml_escape(ornament) + "</p>\n";

  std::string text = chapter.content.empty() ? std::string()
                                             : apply_chapter_cleanup_rules(chapter.content);
  // Must run before the drop-cap step, which recognizes a class only in straight quotes. With
  // typographic ones it would add a second class attribute, and the page would not be well-formed.
  text = repair_attribute_quotes(text);
  const bool drop_cap = theme.drop_cap_enabled && is_body &&
                        (!chapter.settings || chapter.settings->drop_cap.value_or(true));
  if (drop_cap && !text.empty()) text = mark_drop_cap_target(text);
  // The page is XML: whatever the editor's HTML holds must come out well-formed.
  auto xhtml = to_xhtml_fragment(text, pictures);
  if (!xhtml) return std::unexpected(xhtml.error());
  if (xhtml->dropped_pictures > 0)
    log_message(LogLevel::Warning, "export_epub",
                "chapter \"" + chapter.title + "\": " + std::to_string(xhtml->dropped_pictures) +
                    " picture(s) left out: not an embedded PNG, JPEG, GIF or WebP picture");
  const std::string linked = link_chapter_notes(xhtml->text);
  // A view into linked, which has to stay alive until the text is appended below.
  const std::string_view prepared = trim_white_space(linked);

  // An empty chapter still gets one paragraph, so its page has a block element even when no
  // heading was written.
  const std::string_view shown = prepared.empty() ? std::string_view("<p></p>") : prepared;
  // Other chapter types get their content without the chapter-body wrapper, so styles bound to
  // that class do not reach them.
  if (is_body) {
    out += "    <div class=\"chapter-body\">\n      ";
    out += shown;
    out += "\n    </div>";
  } else {
    out += "    ";
    out += shown;
  }
  return out;
}

}  // namespace folivra::epub
