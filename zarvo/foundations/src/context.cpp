/*
 * Gives built-in functions the current location and styles, and records what they read. The
 * accessors go through access, which notes the kind of access together with a hash of its outcome,
 * and then return the value or context_error. A failed lookup is noted like a successful one,
 * because a result that hung on the context being unknown can change once it is known. The here
 * function is built on context_location and adds the call's span to the error.
 */
#include "zarvo/foundations/context.h"

#include "zarvo/foundations/native_frame.h"

namespace zarvo {

HintedError context_error() {
  return HintedError{Str("can only be used when context is known"),
                     {Str("try wrapping this in a `context` expression"),
                      Str("the `context` expression should wrap everything that depends on this function")}};
}

namespace {

// The leading 1 marks a failure where the successful cases write 0, so the two outcomes stay
// apart. The hint count fixes where the list of hints ends.
void hash_error(HashSink& sink, const HintedError& error) {
  sink.write_u8(1);
  sink.write_str(error.message.view());
  sink.write_size(error.hints.size());
  for (const Str& hint : error.hints) sink.write_str(hint.view());
}

void hash_location(HashSink& sink, const Location& location) {
  sink.write_u8(0);
  sink.write_u128(location.hash);
  sink.write_u64(location.disambiguator);
  sink.write_u64(location.variant);
}

}  // namespace

Hash128 context_outcome_hash(const TrackedContext& context, ContextAccess access) {
  Hasher h;
  HashSinkFor<Hasher> sink(h);
  switch (access) {
    case ContextAccess::Location:
      if (context.location) {
        hash_location(sink, *context.location);
      } else {
        // This is the same error that the accessor returns, so the recorded outcome matches what
        // the caller saw.
        hash_error(sink, context_error());
      }
      break;
    case ContextAccess::Styles:
      if (context.styles) {
        sink.write_u8(0);
        style_chain_hash(*context.styles, sink);
      } else {
        hash_error(sink, context_error());
      }
      break;
    case ContextAccess::Introspect:
      // Whether something is known is hashed, not what, so going from one known location to
      // another leaves this outcome unchanged.
      if (context.location || context.styles) {
        sink.write_u8(0);
      } else {
        hash_error(sink, context_error());
      }
      break;
  }
  return h.finish();
}

namespace {

// Used for a null Context, so the accessors need no null check and end in the usual error.
const TrackedContext kNothingKnown{};

const TrackedContext& value_of(const Context* context) noexcept {
  return context ? context->tracked.untracked() : kNothingKnown;
}

// Records the access (once per constraint) and gives the context it was made on.
const TrackedContext& access(const Context* context, ContextAccess what) {
  const TrackedContext& value = value_of(context);
  // A null Context has nothing to record on, so the access is then answered without a trace.
  if (context) context->tracked.record_with(what, [&] { return context_outcome_hash(value, what); });
  return value;
}

}  // namespace

HintedResult<Location> context_location(const Context* context) {
  const TrackedContext& value = access(context, ContextAccess::Location);
  if (!value.location) return std::unexpected(context_error());
  return *value.location;
}

// The chain is returned by pointer, not copied, so the caller may use it only while the chain
// behind the context lives.
HintedResult<const StyleChain*> context_styles(const Context* context) {
  const TrackedContext& value = access(context, ContextAccess::Styles);
  if (!value.styles) return std::unexpected(context_error());
  return value.styles;
}

HintedResult<void> context_introspect(const Context* context) {
  const TrackedContext& value = access(context, ContextAccess::Introspect);
  if (!value.location && !value.styles) return std::unexpected(context_error());
  return {};
}

namespace {

// Takes no arguments: any argument is refused before the context is asked.
SourceResult<Value> here_call(Engine*, Context* context, Arguments& args) {
  ZARVO_TRY_VOID(args_finish_moved(args));
  auto location = context_location(context);
  if (!location) return std::unexpected(hinted_error_at_span(args.span, location.error()));
  return location_value(*location);
}

ParamList no_params() { return {}; }
InputSpec returns_location() { return InputSpec::of(kLocationType); }

}  // namespace

const FuncDescriptor kHereFunc{
    .call = &here_call,
    .name = "here",
    .qualified_name = "here",
    .title = "Here",
    .docs = "Provides the current location in the document.\n\n"
            "You can think of `here` as a low-level building block that directly extracts the current location "
            "from the active context. Some other functions use it internally: For instance, `counter.get()` is "
            "equivalent to `counter.at(here())`.\n\n"
            "Within show rules on locatable elements, `here()` will match the location of the shown element.",
    .scope = Lazy(&scope_new),
    .params = Lazy(&no_params),
    .returns = Lazy(&returns_location),
    .contextual = true};

}  // namespace zarvo
