/*
 * Turns requests and records into byte strings and back, and passes short messages with a file
 * descriptor over a Unix socket. Requests are written and read through PayloadWriter and
 * PayloadReader, so the encoder and decoder must list the same fields in the same order; the bytes
 * carry no field names or types to reveal a mismatch. Records use a simpler frame, a kind letter
 * and a length before the payload, so that they can be cut from a stream arriving in pieces.
 * Malformed requests, sizes and pixel payloads come back as nullopt, not as partial values.
 */
#include "svg/svg_worker_protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cerrno>
#include <cstring>

namespace zarvo::svg {

namespace {

// Requests and records are bounded by what a picture may hold, with room for its fonts.
constexpr std::uint64_t kMaxField = std::uint64_t{2} << 30;
constexpr std::uint32_t kRequestMagic = 0x31575a53;  // "SZW1"

// Shifting, rather than copying memory, fixes the byte order whatever the machine: 258 is written
// as 02 01 and six zero bytes.
void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The caller must have checked that eight bytes are there. The cast to unsigned char matters where
// char is signed: a byte FF would otherwise widen to all ones and overwrite the higher bytes.
std::uint64_t get_u64(std::string_view at) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i);
  return v;
}

}  // namespace

PayloadWriter& PayloadWriter::u32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  return *this;
}

PayloadWriter& PayloadWriter::u64(std::uint64_t v) {
  put_u64(out_, v);
  return *this;
}

// The bits travel unchanged, so infinities and NaN pass too; whoever reads the number has to check
// its range.
PayloadWriter& PayloadWriter::f64(double v) {
  put_u64(out_, std::bit_cast<std::uint64_t>(v));
  return *this;
}

PayloadWriter& PayloadWriter::bytes(std::string_view v) {
  put_u64(out_, v.size());
  out_ += v;
  return *this;
}

// A read that fails consumes nothing, here and in the other readers.
std::optional<std::uint32_t> PayloadReader::u32() {
  if (rest_.size() < 4) return std::nullopt;
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(rest_[i])} << (8 * i);
  rest_.remove_prefix(4);
  return v;
}

std::optional<std::uint64_t> PayloadReader::u64() {
  if (rest_.size() < 8) return std::nullopt;
  const std::uint64_t v = get_u64(rest_);
  rest_.remove_prefix(8);
  return v;
}

std::optional<double> PayloadReader::f64() {
  if (rest_.size() < 8) return std::nullopt;
  const double v = std::bit_cast<double>(get_u64(rest_));
  rest_.remove_prefix(8);
  return v;
}

std::optional<std::string_view> PayloadReader::bytes() {
  if (rest_.size() < 8) return std::nullopt;
  const std::uint64_t n = get_u64(rest_);
  // Compared by subtraction, as 8 + n could wrap for a huge n; the check above keeps the
  // subtraction from going below zero. The view returned points into the reader's input and lasts
  // only as long as that does.
  if (n > rest_.size() - 8) return std::nullopt;
  const std::string_view v = rest_.substr(8, n);
  rest_.remove_prefix(8 + n);
  return v;
}

std::string encode_worker_request(const WorkerRequest& request) {
  PayloadWriter w;
  w.u32(kRequestMagic).u32(static_cast<std::uint32_t>(request.task));
  w.u32(static_cast<std::uint32_t>(request.faces.size()));
  for (const std::string& face : request.faces) w.bytes(face);
  w.u32(static_cast<std::uint32_t>(request.pictures.size()));
  const auto names = [&](const std::vector<Str>& list) {
    w.u32(static_cast<std::uint32_t>(list.size()));
    for (const Str& s : list) w.bytes(s.view());
  };
  for (const WorkerPicture& p : request.pictures) {
    w.bytes(p.text).u32(p.skip).f64(p.page_width).f64(p.page_height).u32(p.pixel_width).u32(p.pixel_height);
    w.u32(p.has_text);
    names(p.backups);
    names(p.named);
    w.u32(static_cast<std::uint32_t>(p.faces.size()));
    for (const std::uint32_t f : p.faces) w.u32(f);
  }
  return w.take();
}

