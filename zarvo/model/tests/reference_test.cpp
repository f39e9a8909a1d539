// References shown against a laid-out index: the referenced heading's supplement, a no-break
// space and its number form one link to the heading.

#include <gtest/gtest.h>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/introspection/introspector.h"
#include "zarvo/layout/frame.h"
#include "zarvo/model/heading.h"
#include "zarvo/model/install.h"
#include "zarvo/model/reference.h"

namespace zarvo {
namespace {

Label label(std::string_view name) { return Label{pico_str_intern(name)}; }

TEST(References, SupplementAndNumberAreOneLink) {
  // A static initializer runs once per process, so repeating the test does not install the
  // elements again.
  static const bool installed = (install_model_elements(), true);
  (void)installed;
  const Location where{Hash128{7, 9}, 0, 0};
  HeadingElem h;
  h.level.set(AutoOr<PositiveInt>::custom(PositiveInt{1}));
  h.numbering.set(std::optional<Numbering>(Numbering{*numbering_pattern_from_str("1.")}));
  h.supplement.set(SupplementSetting::custom(std::optional<Supplement>(Supplement{pack_text(Str("Section"))})));
  h.body = pack_text(Str("Intro"));
  Content heading = pack(std::move(h));
  // No layout runs here, so the location and label it would rely on are set by hand, before the
  // heading goes into the frame the index is built from.
  content_set_location(heading, where);
  content_set_label(heading, label("intro"));

  Frame page = frame_new(Size{}, FrameKind::Hard);
  frame_push(page, Point{}, FrameItem::meta(Meta{Meta::Elem{heading}}, Size{}));
  Introspector index;
  const IntrospectedPage pages[] = {{&page, nullptr}};
  // The index has to be built before the engine receives it, as the reference finds its heading by
  // label there.
  index.rebuild(pages);
  Engine engine;
  engine.introspector.emplace(index);

  auto shown = show_ref(&engine, pack(RefElem{label("intro"), {}, {}, {}}), StyleChain());
  ASSERT_TRUE(shown) << shown.error()[0].message.view();
  const StyledElem* linked = content_to<StyledElem>(*shown);
  ASSERT_TRUE(linked);
  // The link is no element of its own but metadata in the styles around the text, so it is read
  // through a chain holding those styles.
  const CowVec<Meta> metas = meta::data.get(StyleChain().chain(linked->styles));
  ASSERT_EQ(metas.size(), 1u);
  const auto* link = std::get_if<Meta::Link>(&metas[0].v);
  ASSERT_TRUE(link);
  EXPECT_EQ(std::get<Location>(link->dest), where);
  // The numbering is "1." but the reference shows "1": the suffix is trimmed.
  EXPECT_EQ(content_plain_text(linked->child).view(), "Section\u00a01");

  RefElem bare{label("intro"), {}, {}, {}};
  // An explicit none differs from an unset supplement, which takes the heading's own: only the
  // number remains, without the no-break space.
  bare.supplement.set(SupplementSetting::custom(std::nullopt));
  auto number = show_ref(&engine, pack(std::move(bare)), StyleChain());
  ASSERT_TRUE(number);
  EXPECT_EQ(content_plain_text(*number).view(), "1");
}

}  // namespace
}  // namespace zarvo
