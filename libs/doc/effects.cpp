#include "doc/effects.h"

namespace doc::effects {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

void convert(color::Color& c, color::ColorMode target) { c = c.in_mode(target); }

void convert(Gradient& g, color::ColorMode target) {
  for (auto& stop : g.stops) convert(stop.second, target);
}

// A pattern paint holds no colour.
void convert(FxPaint& paint, color::ColorMode target) {
  std::visit(Overloaded{[&](color::Color& c) { convert(c, target); }, [&](Gradient& g) { convert(g, target); },
                        [](PatternPaint&) {}},
             paint);
}

}  // namespace

Effect Effect::in_mode(color::ColorMode target) && {
  std::visit(Overloaded{
                 [&](Shadow& s) { convert(s.color, target); },
                 [&](Glow& g) { convert(g.paint, target); },
                 [&](StrokeFx& s) { convert(s.paint, target); },
                 [&](ColorOverlay& o) { convert(o.color, target); },
                 [&](GradientOverlay& o) { convert(o.gradient, target); },
                 [](PatternOverlay&) {},
                 [&](Satin& s) { convert(s.color, target); },
                 [&](Bevel& b) {
                   convert(b.highlight_color, target);
                   convert(b.shadow_color, target);
                 },
             },
             static_cast<EffectKinds&>(*this));
  return std::move(*this);
}

}  // namespace doc::effects
