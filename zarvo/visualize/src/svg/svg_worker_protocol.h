#pragma once

// What the engine and the SVG worker (the program that parses and draws untrusted SVG pictures
// in processes of its own) say to each other. The worker is started once: it loads the
// renderer's libraries and then, for each request, makes a process of its own (a fork): the
// engine sends it the memory limit with one end of a fresh socket, and it answers with the new
// process's id and a descriptor of it (to kill it by). Over that socket the engine sends one
// request and closes its side for writing; the process answers with records as it goes, so that
// the engine knows which picture it was drawing when it had to be stopped, and ends. Numbers are
// little-endian; texts and byte strings carry their length first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarvo/utils/str.h"

namespace zarvo::svg {

// The worker program's file name; it lives beside the engine's executables.
inline constexpr std::string_view kWorkerProgram = "zarvo-svg-worker";

enum class WorkerTask : std::uint8_t {
  Measure = 1,  // parse one picture: its size ('S') or why it cannot be parsed ('E')
  Pdf = 2,      // draw the pictures as the pages of one PDF: a 'P' per page, then 'D'
  Pixels = 3,   // draw one picture into pixels: 'X', or 'E'
};

// The message of an 'E' or 'P' record where the renderer ran out of the worker's memory (which
// the engine words as the picture's share).
inline constexpr std::string_view kWorkerOutOfMemory = "\x01out of memory";

// One picture of a request: its text (decided for the engine's language, uncompressed) and
// what it is drawn with.
struct WorkerPicture {
  std::string text;
  bool skip = false;  // (Pdf) an empty page stands for a picture that is not drawn
  double page_width = 1, page_height = 1;  // (Pdf, Pixels) the viewport the picture fills
  std::uint32_t pixel_width = 0, pixel_height = 0;  // (Pixels) the surface
  bool has_text = false;  // drawn with the fonts below
  std::vector<Str> backups, named;  // families backing up every family, and those it names
  std::vector<std::uint32_t> faces;  // indices of the request's faces it may use
};

struct WorkerRequest {
  WorkerTask task = WorkerTask::Measure;
  std::vector<std::string> faces;  // font files, each once
  std::vector<WorkerPicture> pictures;
};

std::string encode_worker_request(const WorkerRequest& request);
std::optional<WorkerRequest> decode_worker_request(std::string_view data);

// A record of the worker's answer: a kind letter and its payload.
struct WorkerRecord {
  char kind = 0;
  std::string payload;
};
// The record as the worker writes it.
std::string encode_worker_record(char kind, std::string_view payload);
// Takes the complete records off the front of `data`.
std::vector<WorkerRecord> take_worker_records(std::string& data);

// Whether a record ends the answer to a request.
bool final_worker_record(char kind) noexcept;

// The size of an 'S' record: nothing unless both sides are finite and positive. (The worker
// parses hostile pictures, so what it says is checked as any other input is.)
std::optional<std::pair<double, double>> worker_size(const WorkerRecord& record);
// The samples of an 'X' record (four bytes a pixel): nothing unless they fill the surface of
// `width` by `height` pixels that was asked for.
std::optional<std::string_view> worker_pixels(const WorkerRecord& record, std::uint32_t width, std::uint32_t height);

// A message of a few bytes with a descriptor (-1: none), over a Unix socket.
bool send_with_descriptor(int socket, std::string_view bytes, int descriptor);
// Reads a message of `size` bytes and the descriptor it carries (-1 if none); nothing when the
// other side has gone or the message is short.
std::optional<std::pair<std::string, int>> receive_with_descriptor(int socket, std::size_t size);

// The fields of payloads, written and read in order.
class PayloadWriter {
 public:
  PayloadWriter& u32(std::uint32_t v);
  PayloadWriter& u64(std::uint64_t v);
  PayloadWriter& f64(double v);
  PayloadWriter& bytes(std::string_view v);
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

class PayloadReader {
 public:
  explicit PayloadReader(std::string_view data) : rest_(data) {}
  std::optional<std::uint32_t> u32();
  std::optional<std::uint64_t> u64();
  std::optional<double> f64();
  std::optional<std::string_view> bytes();

 private:
  std::string_view rest_;
};

}  // namespace zarvo::svg
