// SVG pictures: the shape library renders them as a one-page PDF; its page becomes a form that
// draws the picture into the unit square, with every object it reaches copied into a chunk
// that the image writer renumbers into the file.

// The reader's old pointer type is not used here.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <deque>
#include <map>
#include <stdexcept>

#include "context.h"
#include "image.h"

namespace zarvo::pdf {

namespace {

// Nesting of direct values beyond this is refused rather than followed.
constexpr int kMaxNesting = 64;

class ChunkBuilder {
 public:
  std::vector<ChunkObject> objects;

  // The chunk number of an indirect object, queued for copying the first time it is met.
  std::size_t number_of(QPDFObjectHandle h) {
    const QPDFObjGen og = h.getObjGen();
    auto it = numbers_.find(og);
    if (it != numbers_.end()) return it->second;
    const std::size_t n = numbers_.size() + 1;
    numbers_.emplace(og, n);
    queue_.push_back(h);
    return n;
  }

  // Copies `root` and every object it reaches that no earlier root reached; its chunk number.
  std::size_t run(QPDFObjectHandle root) {
    const std::size_t root_number = number_of(root);
    while (!queue_.empty()) {
      QPDFObjectHandle h = queue_.front();
      queue_.pop_front();
      const std::size_t n = numbers_.at(h.getObjGen());
      if (objects.size() < n) objects.resize(n);
      if (h.isStream()) {
        std::string entries;
        QPDFObjectHandle dict = h.getDict();
        bool first = true;
        for (const std::string& key : dict.getKeys()) {
          if (key == "/Length") continue;
          if (!first) entries += "\n  ";
          first = false;
          write_name(entries, key.substr(1));
          entries += ' ';
          value(dict.getKey(key), entries, 0);
        }
        std::string text = std::move(entries);
        auto data = h.getRawStreamData();
        ChunkObject filled;
        filled.text = std::move(text);
        filled.stream = std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        objects[n - 1] = std::move(filled);
      } else {
        std::string text;
        value(h, text, 0, /*top=*/true);
        objects[n - 1].text = std::move(text);
      }
    }
    return root_number;
  }

 private:
  void value(QPDFObjectHandle h, std::string& out, int depth, bool top = false) {
    if (depth > kMaxNesting) throw std::runtime_error("the picture nests too deeply");
    if (!top && h.isIndirect()) {
      out += '\x01';
      out += std::to_string(number_of(h));
      out += '\x02';
      return;
    }
    if (h.isNull()) {
      out += "null";
    } else if (h.isBool()) {
      out += h.getBoolValue() ? "true" : "false";
    } else if (h.isInteger()) {
      out += std::to_string(h.getIntValue());
    } else if (h.isReal()) {
      write_f32(out, static_cast<float>(h.getNumericValue()));
    } else if (h.isName()) {
      write_name(out, h.getName().substr(1));
    } else if (h.isString()) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '<';
      for (unsigned char c : h.getStringValue()) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
      out += '>';
    } else if (h.isArray()) {
      out += '[';
      const int n = h.getArrayNItems();
      for (int i = 0; i < n; ++i) {
        if (i) out += ' ';
        value(h.getArrayItem(i), out, depth + 1);
      }
      out += ']';
    } else if (h.isDictionary()) {
      out += "<<";
      for (const std::string& key : h.getKeys()) {
        out += ' ';
        write_name(out, key.substr(1));
        out += ' ';
        value(h.getKey(key), out, depth + 1);
      }
      out += " >>";
    } else {
      out += "null";
    }
  }

