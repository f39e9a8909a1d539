/*
 * Collects what an evaluation reports (warnings, delayed errors and traced values) and answers
 * which span is being inspected in a file. The tracked functions near the end record a call when
 * the tracer is recording, then carry it out on the untracked tracer. A recorded call can be
 * hashed, have its answer computed again by `replay`, or have its effect repeated on another
 * tracer by `apply`, which goes through the same plain methods and so meets the same deduplication
 * and limit.
 */
#include "zarvo/eval/tracer.h"

#include "zarvo/foundations/value_hash.h"

namespace zarvo {

namespace {

void hash_diagnostic(Hasher& h, const Diagnostic& d) {
  hash_fields(h, static_cast<std::uint8_t>(d.severity), d.span.raw(), d.message.view());
  // The count goes in before the items, so that a hint cannot pass for a trace point in the hash.
  h.write_u64(d.hints.size());
  for (const Str& hint : d.hints) h.write_str(hint.view());
  h.write_u64(d.trace.size());
  for (const TracePoint& t : d.trace) hash_fields(h, t.span.raw(), t.what.view());
}

// The leading 1 or 0 keeps "no span" apart from every present span, whatever its raw value.
Hash128 inspected_hash(const std::optional<Span>& span) {
  return span ? hash_of(std::uint8_t{1}, span->raw()) : hash_of(std::uint8_t{0});
}

}  // namespace

Hash128 diagnostic_key_hash(const Diagnostic& d) { return hash_of(d.span.raw(), d.message.view()); }

void Tracer::warn(Diagnostic warning) {
  // Severity, hints and trace are not in the key: of two warnings with equal span and message, the
  // first stays and the second is dropped.
  if (!warnings_set_.insert(diagnostic_key_hash(warning)).second) return;
  warnings_.push_back(std::move(warning));
}

void Tracer::keep_warnings(std::size_t count) {
  while (warnings_.size() > count) {
    // The key must go with the warning, or `warn` would refuse the same one later. With 5 warnings
    // and a count of 3, the last two go; a count of 5 or more changes nothing.
    warnings_set_.erase(diagnostic_key_hash(warnings_.back()));
    warnings_.pop_back();
  }
}

void Tracer::delay(const DiagList& errors) {
  for (const Diagnostic& d : errors) delayed_.push_back(d);
}

void Tracer::value(Value value, std::optional<Styles> styles) {
  if (values_.size() >= kMaxValues) return;
  values_.push_back(TracedValue{std::move(value), std::move(styles)});
}

std::optional<Span> Tracer::inspected_in(FileId file) const {
  if (!inspected_ || inspected_->is_detached() || inspected_->id() != file) return std::nullopt;
  return inspected_;
}

void TracerCall::hash_into(Hasher& h) const {
  // The alternative's index comes first, so that calls of different kinds with like contents hash
  // apart.
  h.write_u64(op.index());
  std::visit(
      [&](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, Warn>) {
          hash_diagnostic(h, o.warning);
        } else if constexpr (std::is_same_v<T, Delay>) {
          h.write_u64(o.errors.size());
          for (const Diagnostic& d : o.errors) hash_diagnostic(h, d);
        } else if constexpr (std::is_same_v<T, Trace>) {
          value_hash(o.traced.value, h);
          h.write_u64(o.traced.styles ? 1 : 0);
          if (o.traced.styles) {
            HashSinkFor<Hasher> sink(h);
            o.traced.styles->hash_into(sink);
          }
        } else {
          h.write_u64(o.file);
        }
      },
      op);
}

Hash128 Tracking<Tracer>::replay(const Tracer& tracer, const Call& call) {
  // Only this call reads from the tracer; the others have no answer to compare.
  if (const auto* q = std::get_if<TracerCall::Inspected>(&call.op)) return inspected_hash(tracer.inspected_in(q->file));
  return Hash128{};
}

void Tracking<Tracer>::apply(Tracer& tracer, const Call& call) {
  std::visit(
      [&](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, TracerCall::Warn>) {
          tracer.warn(o.warning);
        } else if constexpr (std::is_same_v<T, TracerCall::Delay>) {
          tracer.delay(o.errors);
        } else if constexpr (std::is_same_v<T, TracerCall::Trace>) {
          tracer.value(o.traced.value, o.traced.styles);
        }
      },
      call.op);
}

void tracer_warn_tracked(const TrackedMut<Tracer>& tracer, Diagnostic warning) {
  // Recorded even if this tracer drops it as a duplicate, since another tracer may not hold it
  // yet. The record takes a copy because the next line moves the warning away.
  if (tracer.is_recording()) tracer.record(TracerCall{TracerCall::Warn{warning}}, std::uint8_t{0});
  tracer.untracked().warn(std::move(warning));
}

void tracer_delay_tracked(const TrackedMut<Tracer>& tracer, const DiagList& errors) {
  if (tracer.is_recording()) tracer.record(TracerCall{TracerCall::Delay{errors}}, std::uint8_t{0});
  tracer.untracked().delay(errors);
}

void tracer_value_tracked(const TrackedMut<Tracer>& tracer, Value value, std::optional<Styles> styles) {
  if (tracer.is_recording()) tracer.record(TracerCall{TracerCall::Trace{TracedValue{value, styles}}}, std::uint8_t{0});
  tracer.untracked().value(std::move(value), std::move(styles));
}

std::optional<Span> tracer_inspected_tracked(const TrackedMut<Tracer>& tracer, FileId file) {
  auto answer = tracer.untracked().inspected_in(file);
  tracer.record_with(TracerCall{TracerCall::Inspected{file}}, [&] { return inspected_hash(answer); });
  return answer;
}

Diagnostic warning_at(Span span, std::string_view message, std::initializer_list<std::string_view> hints) {
  Diagnostic d;
  d.severity = Severity::Warning;
  d.span = span;
  d.message = Str(message);
  for (std::string_view h : hints) d.hints.push_back(Str(h));
  return d;
}

}  // namespace zarvo
