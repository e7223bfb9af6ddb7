#pragma once
// Opens a PDF with MuPDF for tests: its page count, the text of each page, and the warnings
// MuPDF gave (a damaged cross-reference table, for one, makes it warn and repair).

#include <mupdf/fitz.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sparescope::tools::testing {

struct PdfContent {
  bool opened = false;
  std::string error;
  std::vector<std::string> pages;  // extracted text, one entry per page
  std::vector<std::string> warnings;
};

inline PdfContent ReadPdf(const std::vector<std::uint8_t>& bytes) {
  PdfContent content;
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
  if (!ctx) {
    content.error = "no MuPDF context";
    return content;
  }
  fz_set_warning_callback(
      ctx,
      [](void* user, const char* message) {
        static_cast<PdfContent*>(user)->warnings.emplace_back(message);
      },
      &content);
  fz_buffer* buffer = nullptr;
  fz_stream* stream = nullptr;
  fz_document* doc = nullptr;
  fz_var(buffer);
  fz_var(stream);
  fz_var(doc);
  fz_try(ctx) {
    fz_register_document_handlers(ctx);
    buffer = fz_new_buffer_from_copied_data(ctx, bytes.data(), bytes.size());
    stream = fz_open_buffer(ctx, buffer);
    doc = fz_open_document_with_stream(ctx, "application/pdf", stream);
    const int count = fz_count_pages(ctx, doc);
    for (int i = 0; i < count; ++i) {
      fz_page* page = fz_load_page(ctx, doc, i);
      fz_stext_page* text = fz_new_stext_page_from_page(ctx, page, nullptr);
      fz_buffer* out = fz_new_buffer_from_stext_page(ctx, text);
      content.pages.emplace_back(fz_string_from_buffer(ctx, out));
      fz_drop_buffer(ctx, out);
      fz_drop_stext_page(ctx, text);
      fz_drop_page(ctx, page);
    }
    content.opened = true;
  }
  fz_always(ctx) {
    fz_drop_document(ctx, doc);
    fz_drop_stream(ctx, stream);
    fz_drop_buffer(ctx, buffer);
  }
  fz_catch(ctx) {
    content.error = fz_caught_message(ctx);
  }
  fz_drop_context(ctx);
  return content;
}

}  // namespace sparescope::tools::testing
