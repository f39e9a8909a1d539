/*
 * Writes frames as indented text, one line per frame or item. `put_frame` and `put_item` call each
 * other to descend through groups, and the smaller helpers append to one shared string.
 */
#include "zarvo/layout/frame_dump.h"

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/repr.h"

namespace zarvo {

namespace {

void put_abs(std::string& out, Abs a) { out += std::string_view(points_repr(a.pt.get())); }
void put_size(std::string& out, Size s) {
  put_abs(out, s.x);
  out += " × ";
  put_abs(out, s.y);
}
void put_point(std::string& out, Point p) {
  out += '(';
  put_abs(out, p.x);
  out += ", ";
  put_abs(out, p.y);
  out += ')';
}
void put_ratio(std::string& out, Ratio r) { out += std::string_view(ratio_repr(r.v.get())); }

// A record type may come without a `repr` function; its kind in angle brackets then stands in.
void put_record(std::string& out, const Record& rec) {
  if (rec.ops->repr) {
    out += std::string_view(rec.ops->repr(rec));
  } else {
    out += '<';
    out += rec.ops->kind;
    out += '>';
  }
}

void put_meta(std::string& out, const Meta& meta) {
  if (const auto* link = std::get_if<Meta::Link>(&meta.v)) {
    out += "link ";
    if (const auto* url = std::get_if<Str>(&link->dest)) {
      out += std::string_view(str_repr(*url));
    } else if (const auto* pos = std::get_if<Position>(&link->dest)) {
      out += "page " + std::to_string(pos->page) + ' ';
      put_point(out, Point{{pos->x, pos->y}});
    } else {
      out += "location";
    }
  } else if (const auto* elem = std::get_if<Meta::Elem>(&meta.v)) {
    out += "elem ";
    const Content& c = elem->content;
    // Empty content, or content without a descriptor, prints as a question mark instead of being
    // dereferenced.
    out += c && c.ops() && c.ops()->descriptor ? c.ops()->descriptor->name : std::string_view("?");
  } else {
    // Whatever is neither link nor element ends up here.
    out += "hide";
  }
}

// Declared ahead because `put_item` needs it for groups and its definition needs `put_item`.
void put_frame(std::string& out, const Frame& frame, int depth);

void put_item(std::string& out, const FrameEntry& e, int depth) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  put_point(out, e.pos);
  out += ' ';
  switch (e.item.kind()) {
    case FrameItemKind::Group: {
      const GroupItem& g = e.item.as_group();
      out += "group";
      // An identity transform is left out. Otherwise the six numbers follow in the order sx, ky,
      // kx, sy, tx, ty.
      if (!g.transform.is_identity()) {
        const Transform& t = g.transform;
        out += " transform [";
        for (Ratio r : {t.sx, t.ky, t.kx, t.sy}) {
          put_ratio(out, r);
          out += ' ';
        }
        put_abs(out, t.tx);
        out += ' ';
        put_abs(out, t.ty);
        out += ']';
      }
      if (g.clip_path) out += " clipped";
      // The group ends its own line before the nested frame starts, and returns early to avoid a
      // second line break from the shared ending.
      out += '\n';
      put_frame(out, g.frame, depth + 1);
      return;
    }
    case FrameItemKind::Text:
    case FrameItemKind::Shape:
    case FrameItemKind::Image:
      out += e.item.kind() == FrameItemKind::Text ? "text " : e.item.kind() == FrameItemKind::Shape ? "shape " : "image ";
      // Text and shape items are made with an empty size, so printing one would say nothing.
      if (e.item.kind() == FrameItemKind::Image) {
        put_size(out, e.item.size());
        out += ' ';
      }
      put_record(out, e.item.payload());
      break;
    case FrameItemKind::Meta:
      out += "meta ";
      put_meta(out, e.item.as_meta());
      out += ' ';
      put_size(out, e.item.size());
      break;
  }
  out += '\n';
}

// Indents two spaces per level. From depth 0, items stand at two spaces, a frame inside a group at
// four and its items at six.
void put_frame(std::string& out, const Frame& frame, int depth) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += "frame ";
  put_size(out, frame.size());
  out += frame.kind() == FrameKind::Hard ? " hard" : " soft";
  // Printed when a baseline was set; the fallback to the height does not show.
  if (auto b = frame.baseline_field()) {
    out += " baseline ";
    put_abs(out, *b);
  }
  out += '\n';
  for (const FrameEntry& e : frame.items()) put_item(out, e, depth + 1);
}

}  // namespace

std::string frame_dump(const Frame& frame) {
  std::string out;
  put_frame(out, frame, 0);
  return out;
}

// Pages are numbered from 1 by their place in the span, so the first prints as `page 1`. No pages
// give an empty string.
std::string pages_dump(std::span<const Frame> pages) {
  std::string out;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    out += "page " + std::to_string(i + 1) + ": ";
    put_size(out, pages[i].size());
    out += '\n';
    put_frame(out, pages[i], 1);
  }
  return out;
}

}  // namespace zarvo