std::optional<WorkerRequest> decode_worker_request(std::string_view data) {
  PayloadReader r(data);
  WorkerRequest request;
  const auto magic = r.u32();
  const auto task = r.u32();
  // An absent magic compares unequal to the constant, so it is refused as well. The task's range
  // is checked before the cast, which keeps only eight bits: 257 would otherwise become 1,
  // Measure.
  if (magic != kRequestMagic || !task || *task < 1 || *task > 3) return std::nullopt;
  request.task = static_cast<WorkerTask>(*task);
  const auto faces = r.u32();
  if (!faces) return std::nullopt;
  // The count is not used to reserve memory. Each face takes at least its eight length bytes, so
  // an inflated count fails as soon as the data runs out.
  for (std::uint32_t k = 0; k < *faces; ++k) {
    const auto face = r.bytes();
    if (!face) return std::nullopt;
    request.faces.emplace_back(*face);
  }
  const auto names = [&](std::vector<Str>& list) {
    const auto n = r.u32();
    if (!n) return false;
    for (std::uint32_t k = 0; k < *n; ++k) {
      const auto s = r.bytes();
      if (!s) return false;
      list.emplace_back(*s);
    }
    return true;
  };
  const auto pictures = r.u32();
  if (!pictures) return std::nullopt;
  for (std::uint32_t k = 0; k < *pictures; ++k) {
    WorkerPicture p;
    const auto text = r.bytes();
    const auto skip = r.u32();
    const auto pw = r.f64(), ph = r.f64();
    const auto xw = r.u32(), xh = r.u32();
    const auto has_text = r.u32();
    if (!text || !skip || !pw || !ph || !xw || !xh || !has_text) return std::nullopt;
    p.text = std::string(*text);
    p.skip = *skip != 0;
    p.page_width = *pw, p.page_height = *ph;
    p.pixel_width = *xw, p.pixel_height = *xh;
    p.has_text = *has_text != 0;
    if (!names(p.backups) || !names(p.named)) return std::nullopt;
    const auto n = r.u32();
    if (!n) return std::nullopt;
    for (std::uint32_t f = 0; f < *n; ++f) {
      const auto face = r.u32();
      // The request's faces are decoded before its pictures, so indices can be checked here: with
      // three faces, 0 to 2 pass and 3 refuses the whole request.
      if (!face || *face >= request.faces.size()) return std::nullopt;
      p.faces.push_back(*face);
    }
    request.pictures.push_back(std::move(p));
  }
  return request;
}

std::string encode_worker_record(char kind, std::string_view payload) {
  std::string out(1, kind);
  put_u64(out, payload.size());
  out += payload;
  return out;
}

// A record's head is nine bytes: the kind and an eight-byte length. With a payload of five it
// needs 14 bytes; if only 12 have arrived, they stay in `data` for a later call, once more has
// been appended.
std::vector<WorkerRecord> take_worker_records(std::string& data) {
  std::vector<WorkerRecord> out;
  std::size_t at = 0;
  while (data.size() - at >= 9) {
    const std::uint64_t n = get_u64(std::string_view(data).substr(at + 1));
    if (n > kMaxField || n > data.size() - at - 9) break;
    out.push_back({data[at], data.substr(at + 9, n)});
    at += 9 + n;
  }
  // Erased once after the loop, so the remaining bytes are moved a single time however many
  // records were taken.
  data.erase(0, at);
  return out;
}

// 'P' is not among them, as more pages or the closing 'D' follow it.
bool final_worker_record(char kind) noexcept { return kind == 'S' || kind == 'E' || kind == 'D' || kind == 'X'; }

std::optional<std::pair<double, double>> worker_size(const WorkerRecord& record) {
  if (record.kind != 'S') return std::nullopt;
  PayloadReader r(record.payload);
  const std::optional<double> width = r.f64(), height = r.f64();
  if (!width || !height || !(std::isfinite(*width) && std::isfinite(*height) && *width > 0 && *height > 0))
    return std::nullopt;
  return std::pair(*width, *height);
}

// A surface of 10 by 20 pixels needs exactly 800 bytes of samples. The view returned points into
// the record's payload, so the record must outlive it.
std::optional<std::string_view> worker_pixels(const WorkerRecord& record, std::uint32_t width, std::uint32_t height) {
  if (record.kind != 'X') return std::nullopt;
  PayloadReader r(record.payload);
  const auto w = r.u32(), h = r.u32();
  const auto samples = r.bytes();
  // (two 32-bit numbers multiply without wrapping in 64 bits; four times their product may not)
  if (!w || !h || !samples || *w != width || *h != height || samples->size() % 4 != 0 ||
      samples->size() / 4 != std::uint64_t{width} * height)
    return std::nullopt;
  return samples;
}

bool send_with_descriptor(int socket, std::string_view bytes, int descriptor) {
  iovec data{const_cast<char*>(bytes.data()), bytes.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  // Without a descriptor the control fields stay empty and only the bytes are sent.
  if (descriptor >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
  }
  for (;;) {
    // MSG_NOSIGNAL makes a closed peer an ordinary error instead of a SIGPIPE that could end the
    // process. A signal's interruption is retried; a partial send counts as failure.
    const ssize_t n = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(bytes.size());
  }
}

std::optional<std::pair<std::string, int>> receive_with_descriptor(int socket, std::size_t size) {
  std::string bytes(size, '\0');
  iovec data{bytes.data(), bytes.size()};
  // Zeroed so that, when recvmsg fails, the scan below finds no header that matches.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n = 0;
  // MSG_CMSG_CLOEXEC marks the descriptor as it arrives, leaving no moment in which another
  // thread's exec could inherit it.
  while ((n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  int descriptor = -1;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) std::memcpy(&descriptor, CMSG_DATA(header), sizeof(int));
  if (n != static_cast<ssize_t>(size)) {
    // The caller gets nothing on this path, so a descriptor that came with a short message has to
    // be closed here or it would leak. On success the caller owns it.
    if (descriptor >= 0) ::close(descriptor);
    return std::nullopt;
  }
  return std::pair(std::move(bytes), descriptor);
}

}  // namespace zarvo::svg
