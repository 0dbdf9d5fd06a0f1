#include "doc/variables.h"

namespace doc::variables {
namespace {

// The tag of a data value, by the position of its variant.
enum class ValueKind : std::uint8_t { Visibility, Text, Pixels };

}  // namespace
}  // namespace doc::variables

namespace base::json {

template <>
struct Form<doc::variables::ValueKind> : EnumForm<doc::variables::ValueKind> {
  static constexpr std::array<std::string_view, 3> names = {"visibility", "text", "pixels"};
};

bool Form<doc::variables::DataValue>::read(const Value& v, doc::variables::DataValue& out, Reader& r) {
  using namespace doc::variables;
  if (!v.is_object()) return r.invalid_type(v, "struct DataValue");
  DataValue rec;
  bool named = false;
  const Member* kind = nullptr;
  const Member* content = nullptr;
  for (const auto& m : v.as_object()) {
    if (m.key == "variable") {
      if (named) return r.duplicate_field("variable", m);
      if (!Form<std::string>::read(m.value, rec.variable, r)) return false;
      named = true;
    } else if (m.key == "kind") {
      if (kind) return r.duplicate_field("kind", m);
      kind = &m;
    } else if (m.key == "value") {
      if (content) return r.duplicate_field("value", m);
      content = &m;
    }
  }
  if (!named) return r.missing_field("variable", v);
  if (!kind) return r.missing_field("kind", v);
  Reader inner(Source::Buffered);
  ValueKind k{};
  if (!Form<ValueKind>::read(kind->value, k, inner)) return r.fail(inner.take_error().message, kind->value.end);
  if (!content) return r.missing_field("value", v);
  bool ok = false;
  switch (k) {
    case ValueKind::Visibility: {
      VisibilityValue val;
      ok = Form<bool>::read(content->value, val.visible, inner);
      rec.value = val;
      break;
    }
    case ValueKind::Text: {
      TextValue val;
      ok = Form<std::string>::read(content->value, val.text, inner);
      rec.value = std::move(val);
      break;
    }
    case ValueKind::Pixels: {
      PixelsValue val;
      ok = Form<std::string>::read(content->value, val.path, inner);
      rec.value = std::move(val);
      break;
    }
  }
  if (!ok) return r.fail(inner.take_error().message, content->value.end);
  out = std::move(rec);
  return true;
}

Value Form<doc::variables::DataValue>::write(const doc::variables::DataValue& d, const Writer& w) {
  using namespace doc::variables;
  Object o;
  o.reserve(3);
  o.push_back(Member{"variable", Value(d.variable), 0});
  o.push_back(Member{"kind", Value(Form<ValueKind>::names[d.value.index()]), 0});
  Member content{"value", Value(), 0};
  if (const auto* v = std::get_if<VisibilityValue>(&d.value))
    content.value = Value(v->visible);
  else if (const auto* t = std::get_if<TextValue>(&d.value))
    content.value = Value(t->text);
  else
    content.value = Value(std::get<PixelsValue>(d.value).path);
  o.push_back(std::move(content));
  Value out(std::move(o));
  if (w.tree) sort_object_members(out);
  return out;
}

void Form<doc::variables::DataValue>::debug(const doc::variables::DataValue& d, Debug& out) {
  static constexpr std::string_view variants[] = {"Visibility", "Text", "Pixels"};
  out.list("DataValue {", "}", true, 2, [&](std::size_t i) {
    if (i == 0) {
      out.put("variable: ");
      Form<std::string>::debug(d.variable, out);
      return;
    }
    out.put("value: ");
    std::string open(variants[d.value.index()]);
    open += '(';
    out.list(open, ")", false, 1, [&](std::size_t) {
      std::visit(
          [&](const auto& v) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, doc::variables::VisibilityValue>)
              Form<bool>::debug(v.visible, out);
            else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, doc::variables::TextValue>)
              Form<std::string>::debug(v.text, out);
            else
              Form<std::string>::debug(v.path, out);
          },
          static_cast<const doc::variables::ValueKinds&>(d.value));
    });
  });
}

}  // namespace base::json

namespace doc::variables {

const DataSet* Variables::active_data_set() const {
  if (!active || *active >= data_sets.size()) return nullptr;
  return &data_sets[*active];
}

const VariableDef* Variables::definition_of(const DataValue& value) const {
  for (const VariableDef& d : defs) {
    if (d.name != value.variable) continue;
    // The first definition of that name decides; the variants correspond by position.
    return d.kind.index() == value.value.index() ? &d : nullptr;
  }
  return nullptr;
}

}  // namespace doc::variables
