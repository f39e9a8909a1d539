/*
 * Turns a value into an ordered series of primitive writes on a hasher, from which a 128-bit
 * digest can be finished. The functions at the end wrap the given hasher or sink in a Feeder and
 * enter it at the matching method. Arrays and dictionaries are walked item by item, and other
 * values go to leaf(), which for functions, argument lists and modules leads back into value().
 * The Feeder keeps nothing but the reference to the hasher, so the sequence of writes is the whole
 * result: reordering, adding or dropping one changes the digests.
 */
#include "zarvo/foundations/value_hash.h"

#include <bit>
#include <type_traits>
#include <vector>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/named_colors.h"
#include "zarvo/foundations/scope.h"

namespace zarvo {

namespace {

// Used with the concrete Hasher and with the HashSink interface. Both forms must make the same
// writes in the same order, or one value would get two digests depending on the entry point.
template <class H>
struct Feeder {
  H& h;

  // A sink view of the hasher, for the feeds of records owned elsewhere.
  template <class F>
  void with_sink(F&& f) {
    // A hasher that already is a sink is passed on as it stands. Otherwise the adapter lives only
    // for the duration of the call, so f must not keep the reference.
    if constexpr (std::is_base_of_v<HashSink, H>) {
      f(static_cast<HashSink&>(h));
    } else {
      HashSinkFor<H> sink(h);
      f(static_cast<HashSink&>(sink));
    }
  }

  void record(const Record* r) {
    // A null record writes nothing, so a caller that needs absence to leave a mark has to write it
    // itself, as the Styles case does.
    if (!r) return;
    with_sink([&](HashSink& sink) { r->ops->hash(*r, sink); });
  }

  // A category by its name rather than the address of its record: digests are keys of caches
  // that outlive a run, and an address differs from one run to the next.
  void category(const Category* c) {
    if (!c) {
      h.write_size(0);
      return;
    }
    // The leading 1 keeps a category with an empty name apart from no category, which is a lone 0.
    h.write_size(1);
    h.write_str(c->name);
  }

  // Arrays and dictionaries are walked with a stack of their own, so that nesting costs heap,
  // not call stack; the feed is the same as a recursive walk's.
  struct Frame {
    const Value* array_items;  // null for a dictionary
    const Dict* dict;
    // i is the next item to visit, n the count taken when the frame was pushed. Frames point into
    // the value being walked, which must stay alive and unchanged until the walk ends.
    std::size_t i, n;
  };

  void value(const Value& v) {
    if (!v.is(Tag::Array) && !v.is(Tag::Dict)) {
      leaf(v);
      return;
    }
    std::vector<Frame> frames;
    // For the array (1, (2,), 3) the writes are: Array tag, 3, Int tag, 1, Array tag, 1, Int tag,
    // 2, Int tag, 3.
    open(v, frames);
    while (!frames.empty()) {
      Frame& top = frames.back();
      if (top.i == top.n) {
        frames.pop_back();
        continue;
      }
      // Advanced before the item is handled, because opening a nested container can reallocate the
      // vector and leave `top` dangling. Once the inner frame is popped, the walk resumes at the
      // following item.
      const std::size_t i = top.i++;
      const Value* item;
      if (top.dict) {
        // Entries are fed in index order, so two dictionaries with the same entries at different
        // indices feed differently.
        h.write_str(top.dict->key_at(i).view());
        item = &top.dict->value_at(i);
      } else {
        item = &top.array_items[i];
      }
      if (item->is(Tag::Array) || item->is(Tag::Dict)) {
        open(*item, frames);  // may move `top`
      } else {
        leaf(*item);
      }
    }
  }

  // Feeds the header of an array or dictionary and pushes the frame that walks its items.
  void open(const Value& v, std::vector<Frame>& frames) {
    // The size after the tag keeps nesting unambiguous: without it ((1,), 2) and ((1, 2),) would
    // make the same writes.
    h.write_i64(static_cast<std::int64_t>(v.tag()));
    if (v.is(Tag::Array)) {
      const Array& a = v.as_array();
      h.write_size(a.size());
      frames.push_back({a.data(), nullptr, 0, a.size()});
    } else {
      const Dict& d = v.as_dict();
      h.write_size(d.size());
      frames.push_back({nullptr, &d, 0, d.size()});
    }
  }

