/*
 * Generates a book of fixed content as JSON text, so that runs can be compared. The constructor
 * does all the building and leaves three separate texts, which a benchmark can pass to the payload
 * readers one by one. The request method wraps those same texts, as they stand at the call, into
 * one larger object, so it can be called repeatedly with different targets.
 */
#pragma once
// The same novel as the EPUB export receives it from the user interface: about 100,000 words
// in 43 body chapters after four generated front-matter pages (47 chapters, some 620 KB of
// editor HTML), as the three JSON texts and the command's whole argument object.
#include <nlohmann/json.hpp>
#include <string>

#include "novel.h"

namespace folivra::bench {

struct EpubNovel {
  std::string chapters;
  std::string metadata;
  std::string theme;

  // `body_chapters` scales the book (43 make the 100,000 words; 86 twice as many).
  explicit EpubNovel(int body_chapters = 43) {
    nlohmann::json list = nlohmann::json::array();
    int n = 0;
    // Appends one chapter, so the order of the calls is the order of the book. The ids count from
    // 1 across front matter and body: the four front pages take chapter-1 to chapter-4 and the
    // first body chapter is chapter-5. The template id is a JSON value rather than a string so
    // that body chapters can pass null.
    const auto add = [&](std::string title, const char* type, nlohmann::json template_id, std::string content) {
      list.push_back({{"id", "chapter-" + std::to_string(++n)},
                      {"title", std::move(title)},
                      {"type", type},
                      {"settings", {{"includeInToc", true}, {"showChapterNumber", true}, {"dropCap", true}}},
                      {"content", std::move(content)},
                      {"trashed", false},
                      {"templateId", std::move(template_id)}});
    };
    add("Half Title", "front", "half-title", "");
    add("Title Page", "front", "title-page", "");
    add("Copyright", "front", "copyright", "");
    add("Contents", "front", "toc", "");
    for (int c = 1; c <= body_chapters; ++c) {
      std::string content;
      for (int p = 0; p < 39; ++p) {
        content += kNovelParagraph;
        // Puts a break after every thirteenth paragraph, at p = 12, 25 and 38. The last one falls
        // after the final paragraph, so each body chapter ends with a break.
        if (p % 13 == 12) content += "<hr class=\"scene-break\">";
      }
      add("Chapter title " + std::to_string(c), "body", nullptr, std::move(content));
    }
    chapters = list.dump();
    // A braced list becomes a JSON object only if each element is a pair led by a string;
    // otherwise it becomes an array, as the keywords do. The double braces around a lone isbn
    // therefore matter: with single ones, hardcover would hold an array of two values.
    metadata = nlohmann::json{{"title", "The Long Road Home"},
                              {"subtitle", "A Novel"},
                              {"author", "Ann Lee"},
                              {"publisher", "Harbour Books"},
                              {"language", "en-US"},
                              {"publicationDate", "2024-03-15"},
                              {"description", "<p>A woman walks home along the coast.</p>"},
                              {"keywords", {"harbour", "fog", "family"}},
                              {"formats",
                               {{"ebook", {{"isbn", "978-1-23456-789-7"}, {"price", 4.99}}},
                                {"paperback", {{"isbn", nullptr}, {"trimSize", "6x9"}}},
                                {"hardcover", {{"isbn", nullptr}}}}},
                              {"cover", nullptr}}
                   .dump();
    theme = nlohmann::json{{"lineHeight", 1.6},
                           {"headingWeight", 600},
                           {"headingAlign", "center"},
                           {"paragraphIndent", "1.5em"},
                           {"paragraphSpacing", "0"},
                           {"sceneBreak", "\u2726 \u2726 \u2726"},
                           {"bodyFamily", "'EB Garamond', serif"},
                           {"headingFamily", "'Cormorant Garamond', serif"},
                           {"chapterNumberShow", true},
                           {"chapterNumberFamily", "'EB Garamond', serif"},
                           {"ornament", "\u2726"},
                           {"dropCapEnabled", true},
                           {"dropCapFamily", "'Cormorant Garamond', serif"},
                           {"dropCapSize", 64},
                           {"dropCapLines", 3},
                           {"dropCapColor", "#a35e40"}}
                .dump();
  }

  // The argument object of export_epub, as the bridge hands it to the dispatcher.
  std::string request(const std::string& path, const std::string& variant = "kdp") const {
    // The three texts go in as strings, not as nested objects, so their quotes are escaped a
    // second time and the receiver has to parse twice: first this object, then each text. A quote
    // in the scene break tag is \" in chapters and \\\" here.
    return nlohmann::json{{"path", path},         {"chapters", chapters}, {"metadata", metadata},
                          {"theme", theme},       {"coverBase64", nullptr}, {"coverMime", nullptr},
                          {"variant", variant}}
        .dump();
  }
};

}  // namespace folivra::bench