  std::map<QPDFObjGen, std::size_t> numbers_;
  std::deque<QPDFObjectHandle> queue_;
};

// The form that draws a rendered page into the unit square, copied into the chunk with what it
// reaches; its chunk number.
std::size_t add_page_form(ChunkBuilder& chunk, QPDFPageObjectHelper page) {
  QPDFObjectHandle fx = page.getFormXObjectForPage(false);
  QPDFObjectHandle box = fx.getDict().getKey("/BBox");
  double x0 = 0, y0 = 0, x1 = 1, y1 = 1;
  if (box.isArray() && box.getArrayNItems() == 4) {
    x0 = box.getArrayItem(0).getNumericValue();
    y0 = box.getArrayItem(1).getNumericValue();
    x1 = box.getArrayItem(2).getNumericValue();
    y1 = box.getArrayItem(3).getNumericValue();
  }
  const double w = x1 - x0 > 0 ? x1 - x0 : 1, h = y1 - y0 > 0 ? y1 - y0 : 1;
  fx.getDict().replaceKey("/Matrix", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                         QPDFObjectHandle::newReal(1 / w, 8), QPDFObjectHandle::newInteger(0),
                                         QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newReal(1 / h, 8),
                                         QPDFObjectHandle::newReal(-x0 / w, 8), QPDFObjectHandle::newReal(-y0 / h, 8)}));
  return chunk.run(fx);
}

// What the author should know of a picture drawn all the same.
std::string drawing_warning(const SvgImage& svg) {
  const double scale = svg_render_pdf_scale(svg);
  if (scale >= 1) return {};
  return "an SVG picture's filters were drawn at " + std::to_string(static_cast<int>(std::max(scale * 100, 1.0))) +
         "% of its resolution, as they would take too long at full size";
}

}  // namespace

EncodedForm encode_svg(const SvgImage& svg) {
  EncodedForm form;
  StrResult<std::string> rendered = svg_render_pdf(svg);
  // Not drawn in the time the writing has left: the writing stops at its time limit.
  if (!rendered && rendered.error().view() == kImageDecodeStopped) throw WritingTimeUp{};
  if (!rendered) {
    form.error = rendered.error().str();
    return form;
  }
  try {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("svg", rendered->data(), rendered->size());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(q).getAllPages();
    if (pages.empty()) {
      form.error = "the rendered picture has no page";
      return form;
    }
    ChunkBuilder chunk;
    add_page_form(chunk, pages[0]);
    form.objects = std::move(chunk.objects);
    form.warning = drawing_warning(svg);
  } catch (const std::bad_alloc&) {
    throw;  // (the writing's memory error)
  } catch (const std::exception& e) {
    form.objects.clear();
    form.error = e.what();
  }
  return form;
}

EncodedForms encode_svgs(std::span<const SvgImage* const> svgs) {
  EncodedForms forms;
  forms.roots.assign(svgs.size(), 0);
  forms.errors.resize(svgs.size());
  forms.warnings.resize(svgs.size());
  StrResult<SvgPdfPages> rendered = svg_render_pdf_pages(svgs);
  if (!rendered && rendered.error().view() == kImageDecodeStopped) throw WritingTimeUp{};
  const auto fail_all = [&](const std::string& error) {
    forms.objects.clear();
    std::fill(forms.roots.begin(), forms.roots.end(), 0);
    std::fill(forms.errors.begin(), forms.errors.end(), error);
  };
  if (!rendered) {
    fail_all(rendered.error().str());
    return forms;
  }
  if (rendered->pdf.empty()) {
    // None of them drawn: each has its message.
    for (std::size_t k = 0; k < svgs.size(); ++k) forms.errors[k] = rendered->errors[k].str();
    return forms;
  }
  try {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("svg", rendered->pdf.data(), rendered->pdf.size());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(q).getAllPages();
    if (pages.size() != svgs.size()) {
      fail_all("the rendered pictures have " + std::to_string(pages.size()) + " pages");
      return forms;
    }
    ChunkBuilder chunk;
    for (std::size_t k = 0; k < svgs.size(); ++k) {
      if (!rendered->errors[k].view().empty()) {
        forms.errors[k] = rendered->errors[k].str();
        continue;
      }
      forms.roots[k] = add_page_form(chunk, pages[k]);
      forms.warnings[k] = drawing_warning(*svgs[k]);
    }
    forms.objects = std::move(chunk.objects);
  } catch (const std::bad_alloc&) {
    throw;  // (the writing's memory error)
  } catch (const std::exception& e) {
    fail_all(e.what());
  }
  return forms;
}

}  // namespace zarvo::pdf