  void leaf(const Value& v) {
    // The tag separates kinds whose payloads could agree, such as a ratio and a fraction of 0.5.
    // Its number is part of the feed, so renumbering Tag changes the digests.
    h.write_i64(static_cast<std::int64_t>(v.tag()));
    switch (v.tag()) {
      case Tag::None:
      case Tag::Auto: break;
      case Tag::Bool: h.write_u8(v.as_bool() ? 1 : 0); break;
      case Tag::Int: h.write_i64(v.as_int()); break;
      case Tag::Float: h.write_f64(v.as_float()); break;
      case Tag::Length:
        h.write_f64(v.as_length().abs.pt.get());
        h.write_f64(v.as_length().em.v.get());
        break;
      case Tag::Angle: h.write_f64(v.as_angle().rad.get()); break;
      case Tag::Ratio: h.write_f64(v.as_ratio().v.get()); break;
      case Tag::Relative:
        h.write_f64(v.as_relative().rel.v.get());
        h.write_f64(v.as_relative().abs.abs.pt.get());
        h.write_f64(v.as_relative().abs.em.v.get());
        break;
      case Tag::Fraction: h.write_f64(v.as_fraction().v.get()); break;
      case Tag::Color: {
        const Color c = v.as_color();
        const ColorOps* ops = color_ops_of(v);
        // Without a hash hook the components go in by bit pattern, so 0.0 and -0.0 count as
        // different.
        if (ops && ops->hash) {
          with_sink([&](HashSink& sink) { ops->hash(c, sink); });
        } else {
          h.write_i64(c.space);
          for (float f : c.components) h.write_u32(std::bit_cast<std::uint32_t>(f));
        }
        break;
      }
      case Tag::Gradient:
      case Tag::Pattern:
      case Tag::Plugin:
      case Tag::Dyn: record(v.record()); break;
      case Tag::Styles:
        if (v.record()) {
          record(v.record());
        } else {
          h.write_size(0);
        }
        break;
      case Tag::Symbol:
        with_sink([&](HashSink& sink) { v.as_symbol().hash_into(sink); });
        break;
      case Tag::Version: {
        const Version& ver = v.as_version();
        h.write_size(ver.size());
        // Components are packed as four bytes each, lowest byte first on every machine, and sent
        // in blocks of 16. Eighteen components give one write of 64 bytes and a last one of 8;
        // sixteen give 64 and then an empty write.
        unsigned char bytes[64];
        std::size_t n = 0;
        for (std::uint32_t c : ver) {
          for (int i = 0; i < 4; ++i) bytes[n++] = static_cast<unsigned char>(c >> (8 * i));
          if (n == sizeof bytes) {
            h.write(bytes, n);
            n = 0;
          }
        }
        h.write(bytes, n);
        break;
      }
      case Tag::Str: h.write_str(v.as_str().view()); break;
      case Tag::Bytes: h.write_u128(v.as_bytes().digest()); break;
      // By the label's text: interned ids depend on the order in which names were first seen.
      case Tag::Label: h.write_str(pico_str_resolve(v.as_label().name)); break;
      case Tag::Datetime: {
        const Datetime& d = v.as_datetime();
        h.write_i64(static_cast<std::int64_t>(d.kind));
        // The kind written above tells which fields follow, so a date and a time cannot be
        // mistaken for each other.
        if (d.has_date()) {
          h.write_u32(static_cast<std::uint32_t>(d.year));
          h.write_u8(d.month);
          h.write_u8(d.day);
        }
        if (d.has_time()) {
          h.write_u8(d.hour);
          h.write_u8(d.minute);
          h.write_u8(d.second);
          h.write_u32(d.nanosecond);
        }
        break;
      }
      case Tag::Duration:
        h.write_i64(v.as_duration().seconds);
        h.write_u32(static_cast<std::uint32_t>(v.as_duration().nanoseconds));
        break;
      case Tag::Content:
        content(v.as_content());
        break;
      case Tag::Array:
      case Tag::Dict: break;  // walked by value()
      case Tag::Func: func(v.as_func()); break;
      case Tag::Args: args(v.as_args()); break;
      // By name: the type records are unique by name.
      case Tag::Type: h.write_str(v.as_type().name); break;
      case Tag::Module: module(v.as_module()); break;
    }
  }

