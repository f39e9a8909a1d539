#include <gtest/gtest.h>

#include "pdf_test_support.h"
#include "zarvo/layout/frame.h"

namespace zarvo::pdf::testing {
namespace {

std::string export_pages(std::vector<Frame>& frames, PdfDocumentInfo info = {}, const PdfIntrospection* intro = nullptr,
                         PdfOptions options = {}) {
  PdfDocument doc;
  for (std::size_t i = 0; i < frames.size(); ++i) doc.pages.push_back(PdfPage{&frames[i], nullptr, i + 1});
  doc.info = std::move(info);
  doc.introspection = intro;
  auto out = pdf_export(doc, options);
  EXPECT_TRUE(out.has_value());
  return out ? out->bytes : std::string();
}

TEST(PdfDocument, EmptyPagesPassTheReaders) {
  std::vector<Frame> frames{frame_new(Size::of(595, 842), FrameKind::Hard), frame_new(Size::of(300, 400), FrameKind::Hard)};
  const std::string pdf = export_pages(frames);
  ASSERT_TRUE(pdf.starts_with("%PDF-1.7\n%\x80\x80\x80\x80\n"));
  if (have_tool("qpdf")) {
    const ToolRun r = run_on_pdf(pdf, "qpdf --check {}");
    EXPECT_EQ(r.status, 0) << r.output;
  }
  if (have_tool("gs")) {
    const ToolRun r = run_on_pdf(pdf, "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage {}");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
  }
  if (have_tool("mutool")) {
    const ToolRun r = run_on_pdf(pdf, "mutool draw -o /dev/null -F png {}");
    EXPECT_EQ(r.status, 0) << r.output;
  }
}

}  // namespace
}  // namespace zarvo::pdf::testing
