// Runs one command row of the table, chosen by the first byte, with the rest of the input as its JSON
// parameters, on a small document with a history; then undoes and redoes. Every answer must be a value
// or an error, and a failed command must leave the document as it was.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/commands.h"
#include "engine/session.h"

namespace {

void make_session(engine::Session& s) {
  auto d = doc::Document::new_("fuzz", 64, 48, color::ColorMode::Rgb, color::SampleType::U8);
  const color::PixelFormat rgba{color::ColorMode::Rgb, color::SampleType::U8, true};
  auto bottom = doc::Layer::raster("Bottom", rgba);
  const float red[4] = {1, 0, 0, 1};
  std::get<raster::Surface>(bottom.content).fill_rect({0, 0, 40, 30}, red);
  d.layers.push_back(std::move(bottom));
  d.layers.push_back(doc::Layer::raster("Top", rgba));
  s.add_document(std::move(d));
  (void)s.edit("Seed", [](doc::Document& doc, std::optional<doc::LayerId>&) -> engine::Result<void> {
    const float blue[4] = {0, 0, 1, 1};
    std::get<raster::Surface>(doc.layers[1].content).fill_rect({5, 5, 20, 20}, blue);
    return {};
  });
}

// New documents are bounded by the command's own limits (300000 pixels a side); keeping the fuzzed ones
// small keeps each run fast without skipping the command.
void bound_new_document(engine::Json& params) {
  if (!params.is_object()) return;
  for (const char* key : {"width", "height"})
    if (auto* v = params.find(key); v && v->is_number() && v->as_double() > 512) *v = engine::Json(512);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto& specs = engine::commands::registry().specs;
  const auto& command = specs[data[0] % specs.size()];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto parsed = base::json::parse(text);
  engine::Json params = parsed ? std::move(*parsed) : engine::Json(nullptr);
  if (command.id == "file.new") bound_new_document(params);
  engine::Session s;
  make_session(s);
  auto before = s.active_doc()->doc;
  auto before_rev = s.active_doc()->revision;
  auto r = s.dispatch(command.id, params, false);
  if (!r) {
    (void)r.error().to_string();
    // A refused command changes no document (the two history walks keep the steps they made).
    bool walks = command.id == "history.deleteState" || command.id == "history.selectState";
    if (!walks && (s.docs.size() != 1 || s.docs[0].doc != before || s.docs[0].revision != before_rev)) std::abort();
  }
  if (s.active_doc()) {
    s.undo();
    s.redo();
  }
  (void)s.dispatch("command.list", engine::Json(nullptr), false);
  return 0;
}