  void content(const Content& c) {
    // Empty content adds only its span. The span counts, so content that differs in nothing else
    // still feeds differently.
    if (c) with_sink([&](HashSink& sink) { content_hash_record(c, sink); });
    h.write_u64(c.span().raw());
  }

  void func(const Function& outer) {
    // A chain of partial applications feeds as the recursive form would (form, inner function,
    // captured arguments, span), walked in a loop.
    std::vector<const Function*> chain;
    const Function* f = &outer;
    while (f->form() == Function::Form::Partial) {
      h.write_i64(static_cast<std::int64_t>(f->form()));
      chain.push_back(f);
      f = f->partial_inner();
    }
    h.write_i64(static_cast<std::int64_t>(f->form()));
    switch (f->form()) {
      case Function::Form::Native: h.write_str(f->native_desc()->qualified_name); break;
      case Function::Form::Element: h.write_str(f->element_desc()->qualified_name); break;
      case Function::Form::Closure: record(f->closure_record()); break;
      // Not reached: the loop above ends only at a form other than Partial.
      case Function::Form::Partial: break;
    }
    h.write_u64(f->span().raw());
    // Walked backwards because recursion would finish the innermost application first: if g is a
    // partial of f and k a partial of g, the arguments and span of g come before those of k.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      args(*(*it)->partial_args());
      h.write_u64((*it)->span().raw());
    }
  }

  void args(const Arguments& a) {
    h.write_u64(a.span.raw());
    h.write_size(a.items.size());
    for (const ArgItem& item : a.items) {
      h.write_u64(item.span.raw());
      if (item.name) {
        h.write_i64(1);
        h.write_str(item.name->view());
      } else {
        h.write_i64(0);
      }
      // This starts a new walk with its own stack, so nesting through argument lists, unlike
      // nesting of plain arrays, does use the call stack.
      value(item.value);
      h.write_u64(item.value_span.raw());
    }
  }

  void scope(const Scope& s) {
    h.write_size(s.size());
    for (const Binding& b : s.bindings()) {
      h.write_str(b.name.view());
      value(b.value);
      // A normal binding is 0; a captured one is 1 followed by what captured it, 0 for a function
      // and 1 for a context.
      switch (b.kind) {
        case BindingKind::Normal: h.write_size(0); break;
        case BindingKind::CapturedByFunction:
          h.write_size(1);
          h.write_size(0);
          break;
        case BindingKind::CapturedByContext:
          h.write_size(1);
          h.write_size(1);
          break;
      }
      category(b.category);
    }
    h.write_u8(s.marked() ? 1 : 0);
    category(s.category());
  }

  void module(const Module& m) {
    h.write_str(m.name().view());
    scope(module_scope(m));
    const Content& c = module_content(m);
    if (c) with_sink([&](HashSink& sink) { content_hash_record(c, sink); });
    h.write_u64(c.span().raw());
  }
};

}  // namespace

// Only feeds and does not finish, so the caller can write more to the same hasher before or after.
void value_hash(const Value& value, Hasher& hasher) { Feeder<Hasher>{hasher}.value(value); }
void value_hash(const Value& value, HashSink& sink) { Feeder<HashSink>{sink}.value(value); }

Hash128 value_hash128(const Value& value) {
  Hasher h;
  value_hash(value, h);
  return h.finish();
}

// These four feed the bare part without a value tag, so func_hash of a function does not match
// value_hash of a value that holds it.
void scope_hash(const Scope& scope, HashSink& sink) { Feeder<HashSink>{sink}.scope(scope); }
void module_hash(const Module& module, HashSink& sink) { Feeder<HashSink>{sink}.module(module); }
void func_hash(const Function& func, HashSink& sink) { Feeder<HashSink>{sink}.func(func); }
void args_hash(const Arguments& args, HashSink& sink) { Feeder<HashSink>{sink}.args(args); }

}  // namespace zarvo
