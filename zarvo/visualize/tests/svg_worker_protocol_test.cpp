#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "src/svg/svg_worker_protocol.h"

namespace zarvo::test {
namespace {

using svg::PayloadWriter;
using svg::WorkerRecord;

// The worker parses hostile pictures: the engine reads its answer as it reads any input, and a
// worker that is killed half-way or writes garbage ends in a message, never in a crash.
TEST(SvgWorkerProtocol, RecordsAreTakenOnlyWhenComplete) {
  const std::string two = svg::encode_worker_record('P', "") + svg::encode_worker_record('D', "%PDF");
  for (std::size_t cut = 0; cut <= two.size(); ++cut) {
    std::string data = two.substr(0, cut);
    const std::vector<WorkerRecord> records = svg::take_worker_records(data);
    const std::size_t complete = cut < 9 ? 0 : cut < two.size() ? 1 : 2;
    ASSERT_EQ(records.size(), complete) << cut;
    EXPECT_EQ(data.size(), cut - (complete == 0 ? 0 : complete == 1 ? 9 : two.size())) << cut;
  }
  // A length beyond what was sent, or beyond any field, is waited on and never read past.
  for (const std::uint64_t length : {std::uint64_t{100}, std::uint64_t{1} << 40, ~std::uint64_t{0}}) {
    std::string data(1, 'X');
    for (int i = 0; i < 8; ++i) data += static_cast<char>((length >> (8 * i)) & 0xFF);
    data += "abc";
    EXPECT_TRUE(svg::take_worker_records(data).empty());
    EXPECT_EQ(data.size(), 12u);
  }
}

TEST(SvgWorkerProtocol, TruncatedRequestsAreRefused) {
  svg::WorkerRequest request;
  request.task = svg::WorkerTask::Pdf;
  request.faces = {"face"};
  svg::WorkerPicture& picture = request.pictures.emplace_back();
  picture.text = "<svg/>";
  picture.backups = {Str("Serif")};
  picture.faces = {0};
  const std::string whole = svg::encode_worker_request(request);
  ASSERT_TRUE(svg::decode_worker_request(whole));
  for (std::size_t cut = 0; cut < whole.size(); ++cut) EXPECT_FALSE(svg::decode_worker_request(whole.substr(0, cut))) << cut;
}

TEST(SvgWorkerProtocol, SizesAreTakenOnlyWhenAPictureCanHaveThem) {
  constexpr double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    char kind;
    std::string payload;
    bool taken;
  };
  const Case cases[] = {
      {'S', PayloadWriter().f64(20).f64(10).take(), true},
      {'S', PayloadWriter().f64(20).take(), false},
      {'S', "", false},
      {'X', PayloadWriter().f64(20).f64(10).take(), false},
      {'S', PayloadWriter().f64(nan).f64(10).take(), false},
      {'S', PayloadWriter().f64(20).f64(inf).take(), false},
      {'S', PayloadWriter().f64(0).f64(10).take(), false},
      {'S', PayloadWriter().f64(-20).f64(10).take(), false},
  };
  for (const Case& c : cases) {
    const auto size = svg::worker_size(WorkerRecord{c.kind, c.payload});
    EXPECT_EQ(size.has_value(), c.taken) << c.kind << c.payload.size();
    if (size) {
      EXPECT_EQ(*size, std::pair(20.0, 10.0));
    }
  }
}

TEST(SvgWorkerProtocol, PixelsAreTakenOnlyWhenTheyFillTheSurfaceAskedFor) {
  const std::string filled(2 * 3 * 4, '\x7f');
  struct Case {
    std::string payload;
    bool taken;
  };
  const Case cases[] = {
      {PayloadWriter().u32(2).u32(3).bytes(filled).take(), true},
      {PayloadWriter().u32(2).u32(3).bytes(filled.substr(1)).take(), false},
      {PayloadWriter().u32(3).u32(2).bytes(filled).take(), false},
      {PayloadWriter().u32(2).u32(3).take(), false},
      // Dimensions whose product of samples wraps to what was sent (none) in 64 bits.
      {PayloadWriter().u32(1u << 31).u32(1u << 31).bytes("").take(), false},
  };
  for (const Case& c : cases) {
    const auto samples = svg::worker_pixels(WorkerRecord{'X', c.payload}, 2, 3);
    EXPECT_EQ(samples.has_value(), c.taken) << c.payload.size();
    if (samples) {
      EXPECT_EQ(*samples, filled);
    }
  }
  // (the same check holds for whatever surface was asked for)
  EXPECT_FALSE(svg::worker_pixels(WorkerRecord{'X', PayloadWriter().u32(1u << 31).u32(1u << 31).bytes("").take()}, 1u << 31, 1u << 31));
  EXPECT_FALSE(svg::worker_pixels(WorkerRecord{'S', PayloadWriter().u32(2).u32(3).bytes(filled).take()}, 2, 3));
}

}  // namespace
}  // namespace zarvo::test
