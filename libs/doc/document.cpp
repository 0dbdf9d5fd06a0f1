#include "doc/document.h"

namespace doc {

std::string_view error_text(DocError e) {
  switch (e) {
    case DocError::TooLarge: return "document width or height exceeds 2147483647 pixels";
  }
  return {};
}

Document Document::new_(std::string name, std::uint32_t width, std::uint32_t height, color::ColorMode mode,
                        color::SampleType depth) {
  Document d;
  d.id = DocId::next();
  d.name = std::move(name);
  d.width = width;
  d.height = height;
  d.mode = mode;
  d.depth = depth;
  return d;
}

bool operator==(const Document& a, const Document& b) {
  return a.id == b.id && a.name == b.name && a.width == b.width && a.height == b.height &&
         a.resolution_dpi == b.resolution_dpi && a.mode == b.mode && a.depth == b.depth &&
         same_bytes(a.icc_profile, b.icc_profile) && a.layers == b.layers && a.channels == b.channels &&
         a.guides == b.guides && a.ruler_origin == b.ruler_origin && a.selection == b.selection &&
         a.metadata == b.metadata && a.global_light == b.global_light && a.paths == b.paths &&
         a.work_path == b.work_path && a.clipping_path == b.clipping_path && a.quick_mask == b.quick_mask &&
         a.quick_mask_unselected == b.quick_mask_unselected && a.patterns == b.patterns &&
         a.color_table == b.color_table && a.duotone == b.duotone && a.layer_comps == b.layer_comps &&
         a.last_applied_comp == b.last_applied_comp && a.last_document_state == b.last_document_state &&
         a.measurement == b.measurement && a.notes == b.notes && a.text_styles == b.text_styles &&
         a.slices == b.slices && a.variables == b.variables && a.timeline == b.timeline &&
         a.file_encoding == b.file_encoding;
}

}  // namespace doc
