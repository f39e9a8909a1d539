#pragma once

// Our own PDF object writer: it appends objects to one byte buffer, records each object's
// offset for the cross-reference table and writes values in one fixed form. Numbers are
// single-precision floats printed in the shortest fixed form that reads back the same value
// (integral ones without a fraction); values that are not finite never reach the file
// (NaN becomes 0, infinities the largest float), since readers refuse them.
//
// Dictionaries and arrays are small writer handles on the buffer: they write their opening
// bracket when made and their closing one when finished or destroyed, so keys land in the
// order the caller writes them. A destructor never lets a failure out: while an exception
// passes it writes nothing, and when its own closing bracket finds no memory it marks the work
// as failed (see writing_failed) instead. A stream is finished only by an explicit call, since
// finishing it copies its data; the file refuses to end with an object left open.

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::pdf {

// An indirect object number (generation 0).
struct Ref {
  std::int32_t num = 0;
  friend bool operator==(Ref, Ref) = default;
};

// Number formatting shared by objects and content streams.
void write_f32(std::string& out, float v);
// The longest number write_f32 writes (the fixed form of the smallest float has 47 digits).
inline constexpr std::size_t kMaxF32Chars = 64;
// The same into a buffer with room for kMaxF32Chars; returns the end.
char* write_f32(char* at, float v) noexcept;
void write_i32(std::string& out, std::int32_t v);
// A name with its slash; bytes outside the regular characters become #xx.
void write_name(std::string& out, std::string_view name);
// A literal byte string, with the delimiters and line ends escaped.
void write_string(std::string& out, std::string_view bytes);
// A text string: PDFDocEncoding when every character is printable ASCII, else UTF-16BE with
// its byte-order mark (as a hexadecimal string).
void write_text_string(std::string& out, std::string_view utf8);
// The UTF-16BE code units of a UTF-8 text as upper-case hexadecimal digits (a broken
// sequence as U+FFFD).
void write_utf16be_hex(std::string& out, std::string_view utf8);
// 7-bit ASCII for a URI: bytes outside printable ASCII, spaces and the characters that are
// never valid in a URI become %XX.
std::string uri_to_ascii(std::string_view url);

class Array;
class Dict;

// Whether a closing bracket that a destructor wrote found no memory on this thread since the
// last call (which clears it): the bytes written are then incomplete. The account of the work,
// if any, is marked spent at the same time.
bool take_writing_failed() noexcept;

namespace detail {
void note_writing_failed() noexcept;
// Runs a handle's finish from its destructor: not while an exception passes, and a failure
// marks the work as failed rather than leaving the destructor.
template <class Handle>
void finish_quietly(Handle& h, int exceptions_at_start) noexcept {
  if (std::uncaught_exceptions() != exceptions_at_start) return;
  try {
    h.finish();
  } catch (...) {
    note_writing_failed();
  }
}
}  // namespace detail

// A place where one value goes.
class Obj {
 public:
  explicit Obj(std::string& out) noexcept : out_(&out) {}
  void i32(std::int32_t v) { write_i32(*out_, v); }
  void f32(float v) { write_f32(*out_, v); }
  void f64(double v) { write_f32(*out_, static_cast<float>(v)); }
  void boolean(bool v) { *out_ += v ? "true" : "false"; }
  void null() { *out_ += "null"; }
  void name(std::string_view n) { write_name(*out_, n); }
  void string(std::string_view bytes) { write_string(*out_, bytes); }
  void text(std::string_view utf8) { write_text_string(*out_, utf8); }
  void ref(Ref r);
  // Bytes already in PDF syntax.
  void raw(std::string_view syntax) { *out_ += syntax; }
  Array array();
  Dict dict();

 private:
  std::string* out_;
};

class Array {
 public:
  explicit Array(std::string& out);
  Array(Array&& o) noexcept : out_(o.out_), first_(o.first_), exceptions_(o.exceptions_) { o.out_ = nullptr; }
  Array(const Array&) = delete;
  ~Array() { detail::finish_quietly(*this, exceptions_); }
  Obj push();
  Array& item_i32(std::int32_t v) { push().i32(v); return *this; }
  Array& item_f32(float v) { push().f32(v); return *this; }
  Array& item_ref(Ref r) { push().ref(r); return *this; }
  Array& item_name(std::string_view n) { push().name(n); return *this; }
  Array& items_f32(std::span<const float> vs) {
    for (float v : vs) item_f32(v);
    return *this;
  }
  void finish();

 private:
  std::string* out_;
  bool first_ = true;
  int exceptions_ = std::uncaught_exceptions();
};

class Dict {
 public:
  explicit Dict(std::string& out);
  Dict(Dict&& o) noexcept : out_(o.out_), exceptions_(o.exceptions_) { o.out_ = nullptr; }
  Dict(const Dict&) = delete;
  ~Dict() { detail::finish_quietly(*this, exceptions_); }
  Obj insert(std::string_view key);
  Dict& pair_name(std::string_view key, std::string_view n) { insert(key).name(n); return *this; }
  Dict& pair_i32(std::string_view key, std::int32_t v) { insert(key).i32(v); return *this; }
  Dict& pair_f32(std::string_view key, float v) { insert(key).f32(v); return *this; }
  Dict& pair_ref(std::string_view key, Ref r) { insert(key).ref(r); return *this; }
  Dict& pair_bool(std::string_view key, bool v) { insert(key).boolean(v); return *this; }
  // Entries already in PDF syntax ("/Key value" lines).
  void raw_entries(std::string_view entries) {
    *out_ += "\n  ";
    *out_ += entries;
  }
  void finish();

 private:
  std::string* out_;
  int exceptions_ = std::uncaught_exceptions();
};

// The six values of an affine map (sx, ky, kx, sy, tx, ty) as an array.
void write_matrix(Obj obj, double sx, double ky, double kx, double sy, double tx, double ty);

// A stream's dictionary: `/Length` is written first; the data follows when finish is called.
// Destroyed unfinished, it leaves its object open (and the file refuses to end).
class StreamDict {
 public:
  StreamDict(class PdfFile& file, Ref r, std::string_view data);
  StreamDict(StreamDict&&) = delete;
  Dict& dict() { return dict_; }
  Obj insert(std::string_view key) { return dict_.insert(key); }
  StreamDict& pair_name(std::string_view key, std::string_view n) { dict_.pair_name(key, n); return *this; }
  StreamDict& pair_i32(std::string_view key, std::int32_t v) { dict_.pair_i32(key, v); return *this; }
  StreamDict& filter_flate() { dict_.pair_name("Filter", "FlateDecode"); return *this; }
  void finish();

 private:
  class PdfFile* file_;
  std::string_view data_;
  Dict dict_;
  bool done_ = false;
};

// The whole file: header, indirect objects, cross-reference table and trailer.
class PdfFile {
 public:
  PdfFile();
  // Opens indirect object `r`; the caller writes exactly one value into the result and then
  // calls end_obj. A number is written at most once.
  Obj begin_obj(Ref r);
  void end_obj();
  Dict indirect_dict(Ref r);  // end_obj is called by finish_dict
  void finish_dict(Dict& d) {
    d.finish();
    end_obj();
  }
  // A stream object: write the extra keys into the returned dictionary; the data follows
  // when it is finished.
  StreamDict stream(Ref r, std::string_view data) { return StreamDict(*this, r, data); }

  std::string& buffer() noexcept { return buf_; }
  std::size_t len() const noexcept { return buf_.size(); }

  // Appends the cross-reference table and the trailer and hands over the bytes. Numbers that
  // were taken but never written are free entries. Throws when an object is still open or a
  // closing bracket could not be written.
  std::string finish(std::int32_t max_ref, Ref root, Ref info, std::string_view id0, std::string_view id1);

 private:
  std::string buf_;
  std::vector<std::uint64_t> offsets_;  // by object number; 0 = not written
  std::int32_t open_ = 0;               // objects begun and not ended
};

// One content stream's operators: operands separated by spaces, then the operator and a line
// feed.
class ContentBuilder {
 public:
  ContentBuilder& f(float v) {
    sep();
    write_f32(buf_, v);
    return *this;
  }
  ContentBuilder& i(std::int32_t v) {
    sep();
    write_i32(buf_, v);
    return *this;
  }
  ContentBuilder& name(std::string_view n) {
    sep();
    write_name(buf_, n);
    return *this;
  }
  ContentBuilder& string(std::string_view bytes) {
    sep();
    write_string(buf_, bytes);
    return *this;
  }
  // Operand text already in PDF syntax (arrays, dictionaries).
  ContentBuilder& raw(std::string_view syntax) {
    sep();
    buf_ += syntax;
    return *this;
  }
  void op(std::string_view op) {
    sep();
    buf_ += op;
    buf_ += '\n';
    fresh_ = true;
  }
  // Starts an operand that the caller appends to the buffer itself; returns where it starts.
  std::size_t begin_operand() {
    sep();
    return buf_.size();
  }
  std::string& buffer() noexcept { return buf_; }
  // After text appended to the buffer directly, ending with a line feed.
  void mark_fresh() noexcept { fresh_ = true; }

 private:
  void sep() {
    if (!fresh_) buf_ += ' ';
    fresh_ = false;
  }
  std::string buf_;
  bool fresh_ = true;
};

}  // namespace zarvo::pdf
