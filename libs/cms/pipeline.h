// Stage pipelines: the ordered stages (curves, matrices, lookup tables, connection-space conversions)
// that carry one colour from source device values to destination device values, their exact evaluator
// and their simplifier.
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cms/clut.h"
#include "cms/curve.h"
#include "cms/math.h"

namespace cms::pipeline {

// One processing element. Between stages Lab has L 0..100 and XYZ is relative to the D50 white.
struct Stage {
  // Curve k applied to channel k.
  struct Curves {
    std::vector<curve::Curve> curves;
    friend bool operator==(const Curves&, const Curves&) = default;
  };
  // Inverse of curve k applied to channel k.
  struct InverseCurves {
    std::vector<curve::Curve> curves;
    // The plateau ends of each curve (meaningful for sampled tables), found once here: a table of a
    // million flat entries would otherwise be scanned for every colour.
    std::vector<curve::TableEnds> ends;

    InverseCurves() = default;
    InverseCurves(std::vector<curve::Curve> c);
    // The inverse of curve k at y, as the pipeline applies it (tables in 32-bit floats).
    double invert(std::size_t k, double y) const;
    friend bool operator==(const InverseCurves& a, const InverseCurves& b) { return a.curves == b.curves; }
  };
  // out[i] = offset[i] + sum_j matrix[i * cols + j] * in[j], in 64-bit floats; at most 16 x 16.
  struct Matrix {
    std::vector<double> matrix;
    std::vector<double> offset;
    std::size_t rows = 0;
    std::size_t cols = 0;
    friend bool operator==(const Matrix&, const Matrix&) = default;
  };
  using Clut = clut::Clut;
#define KV_CMS_UNIT_STAGE(Name) \
  struct Name {                 \
    friend bool operator==(const Name&, const Name&) = default; \
  };
  KV_CMS_UNIT_STAGE(LabToXyz)
  KV_CMS_UNIT_STAGE(XyzToLab)
  KV_CMS_UNIT_STAGE(DecodeLabV4)
  KV_CMS_UNIT_STAGE(EncodeLabV4)
  KV_CMS_UNIT_STAGE(DecodeLabV2)
  KV_CMS_UNIT_STAGE(EncodeLabV2)
  KV_CMS_UNIT_STAGE(DecodeXyz)
  KV_CMS_UNIT_STAGE(EncodeXyz)
  KV_CMS_UNIT_STAGE(Clamp)
#undef KV_CMS_UNIT_STAGE

  using Variant = std::variant<Curves, InverseCurves, Matrix, Clut, LabToXyz, XyzToLab, DecodeLabV4, EncodeLabV4,
                               DecodeLabV2, EncodeLabV2, DecodeXyz, EncodeXyz, Clamp>;
  Variant v;

  Stage() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, Stage>)
  Stage(T&& t) : v(std::forward<T>(t)) {}

  // A 3 x 3 Matrix stage with zero offset.
  static Stage matrix3(const math::Mat3& m);

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v);
  }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&v);
  }

  friend bool operator==(const Stage&, const Stage&) = default;
};

// Channel count after `stages` for `inputs` channels in: the rows of the last Matrix or the outputs of
// the last Clut, whichever comes later, else `inputs`.
std::size_t outputs_of(std::span<const Stage> stages, std::size_t inputs);

struct Pipeline {
  std::vector<Stage> stages;
  std::size_t in_channels = 0;   // at most 16
  std::size_t out_channels = 0;  // at most 16

  // Runs every stage on one colour: reads in_channels values, writes out_channels values. Allocates
  // nothing; a source or destination too short for the channel counts stops the program.
  void eval(std::span<const float> src, std::span<float> dst) const;
  // Drops identities, cancels inverse pairs and fuses consecutive 3 x 3 matrices.
  void optimize();
};

}  // namespace cms::pipeline
