// Building and combining content: sequences, concatenation and repetition. Trees stay shallow:
// appending to a sequence that no one else holds changes it in place.

#include <string>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/elements/sequence.h"

namespace zarvo {

Content content_empty() { return pack(SequenceElem{}); }

// A single child is returned as it is, so no sequence of one is built.
Content content_sequence(CowVec<Content> children) {
  if (children.empty()) return content_empty();
  if (children.size() == 1) return children[0];
  return pack(SequenceElem{std::move(children)});
}

Content content_add(Content a, Content b) {
  const bool a_seq = content_is<SequenceElem>(a);
  const bool b_seq = content_is<SequenceElem>(b);
  if (a_seq && b_seq) {
    // tail is taken first so that b can be released before a is changed: if both shared one
    // record, a may now be its sole holder and can grow in place.
    const CowVec<Content> tail = content_to<SequenceElem>(b)->children;
    b = Content();
    content_payload_mut<SequenceElem>(a).children.append_range(tail.begin(), tail.end());
    return a;
  }
  if (b_seq) {
    // b is kept and a goes to its front, so the order holds.
    content_payload_mut<SequenceElem>(b).children.insert(0, std::move(a));
    return b;
  }
  if (a_seq) {
    content_payload_mut<SequenceElem>(a).children.push_back(std::move(b));
    return a;
  }
  return pack(SequenceElem{CowVec<Content>{std::move(a), std::move(b)}});
}

Content content_add_borrowed(Content a, const Content& b) { return content_add(std::move(a), b); }

void content_add_assign(Content& target, Content b) {
  // Moving out of target leaves no second handle on the record; a copy here would force a clone in
  // content_add.
  Content taken = std::move(target);
  target = content_add(std::move(taken), std::move(b));
}

StrResult<Content> content_repeat(Content content, std::uint64_t n) {
  if (n == 0) return content_empty();
  if (n == 1) return content;
  // The limit is checked before reserve, so an oversized n allocates no list.
  if (n > kMaxContentRepeat) return fail("cannot repeat this content " + std::to_string(n) + " times");
  CowVec<Content> children;
  children.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) children.push_back(content);
  return pack(SequenceElem{std::move(children)});
}

}  // namespace zarvo
