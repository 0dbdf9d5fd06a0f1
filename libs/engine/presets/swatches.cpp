#include "engine/presets/swatches.h"

#include "base/utf8.h"

namespace engine::swatch_cmds {

std::string cut_chars(std::string_view text, std::size_t max_chars) {
  std::size_t i = 0, n = 0;
  while (i < text.size() && n < max_chars) {
    i += base::utf8::step(text, i).len;
    ++n;
  }
  return std::string(text.substr(0, i));
}

}  // namespace engine::swatch_cmds

namespace base::json {

namespace {

namespace sw = engine::presets::swatches;

constexpr std::array<std::string_view, 6> MODELS = {"rgb", "hsb", "cmyk", "lab", "gray", "book"};
constexpr std::string_view EXPECTED = "adjacently tagged enum SwatchColor";

// The model name from a string, or from a one-member object {name: null}.
bool read_model(const Value& v, std::size_t& index, Reader& r) {
  if (v.is_object()) {
    const auto& o = v.as_object();
    if (o.size() != 1 || !o[0].value.is_null()) return r.invalid_type(v, "variant identifier");
    for (std::size_t i = 0; i < MODELS.size(); ++i)
      if (MODELS[i] == o[0].key) return index = i, true;
    return r.unknown_variant(o[0].key, MODELS, o[0].key_end);
  }
  if (!v.is_string()) return r.invalid_type(v, "variant identifier");
  for (std::size_t i = 0; i < MODELS.size(); ++i)
    if (MODELS[i] == v.as_string()) return index = i, true;
  return r.unknown_variant(v.as_string(), MODELS, v.end);
}

bool read_content(std::size_t model, const Value& v, sw::SwatchColor& out, Reader& r) {
  switch (model) {
    case 0: {
      sw::Rgb c;
      if (!Form<std::array<float, 3>>::read(v, c.v, r)) return false;
      out = c;
      return true;
    }
    case 1: {
      sw::Hsb c;
      if (!Form<std::array<float, 3>>::read(v, c.v, r)) return false;
      out = c;
      return true;
    }
    case 2: {
      sw::Cmyk c;
      if (!Form<std::array<float, 4>>::read(v, c.v, r)) return false;
      out = c;
      return true;
    }
    case 3: {
      sw::Lab c;
      if (!Form<std::array<float, 3>>::read(v, c.v, r)) return false;
      out = c;
      return true;
    }
    case 4: {
      sw::Gray c;
      if (!Form<float>::read(v, c.v, r)) return false;
      out = c;
      return true;
    }
    default: {
      sw::Book c;
      if (!Form<sw::Book>::read(v, c, r)) return false;
      out = c;
      return true;
    }
  }
}

}  // namespace

bool Form<sw::SwatchColor>::read(const Value& v, C& out, Reader& r) {
  if (v.is_array()) {
    const auto& a = v.as_array();
    if (a.size() != 2) return r.invalid_length(a.size(), EXPECTED, v.end ? v.end - 1 : 0);
    std::size_t model = 0;
    return read_model(a[0], model, r) && read_content(model, a[1], out, r);
  }
  if (!v.is_object()) return r.invalid_type(v, EXPECTED);
  // The content may come before the model: it is held until the model is known.
  const Value* model_v = nullptr;
  const Value* content = nullptr;
  for (const auto& m : v.as_object()) {
    if (m.key == "model") {
      if (model_v) return r.duplicate_field("model", m);
      model_v = &m.value;
    } else if (m.key == "values") {
      if (content) return r.duplicate_field("values", m);
      content = &m.value;
    }
  }
  if (!model_v) return r.missing_field("model", v);
  std::size_t model = 0;
  if (!read_model(*model_v, model, r)) return false;
  if (!content) return r.missing_field("values", v);
  return read_content(model, *content, out, r);
}

Value Form<sw::SwatchColor>::write(const C& c, const Writer& w) {
  Value values = std::visit(
      [&](const auto& x) -> Value {
        using X = std::remove_cvref_t<decltype(x)>;
        if constexpr (std::is_same_v<X, sw::Book>)
          return Form<sw::Book>::write(x, w);
        else
          return Form<decltype(x.v)>::write(x.v, w);
      },
      c);
  Object o;
  o.push_back(Member{"model", Value(MODELS[c.index()]), 0});
  o.push_back(Member{"values", std::move(values), 0});
  return Value(std::move(o));
}

bool Form<sw::SwatchColor>::walk(const C& c, finite::Check& check, std::string& path) {
  return std::visit(
      [&](const auto& x) -> bool {
        using X = std::remove_cvref_t<decltype(x)>;
        if constexpr (std::is_same_v<X, sw::Book>) {
          return true;
        } else {
          std::string p = path + ".values";
          return Form<decltype(x.v)>::walk(x.v, check, p);
        }
      },
      c);
}

void Form<sw::SwatchColor>::debug(const C& c, Debug& d) { d.put(to_string(write(c, Writer{}))); }

}  // namespace base::json
