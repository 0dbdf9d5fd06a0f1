// The JSON form layer: one declarative description per type (`Form<T>`) drives reading a value from
// JSON, writing it, the finiteness walk and the debug text. A record is a table of fields; an
// enumeration is a table of names; a union is a table of cases. Adding a type is a table, not code.
//
// Readers follow one set of rules everywhere: a record is read from an object (unknown keys skipped, a
// key given twice refused, the first missing required field in declaration order reported after the last
// member) or from an array of its fields in declaration order; an enumeration from its name or from a
// one-member object {name: null}; a float from any number; an integer only from a whole number in range.
// The error texts are the reader's standard ones ("missing field `x0`", "invalid length 3, expected
// struct Rect with 4 elements", "invalid type: string \"x\", expected f32").
//
// Two sources are read: a parsed JSON tree, and buffered content (the tree a record copies out of the
// manifest before it reads a tagged record from it). Buffered content also takes {} for a unit value,
// the fields of a struct case as an array, and words a too-long array "k elements in sequence".
#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/finite.h"
#include "base/float_text.h"
#include "base/json.h"
#include "base/num.h"

namespace base::json {

enum class Source : std::uint8_t { Tree, Buffered };

// "integer `5`", "floating point `0.5`", "string \"x\"", "sequence", "map", "null", "boolean `true`".
std::string unexpected(const Value& v);
// A text quoted and escaped as the debug text and the reader's messages show it.
std::string debug_quote(std::string_view s);

// The state of one read: where the value comes from, and the first error.
class Reader {
 public:
  explicit Reader(Source source = Source::Tree, std::string_view text = {}) : source_(source), text_(text) {}

  Source source() const { return source_; }
  bool buffered() const { return source_ == Source::Buffered; }
  // True when reading straight from JSON text: errors then carry a line and column.
  bool from_text() const { return !text_.empty(); }

  // Each failure records the error (the first one only) and answers false, so readers can
  // `return r.invalid_type(v, "f32");`. `offset` is a byte offset in the text for positioned errors.
  bool fail(std::string message, std::size_t offset);
  bool custom(std::string message, const Value& at) { return fail(std::move(message), at.end); }
  bool invalid_type(const Value& v, std::string_view expected);
  bool invalid_type(std::string_view found, std::string_view expected, std::size_t offset);
  bool invalid_value(const Value& v, std::string_view expected);
  bool invalid_value(std::string_view found, std::string_view expected, std::size_t offset);
  bool invalid_length(std::size_t n, std::string_view expected, std::size_t offset);
  bool missing_field(std::string_view key, const Value& object);
  bool duplicate_field(std::string_view key, const Member& at);
  bool unknown_variant(std::string_view name, std::span<const std::string_view> names, std::size_t offset);
  bool unknown_field(std::string_view name, std::span<const std::string_view> names, std::size_t offset);
  // An array that held `len` values where `consumed` were wanted.
  bool too_long(std::size_t len, std::size_t consumed, const Value& array);

  const Error& error() const { return error_; }
  Error take_error() { return std::move(error_); }

 private:
  Source source_;
  std::string_view text_;
  Error error_;
  bool failed_ = false;
};

// How a value is written. The tree writer sorts object members by key and widens 32-bit floats to 64
// bits; the text writer keeps declaration order and writes 32-bit floats in their own shortest form.
struct Writer {
  bool tree = true;
};

// Debug text: record notation "Name { a: 1, b: 2.0 }", or with `alternate` one field per line, indented
// by four spaces and followed by a comma.
class Debug {
 public:
  explicit Debug(bool alternate = false) : alt_(alternate) {}
  bool alternate() const { return alt_; }
  std::string& out() { return out_; }
  void put(std::string_view s) { out_ += s; }
  std::string take() { return std::move(out_); }

  // A bracketed list of `n` items; each(i) writes item i. `spaced` puts blanks inside the brackets
  // of the one-line form ("Name { a: 1 }" but "[1, 2]").
  template <class Each>
  void list(std::string_view open, std::string_view close, bool spaced, std::size_t n, Each&& each) {
    out_ += open;
    if (n == 0) {
      if (spaced) out_ += ' ';
      out_ += close;
      return;
    }
    if (alt_) {
      ++depth_;
      for (std::size_t i = 0; i < n; ++i) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth_) * 4, ' ');
        each(i);
        out_ += ',';
      }
      --depth_;
      out_ += '\n';
      out_.append(static_cast<std::size_t>(depth_) * 4, ' ');
    } else {
      if (spaced) out_ += ' ';
      for (std::size_t i = 0; i < n; ++i) {
        if (i) out_ += ", ";
        each(i);
      }
      if (spaced) out_ += ' ';
    }
    out_ += close;
  }

 private:
  std::string out_;
  bool alt_;
  int depth_ = 0;
};

// The description of a type's JSON form. Specialise it for each type; the common shapes below
// (RecordForm, EnumForm, UnionForm) supply the machinery, the specialisation supplies the table.
// Every form offers:
//   static bool read(const Value&, T& out, Reader&);      // false with r.error() set on refusal
//   static Value write(const T&, const Writer&);
//   static bool walk(const T&, finite::Check&, std::string& path);   // false once a non-finite is found
//   static void debug(const T&, Debug&);
template <class T>
struct Form;

template <class T>
concept HasForm = requires { sizeof(Form<T>); };

// ---------------------------------------------------------------------------------------------------
// Scalars

template <>
struct Form<bool> {
  static bool read(const Value& v, bool& out, Reader& r) {
    if (!v.is_bool()) return r.invalid_type(v, "a boolean");
    out = v.as_bool();
    return true;
  }
  static Value write(bool v, const Writer&) { return Value(v); }
  static bool walk(bool, finite::Check&, std::string&) { return true; }
  static void debug(bool v, Debug& d) { d.put(v ? "true" : "false"); }
};

template <class I>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

// Integers take only whole JSON numbers within their range: a fraction is an invalid type, an integer
// outside the range an invalid value.
template <class I>
  requires(std::integral<I> && !std::same_as<I, bool>)
struct Form<I> {
  static constexpr std::string_view expected = integer_name<I>();
  static bool read(const Value& v, I& out, Reader& r) {
    if (v.type() == Type::UInt) {
      std::uint64_t u = v.as_uint();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return r.invalid_value(v, expected);
      out = static_cast<I>(u);
      return true;
    }
    if (v.type() == Type::Int) {
      std::int64_t i = v.as_int();
      if constexpr (std::is_unsigned_v<I>) {
        return r.invalid_value(v, expected);
      } else {
        if (i < static_cast<std::int64_t>(std::numeric_limits<I>::min())) return r.invalid_value(v, expected);
        out = static_cast<I>(i);
        return true;
      }
    }
    return r.invalid_type(v, expected);
  }
  static Value write(I v, const Writer&) { return Value(v); }
  static bool walk(I, finite::Check&, std::string&) { return true; }
  static void debug(I v, Debug& d) { d.put(std::to_string(v)); }
};

template <>
struct Form<double> {
  static bool read(const Value& v, double& out, Reader& r) {
    if (!v.is_number()) return r.invalid_type(v, "f64");
    out = v.as_double();
    return true;
  }
  static Value write(double v, const Writer&) { return std::isfinite(v) ? Value(v) : Value(); }
  static bool walk(double v, finite::Check& c, std::string& path) { return c.check_float(path, std::isfinite(v)); }
  static void debug(double v, Debug& d) { d.put(debug_text(v)); }
};

template <>
struct Form<float> {
  static bool read(const Value& v, float& out, Reader& r) {
    if (!v.is_number()) return r.invalid_type(v, "f32");
    // An integer converts in one rounding: through a double first, an integer beyond 2^53 could be
    // rounded twice and land on the farther float.
    if (v.type() == Type::UInt)
      out = static_cast<float>(v.as_uint());
    else if (v.type() == Type::Int)
      out = static_cast<float>(v.as_int());
    else
      out = narrow_f32(v.as_double());
    return true;
  }
  static Value write(float v, const Writer& w) {
    if (!std::isfinite(v)) return Value();
    return w.tree ? Value(static_cast<double>(v)) : Value(v);
  }
  static bool walk(float v, finite::Check& c, std::string& path) { return c.check_float(path, std::isfinite(v)); }
  static void debug(float v, Debug& d) { d.put(debug_text(v)); }
};

template <>
struct Form<std::string> {
  static bool read(const Value& v, std::string& out, Reader& r) {
    if (!v.is_string()) return r.invalid_type(v, "a string");
    out = v.as_string();
    return true;
  }
  static Value write(const std::string& v, const Writer&) { return Value(v); }
  static bool walk(const std::string&, finite::Check&, std::string&) { return true; }
  static void debug(const std::string& v, Debug& d) { d.put(debug_quote(v)); }
};

// Arbitrary JSON held as it is.
template <>
struct Form<Value> {
  static bool read(const Value& v, Value& out, Reader&) {
    out = v;
    return true;
  }
  static Value write(const Value& v, const Writer&) { return v; }
  static bool walk(const Value&, finite::Check&, std::string&) { return true; }
  static void debug(const Value& v, Debug& d) { d.put(to_string(v)); }
};

// ---------------------------------------------------------------------------------------------------
// Containers

template <class T>
struct Form<std::optional<T>> {
  static bool read(const Value& v, std::optional<T>& out, Reader& r) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    T value{};
    if (!Form<T>::read(v, value, r)) return false;
    out = std::move(value);
    return true;
  }
  static Value write(const std::optional<T>& v, const Writer& w) { return v ? Form<T>::write(*v, w) : Value(); }
  static bool walk(const std::optional<T>& v, finite::Check& c, std::string& path) {
    return !v || Form<T>::walk(*v, c, path);
  }
  static void debug(const std::optional<T>& v, Debug& d) {
    if (!v) return d.put("None");
    d.list("Some(", ")", false, 1, [&](std::size_t) { Form<T>::debug(*v, d); });
  }
};

// Heap-held values (recursive records) read and write as the value itself.
template <class T>
struct Form<std::shared_ptr<const T>> {
  static bool read(const Value& v, std::shared_ptr<const T>& out, Reader& r) {
    T value{};
    if (!Form<T>::read(v, value, r)) return false;
    out = std::make_shared<const T>(std::move(value));
    return true;
  }
  static Value write(const std::shared_ptr<const T>& v, const Writer& w) { return v ? Form<T>::write(*v, w) : Value(); }
  static bool walk(const std::shared_ptr<const T>& v, finite::Check& c, std::string& path) {
    return !v || Form<T>::walk(*v, c, path);
  }
  static void debug(const std::shared_ptr<const T>& v, Debug& d) {
    if (v)
      Form<T>::debug(*v, d);
    else
      d.put("None");
  }
};

namespace detail {

inline std::string index_path(const std::string& path, std::size_t i) {
  return path + "[" + std::to_string(i) + "]";
}

template <class Range>
bool walk_elements(const Range& items, finite::Check& c, std::string& path) {
  std::size_t i = 0;
  for (const auto& e : items) {
    std::string p = index_path(path, i++);
    if (!Form<std::remove_cvref_t<decltype(e)>>::walk(e, c, p)) return false;
  }
  return true;
}

template <class Range>
Value write_elements(const Range& items, const Writer& w) {
  Array a;
  a.reserve(std::size(items));
  for (const auto& e : items) a.push_back(Form<std::remove_cvref_t<decltype(e)>>::write(e, w));
  return Value(std::move(a));
}

template <class Range>
void debug_elements(const Range& items, Debug& d) {
  auto first = std::begin(items);
  d.list("[", "]", false, std::size(items), [&](std::size_t i) {
    Form<std::remove_cvref_t<decltype(*first)>>::debug(*(first + static_cast<std::ptrdiff_t>(i)), d);
  });
}

std::string fixed_length_text(std::string_view prefix, std::size_t n);

// How many elements to reserve for an array that claims `claimed`: the claim costs the input a few bytes
// per element while an element may be far larger, so only a small block is taken ahead and the rest grows
// as elements are actually read. A hostile array of zeros then fails at its first element having
// allocated next to nothing.
template <class T>
constexpr std::size_t reserve_bound(std::size_t claimed) {
  constexpr std::size_t ahead_bytes = std::size_t{64} << 10;
  constexpr std::size_t ahead = sizeof(T) >= ahead_bytes ? 1 : ahead_bytes / sizeof(T);
  return claimed < ahead ? claimed : ahead;
}

// Reads every element of an array with the element form `E` into `out`, growing it as elements are read.
template <class E, class Vec>
bool read_elements(const Value& v, Vec& out, Reader& r) {
  using T = typename Vec::value_type;
  if (!v.is_array()) return r.invalid_type(v, "a sequence");
  const auto& a = v.as_array();
  Vec items(out.get_allocator());
  items.reserve(reserve_bound<T>(a.size()));
  for (const auto& e : a) {
    T item{};
    if (!E::read(e, item, r)) return false;
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return true;
}

}  // namespace detail

template <class T, class A>
struct Form<std::vector<T, A>> {
  static bool read(const Value& v, std::vector<T, A>& out, Reader& r) {
    return detail::read_elements<Form<T>>(v, out, r);
  }
  static Value write(const std::vector<T, A>& v, const Writer& w) { return detail::write_elements(v, w); }
  static bool walk(const std::vector<T, A>& v, finite::Check& c, std::string& path) {
    return detail::walk_elements(v, c, path);
  }
  static void debug(const std::vector<T, A>& v, Debug& d) { detail::debug_elements(v, d); }
};

// A fixed-length array: exactly N elements ("an array of length N").
template <class T, std::size_t N>
struct Form<std::array<T, N>> {
  static bool read(const Value& v, std::array<T, N>& out, Reader& r) {
    static const std::string expected = detail::fixed_length_text("an array of length ", N);
    if (!v.is_array()) return r.invalid_type(v, expected);
    const auto& a = v.as_array();
    std::array<T, N> items{};
    // Element by element, as the elements come: a bad element ahead of a missing one is the fault.
    for (std::size_t i = 0; i < N; ++i) {
      if (i == a.size()) return r.invalid_length(a.size(), expected, v.end ? v.end - 1 : 0);
      if (!Form<T>::read(a[i], items[i], r)) return false;
    }
    if (a.size() > N) return r.too_long(a.size(), N, v);
    out = std::move(items);
    return true;
  }
  static Value write(const std::array<T, N>& v, const Writer& w) { return detail::write_elements(v, w); }
  static bool walk(const std::array<T, N>& v, finite::Check& c, std::string& path) {
    return detail::walk_elements(v, c, path);
  }
  static void debug(const std::array<T, N>& v, Debug& d) { detail::debug_elements(v, d); }
};

// Tuples and pairs: arrays of exactly their size ("a tuple of size 2").
template <class Tup>
struct TupleForm {
  static constexpr std::size_t N = std::tuple_size_v<Tup>;
  static bool read(const Value& v, Tup& out, Reader& r) {
    static const std::string expected = detail::fixed_length_text("a tuple of size ", N);
    if (!v.is_array()) return r.invalid_type(v, expected);
    const auto& a = v.as_array();
    Tup items{};
    // Element by element, as for fixed-length arrays: a bad element ahead of a missing one is the fault.
    bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return ((I < a.size() ? Form<std::tuple_element_t<I, Tup>>::read(a[I], std::get<I>(items), r)
                            : r.invalid_length(a.size(), expected, v.end ? v.end - 1 : 0)) &&
              ...);
    }(std::make_index_sequence<N>{});
    if (!ok) return false;
    if (a.size() > N) return r.too_long(a.size(), N, v);
    out = std::move(items);
    return true;
  }
  static Value write(const Tup& v, const Writer& w) {
    Array a;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (a.push_back(Form<std::tuple_element_t<I, Tup>>::write(std::get<I>(v), w)), ...);
    }(std::make_index_sequence<N>{});
    return Value(std::move(a));
  }
  static bool walk(const Tup& v, finite::Check& c, std::string& path) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return ([&] {
        std::string p = detail::index_path(path, I);
        return Form<std::tuple_element_t<I, Tup>>::walk(std::get<I>(v), c, p);
      }() && ...);
    }(std::make_index_sequence<N>{});
  }
  static void debug(const Tup& v, Debug& d) {
    d.list("(", ")", false, N, [&](std::size_t i) {
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((i == I ? Form<std::tuple_element_t<I, Tup>>::debug(std::get<I>(v), d) : void()), ...);
      }(std::make_index_sequence<N>{});
    });
  }
};

template <class A, class B>
struct Form<std::pair<A, B>> : TupleForm<std::pair<A, B>> {};
template <class... T>
struct Form<std::tuple<T...>> : TupleForm<std::tuple<T...>> {};

// A map keyed by text: an object ("a map"); written in key order.
template <class T, class C, class A>
struct Form<std::map<std::string, T, C, A>> {
  using M = std::map<std::string, T, C, A>;
  static bool read(const Value& v, M& out, Reader& r) {
    if (!v.is_object()) return r.invalid_type(v, "a map");
    M items;
    for (const auto& m : v.as_object()) {
      T item{};
      if (!Form<T>::read(m.value, item, r)) return false;
      items.insert_or_assign(m.key, std::move(item));
    }
    out = std::move(items);
    return true;
  }
  static Value write(const M& v, const Writer& w) {
    Object o;
    for (const auto& [k, e] : v) o.push_back(Member{k, Form<T>::write(e, w), 0});
    return Value(std::move(o));
  }
  static bool walk(const M& v, finite::Check& c, std::string& path) {
    for (const auto& [k, e] : v) {
      std::string p = path + "." + k;
      if (!Form<T>::walk(e, c, p)) return false;
    }
    return true;
  }
  static void debug(const M& v, Debug& d) {
    auto it = v.begin();
    d.list("{", "}", false, v.size(), [&](std::size_t) {
      d.put(debug_quote(it->first));
      d.put(": ");
      Form<T>::debug(it->second, d);
      ++it;
    });
  }
};

// ---------------------------------------------------------------------------------------------------
// Representations: a member kept in one type but written in the shape of another, for a field table's
// form override (`field<&Mesh::points, VectorOf<Point, ReprForm<...>>>("points")`).

// T read and written as Repr: `Conv` gives `static Repr to(const T&)` and `static T from(Repr)`. The
// errors, finiteness paths and debug text are Repr's own (a point kept as {x, y}, written as [x, y]).
template <class T, class Repr, class Conv>
struct ReprForm {
  static bool read(const Value& v, T& out, Reader& r) {
    Repr repr{};
    if (!Form<Repr>::read(v, repr, r)) return false;
    out = Conv::from(std::move(repr));
    return true;
  }
  static Value write(const T& v, const Writer& w) { return Form<Repr>::write(Conv::to(v), w); }
  static bool walk(const T& v, finite::Check& c, std::string& path) { return Form<Repr>::walk(Conv::to(v), c, path); }
  static void debug(const T& v, Debug& d) { Form<Repr>::debug(Conv::to(v), d); }
};

// A growable array of T whose elements take the form `E` in place of Form<T>; otherwise as Form<std::vector>.
template <class T, class E>
struct VectorOf {
  static bool read(const Value& v, std::vector<T>& out, Reader& r) { return detail::read_elements<E>(v, out, r); }
  static Value write(const std::vector<T>& v, const Writer& w) {
    Array a;
    a.reserve(v.size());
    for (const auto& e : v) a.push_back(E::write(e, w));
    return Value(std::move(a));
  }
  static bool walk(const std::vector<T>& v, finite::Check& c, std::string& path) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      std::string p = detail::index_path(path, i);
      if (!E::walk(v[i], c, p)) return false;
    }
    return true;
  }
  static void debug(const std::vector<T>& v, Debug& d) {
    d.list("[", "]", false, v.size(), [&](std::size_t i) { E::debug(v[i], d); });
  }
};

// ---------------------------------------------------------------------------------------------------
// Records

enum class Presence : std::uint8_t {
  Required,  // absent: "missing field `key`" (an optional member reads as none from an object)
  Default,   // absent: the member's value in a default-constructed record, or the field's default
};

// One field of a record table: the JSON key and the member it reads and writes. `F` overrides the form
// of the member type (for a member stored in one type but written in another shape).
template <auto M, class F = void>
struct Field;

template <class T, class V, V T::*M, class F>
struct Field<M, F> {
  using Record = T;
  using Member = V;
  using MemberForm = std::conditional_t<std::is_void_v<F>, Form<V>, F>;

  std::string_view key;
  std::string_view debug_name = {};  // name in the debug text when it differs from the key
  Presence presence = Presence::Required;
  V (*make_default)() = nullptr;
  bool (*omit)(const V&) = nullptr;  // writers leave the key out when this answers true

  static constexpr V T::*member = M;

  // Absent keys (and missing trailing array values) take the default.
  constexpr Field defaulted(V (*make)() = nullptr) const {
    Field f = *this;
    f.presence = Presence::Default;
    f.make_default = make;
    return f;
  }
  constexpr Field omitted_when(bool (*pred)(const V&)) const {
    Field f = *this;
    f.omit = pred;
    return f;
  }
  constexpr Field debug_as(std::string_view name) const {
    Field f = *this;
    f.debug_name = name;
    return f;
  }
  std::string_view shown_name() const { return debug_name.empty() ? key : debug_name; }
};

template <auto M, class F = void>
constexpr Field<M, F> field(std::string_view key) {
  return Field<M, F>{key};
}

template <class V>
bool is_none(const std::optional<V>& v) {
  return !v.has_value();
}

namespace detail {

template <class V>
struct is_optional : std::false_type {};
template <class V>
struct is_optional<std::optional<V>> : std::true_type {};

std::string struct_expected(std::string_view name, bool variant);
std::string struct_length_expected(std::string_view name, bool variant, std::size_t n);

template <class T, class Fld>
void set_default(const Fld& f, T& out) {
  if (f.make_default)
    out.*Fld::member = f.make_default();
  else
    out.*Fld::member = T{}.*Fld::member;
}

}  // namespace detail

// The machinery of a record's form. The specialisation Form<T> derives from RecordForm<T> and gives
//   static constexpr std::string_view name = "Rect";        // "struct Rect" in messages
//   static constexpr auto fields = std::make_tuple(field<&Rect::x0>("x0"), ...);
// and optionally `static constexpr bool variant = true;` for the payload of a union case, whose name is
// then "Union::Case" ("struct variant Fill::Gradient"), and `static constexpr bool array_form = false;`
// to refuse the array form.
template <class T>
struct RecordForm {
  static constexpr auto& table() { return Form<T>::fields; }
  static constexpr std::size_t count() { return std::tuple_size_v<std::remove_cvref_t<decltype(Form<T>::fields)>>; }

  static constexpr bool is_variant() {
    if constexpr (requires { Form<T>::variant; })
      return Form<T>::variant;
    else
      return false;
  }
  static constexpr bool takes_array() {
    if constexpr (requires { Form<T>::array_form; })
      return Form<T>::array_form;
    else
      return true;
  }

  static const std::string& expected() {
    static const std::string s = detail::struct_expected(Form<T>::name, is_variant());
    return s;
  }

  template <class Fn>
  static void each(Fn&& fn) {
    std::apply([&](const auto&... f) { (fn(f), ...); }, table());
  }
  template <class Fn>
  static bool all(Fn&& fn) {
    return std::apply([&](const auto&... f) { return (fn(f) && ...); }, table());
  }

  static bool read_object(const Value& v, T& out, Reader& r) {
    std::array<bool, count()> seen{};
    T rec{};
    for (const auto& m : v.as_object()) {
      std::size_t idx = 0;
      bool ok = true, matched = false;
      each([&](const auto& f) {
        std::size_t i = idx++;
        if (matched || !ok || f.key != m.key) return;
        matched = true;
        if (seen[i]) {
          ok = r.duplicate_field(f.key, m);
          return;
        }
        using F = std::remove_cvref_t<decltype(f)>;
        ok = F::MemberForm::read(m.value, rec.*F::member, r);
        seen[i] = true;
      });
      if (!ok) return false;
    }
    std::size_t idx = 0;
    bool ok = all([&](const auto& f) {
      using F = std::remove_cvref_t<decltype(f)>;
      if (seen[idx++]) return true;
      if (f.presence == Presence::Default) {
        detail::set_default(f, rec);
        return true;
      }
      if constexpr (detail::is_optional<typename F::Member>::value) {
        (rec.*F::member).reset();
        return true;
      } else {
        return r.missing_field(f.key, v);
      }
    });
    if (!ok) return false;
    out = std::move(rec);
    return true;
  }

  static bool read_array(const Value& v, T& out, Reader& r) {
    static const std::string short_text = detail::struct_length_expected(Form<T>::name, is_variant(), count());
    const auto& a = v.as_array();
    T rec{};
    std::size_t idx = 0;
    bool ok = all([&](const auto& f) {
      using F = std::remove_cvref_t<decltype(f)>;
      std::size_t i = idx++;
      if (i < a.size()) return F::MemberForm::read(a[i], rec.*F::member, r);
      if (f.presence == Presence::Default) {
        detail::set_default(f, rec);
        return true;
      }
      return r.invalid_length(a.size(), short_text, v.end ? v.end - 1 : 0);
    });
    if (!ok) return false;
    if (a.size() > count()) return r.too_long(a.size(), count(), v);
    out = std::move(rec);
    return true;
  }

  static bool read(const Value& v, T& out, Reader& r) {
    if (v.is_object()) return read_object(v, out, r);
    if (v.is_array() && takes_array()) return read_array(v, out, r);
    return r.invalid_type(v, expected());
  }

  static Value write(const T& rec, const Writer& w) {
    Object o;
    o.reserve(count());
    each([&](const auto& f) {
      using F = std::remove_cvref_t<decltype(f)>;
      const auto& value = rec.*F::member;
      if (f.omit && f.omit(value)) return;
      o.push_back(Member{std::string(f.key), F::MemberForm::write(value, w), 0});
    });
    Value out(std::move(o));
    if (w.tree) sort_members(out);
    return out;
  }

  static bool walk(const T& rec, finite::Check& c, std::string& path) {
    return all([&](const auto& f) {
      using F = std::remove_cvref_t<decltype(f)>;
      std::size_t len = path.size();
      path += '.';
      path += f.key;
      bool ok = F::MemberForm::walk(rec.*F::member, c, path);
      path.resize(len);
      return ok;
    });
  }

  static void debug(const T& rec, Debug& d) {
    std::string_view name = Form<T>::name;
    if constexpr (is_variant()) name = name.substr(name.rfind(':') + 1);
    if constexpr (count() == 0) {
      d.put(name);
    } else {
      std::string open(name);
      open += " {";
      d.list(open, "}", true, count(), [&](std::size_t i) {
        std::size_t idx = 0;
        each([&](const auto& f) {
          if (idx++ != i) return;
          using F = std::remove_cvref_t<decltype(f)>;
          d.put(f.shown_name());
          d.put(": ");
          F::MemberForm::debug(rec.*F::member, d);
        });
      });
    }
  }

  static void sort_members(Value& v);
};

void sort_object_members(Value& v);

template <class T>
void RecordForm<T>::sort_members(Value& v) {
  sort_object_members(v);
}

// ---------------------------------------------------------------------------------------------------
// Enumerations without data

// The specialisation Form<E> derives from EnumForm<E> and gives
//   static constexpr std::array<std::string_view, N> names = {...};   // by the value's index
// and optionally `debug_names` (when the debug text differs from the JSON names),
// `static constexpr bool index_in_buffered = true;` (buffered content may give the index as a number) and
// `static constexpr bool empty_object_unit = true;` (the {name: {}} form from a parsed tree as well).
template <class E>
struct EnumForm {
  static constexpr std::size_t size() { return Form<E>::names.size(); }
  static bool empty_unit(const Reader& r) {
    if constexpr (requires { Form<E>::empty_object_unit; })
      if (Form<E>::empty_object_unit) return true;
    return r.buffered();
  }

  static bool lookup(std::string_view name, E& out) {
    for (std::size_t i = 0; i < size(); ++i)
      if (Form<E>::names[i] == name) {
        out = static_cast<E>(i);
        return true;
      }
    return false;
  }

  static bool read(const Value& v, E& out, Reader& r) {
    const auto& names = Form<E>::names;
    if (v.is_string()) {
      if (!lookup(v.as_string(), out)) return r.unknown_variant(v.as_string(), names, v.end);
      return true;
    }
    if (v.is_object()) {
      const auto& o = v.as_object();
      if (o.size() != 1) return r.invalid_value("map", "map with a single key", v.end);
      if (!lookup(o[0].key, out)) return r.unknown_variant(o[0].key, names, o[0].key_end);
      const Value& unit = o[0].value;
      if (unit.is_null() || (empty_unit(r) && unit.is_object() && unit.as_object().empty())) return true;
      return r.invalid_type(unit, "unit");
    }
    if constexpr (requires { Form<E>::index_in_buffered; }) {
      if (r.buffered() && v.type() == Type::UInt) {
        if (v.as_uint() >= size())
          return r.invalid_value(v, "variant index 0 <= i < " + std::to_string(size()));
        out = static_cast<E>(v.as_uint());
        return true;
      }
    }
    return r.invalid_type(v, "string or map");
  }

  static std::string_view name_of(E e) { return Form<E>::names[static_cast<std::size_t>(e)]; }
  static Value write(E e, const Writer&) { return Value(name_of(e)); }
  static bool walk(E, finite::Check&, std::string&) { return true; }
  static void debug(E e, Debug& d) {
    if constexpr (requires { Form<E>::debug_names; })
      d.put(Form<E>::debug_names[static_cast<std::size_t>(e)]);
    else
      d.put(name_of(e));
  }
};

// ---------------------------------------------------------------------------------------------------
// Unions with data, externally tagged: a case without data is its name; a case with data is an object
// whose only member is the name, holding the data.

enum class CaseKind : std::uint8_t { Unit, Newtype, Struct };

template <class Alt, CaseKind K>
struct Case {
  using Type = Alt;
  static constexpr CaseKind kind = K;
  std::string_view name;
};

// A case without data; `Alt` is an empty tag type.
template <class Alt>
constexpr Case<Alt, CaseKind::Unit> unit_case(std::string_view name) {
  return {name};
}
// A case holding one value of type `Alt`, written as that value's own form.
template <class Alt>
constexpr Case<Alt, CaseKind::Newtype> newtype_case(std::string_view name) {
  return {name};
}
// A case holding named fields: `Alt` is a record whose form is a RecordForm with `variant = true`.
template <class Alt>
constexpr Case<Alt, CaseKind::Struct> struct_case(std::string_view name) {
  return {name};
}

// The specialisation Form<V> (V a std::variant) derives from UnionForm<V> and gives
//   static constexpr auto cases = std::make_tuple(unit_case<None>("None"), ...);   // one per alternative
// and optionally `static constexpr bool empty_object_unit = true;` (a unit case takes {} from a parsed tree
// as well) and `static constexpr bool struct_arrays = true;` (a struct case takes its fields as an array
// from a parsed tree as well).
template <class V>
struct UnionForm {
  static constexpr std::size_t count = std::variant_size_v<V>;

  static bool empty_unit(const Reader& r) {
    if constexpr (requires { Form<V>::empty_object_unit; })
      if (Form<V>::empty_object_unit) return true;
    return r.buffered();
  }
  static bool array_fields(const Reader& r) {
    if constexpr (requires { Form<V>::struct_arrays; })
      if (Form<V>::struct_arrays) return true;
    return r.buffered();
  }

  static const std::array<std::string_view, count>& names() {
    static const std::array<std::string_view, count> n = [] {
      std::array<std::string_view, count> out{};
      std::size_t i = 0;
      std::apply([&](const auto&... c) { ((out[i++] = c.name), ...); }, Form<V>::cases);
      return out;
    }();
    return n;
  }

  static bool read_case(const auto& c, const Value* data, std::size_t at, V& out, Reader& r) {
    using C = std::remove_cvref_t<decltype(c)>;
    using Alt = typename C::Type;
    if constexpr (C::kind == CaseKind::Unit) {
      if (data && !data->is_null() && !(empty_unit(r) && data->is_object() && data->as_object().empty()))
        return r.invalid_type(*data, "unit");
      out.template emplace<Alt>();
      return true;
    } else {
      if constexpr (C::kind == CaseKind::Newtype) {
        if (!data) return r.invalid_type("unit variant", "newtype variant", at);
      } else {
        if (!data) return r.invalid_type("unit variant", "struct variant", at);
        if (!data->is_object() && !(array_fields(r) && data->is_array())) return r.invalid_type(*data, "struct variant");
      }
      Alt value{};
      if (!Form<Alt>::read(*data, value, r)) return false;
      out = V(std::in_place_type<Alt>, std::move(value));
      return true;
    }
  }

  static bool read(const Value& v, V& out, Reader& r) {
    std::string_view name;
    const Value* data = nullptr;
    std::size_t at = v.end;
    if (v.is_string()) {
      name = v.as_string();
    } else if (v.is_object()) {
      const auto& o = v.as_object();
      if (o.size() != 1) return r.invalid_value("map", "map with a single key", v.end);
      name = o[0].key;
      data = &o[0].value;
      at = o[0].key_end;
    } else {
      return r.invalid_type(v, "string or map");
    }
    bool found = false, ok = false;
    std::apply(
        [&](const auto&... c) {
          ((!found && c.name == name ? (found = true, ok = read_case(c, data, at, out, r)) : false), ...);
        },
        Form<V>::cases);
    if (!found) return r.unknown_variant(name, names(), at);
    return ok;
  }

  template <class Fn>
  static void visit_case(const V& v, Fn&& fn) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((v.index() == I ? fn(std::get<I>(Form<V>::cases), std::get<I>(v)) : void()), ...);
    }(std::make_index_sequence<count>{});
  }

  static Value write(const V& v, const Writer& w) {
    Value out;
    visit_case(v, [&](const auto& c, const auto& alt) {
      using C = std::remove_cvref_t<decltype(c)>;
      using Alt = typename C::Type;
      if constexpr (C::kind == CaseKind::Unit) {
        out = Value(c.name);
      } else {
        Object o;
        o.push_back(Member{std::string(c.name), Form<Alt>::write(alt, w), 0});
        out = Value(std::move(o));
      }
    });
    return out;
  }

  static bool walk(const V& v, finite::Check& check, std::string& path) {
    bool ok = true;
    visit_case(v, [&](const auto& c, const auto& alt) {
      using C = std::remove_cvref_t<decltype(c)>;
      using Alt = typename C::Type;
      if constexpr (C::kind != CaseKind::Unit) {
        std::size_t len = path.size();
        path += '.';
        path += c.name;
        ok = Form<Alt>::walk(alt, check, path);
        path.resize(len);
      }
    });
    return ok;
  }

  static void debug(const V& v, Debug& d) {
    visit_case(v, [&](const auto& c, const auto& alt) {
      using C = std::remove_cvref_t<decltype(c)>;
      using Alt = typename C::Type;
      if constexpr (C::kind == CaseKind::Unit) {
        d.put(c.name);
      } else if constexpr (C::kind == CaseKind::Newtype) {
        std::string open(c.name);
        open += '(';
        d.list(open, ")", false, 1, [&](std::size_t) { Form<Alt>::debug(alt, d); });
      } else {
        Form<Alt>::debug(alt, d);
      }
    });
  }
};

// ---------------------------------------------------------------------------------------------------
// Unions tagged inside their own object: {"kind": "box", "w": 1, ...} with the tag anywhere among the
// members, or an array whose first element is the tag and whose further elements are the case's fields.
// The members besides the tag are buffered before the case reads them, so a case's fields follow the
// buffered rules whatever the source.

// The specialisation Form<V> (V a std::variant) derives from InternalUnionForm<V> and gives
//   static constexpr std::string_view name = "Shape";   // "internally tagged enum Shape" in messages
//   static constexpr std::string_view tag = "kind";
//   static constexpr auto cases = std::make_tuple(unit_case<Dot>("dot"), struct_case<Box>("box"));
// and optionally `static constexpr bool index_tag = true;` (the tag may also be the case's index). A unit
// case ignores the other members; a struct case's record form has `variant = true`.
template <class V>
struct InternalUnionForm {
  static constexpr std::size_t count = std::variant_size_v<V>;

  static const std::array<std::string_view, count>& names() {
    static const std::array<std::string_view, count> n = [] {
      std::array<std::string_view, count> out{};
      std::size_t i = 0;
      std::apply([&](const auto&... c) { ((out[i++] = c.name), ...); }, Form<V>::cases);
      return out;
    }();
    return n;
  }
  static const std::string& expected() {
    static const std::string s = "internally tagged enum " + std::string(Form<V>::name);
    return s;
  }

  static bool identify(const Value& t, std::size_t& index, Reader& r) {
    if (t.is_string()) {
      for (std::size_t i = 0; i < count; ++i)
        if (names()[i] == t.as_string()) {
          index = i;
          return true;
        }
      return r.unknown_variant(t.as_string(), names(), t.end);
    }
    if constexpr (requires { Form<V>::index_tag; }) {
      if (Form<V>::index_tag && t.type() == Type::UInt) {
        if (t.as_uint() >= count) return r.invalid_value(t, "variant index 0 <= i < " + std::to_string(count));
        index = static_cast<std::size_t>(t.as_uint());
        return true;
      }
    }
    return r.invalid_type(t, "variant identifier");
  }

  template <std::size_t I>
  static bool read_case(const Value& content, std::size_t at, V& out, Reader& r) {
    using C = std::remove_cvref_t<decltype(std::get<I>(Form<V>::cases))>;
    using Alt = typename C::Type;
    static_assert(C::kind != CaseKind::Newtype, "an internally tagged case is a unit or a struct");
    if constexpr (C::kind == CaseKind::Unit) {
      out.template emplace<I>();
      return true;
    } else {
      Reader inner(Source::Buffered);
      Alt value{};
      if (!Form<Alt>::read(content, value, inner)) return r.fail(inner.take_error().message, at);
      out.template emplace<I>(std::move(value));
      return true;
    }
  }

  static bool read(const Value& v, V& out, Reader& r) {
    std::size_t index = 0;
    bool tagged = false;
    Value content;
    if (v.is_object()) {
      Object rest;
      for (const auto& m : v.as_object()) {
        if (m.key != Form<V>::tag) {
          rest.push_back(m);
          continue;
        }
        if (tagged) return r.duplicate_field(Form<V>::tag, m);
        if (!identify(m.value, index, r)) return false;
        tagged = true;
      }
      if (!tagged) return r.missing_field(Form<V>::tag, v);
      content = Value(std::move(rest));
    } else if (v.is_array()) {
      const auto& a = v.as_array();
      if (a.empty()) return r.missing_field(Form<V>::tag, v);
      if (!identify(a[0], index, r)) return false;
      content = Value(Array(a.begin() + 1, a.end()));
    } else {
      return r.invalid_type(v, expected());
    }
    content.begin = v.begin;
    content.end = v.end;
    bool ok = false;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((index == I ? (ok = read_case<I>(content, v.end, out, r), true) : false) || ...);
    }(std::make_index_sequence<count>{});
    return ok;
  }

  template <class Fn>
  static void visit_case(const V& v, Fn&& fn) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((v.index() == I ? fn(std::get<I>(Form<V>::cases), std::get<I>(v)) : void()), ...);
    }(std::make_index_sequence<count>{});
  }

  static Value write(const V& v, const Writer& w) {
    Object o;
    visit_case(v, [&](const auto& c, const auto& alt) {
      using C = std::remove_cvref_t<decltype(c)>;
      o.push_back(Member{std::string(Form<V>::tag), Value(c.name), 0});
      if constexpr (C::kind == CaseKind::Struct) {
        Value body = Form<typename C::Type>::write(alt, w);
        for (auto& m : body.as_object()) o.push_back(std::move(m));
      }
    });
    Value out(std::move(o));
    if (w.tree) sort_object_members(out);
    return out;
  }

  static bool walk(const V& v, finite::Check& check, std::string& path) {
    bool ok = true;
    visit_case(v, [&](const auto& c, const auto& alt) {
      using C = std::remove_cvref_t<decltype(c)>;
      if constexpr (C::kind == CaseKind::Struct) ok = Form<typename C::Type>::walk(alt, check, path);
    });
    return ok;
  }

  static void debug(const V& v, Debug& d) {
    visit_case(v, [&](const auto& c, const auto& alt) {
      using C = std::remove_cvref_t<decltype(c)>;
      if constexpr (C::kind == CaseKind::Unit)
        d.put(c.name);
      else
        Form<typename C::Type>::debug(alt, d);
    });
  }
};

// ---------------------------------------------------------------------------------------------------
// Entry points

// Reads a T from a parsed JSON tree or from buffered content.
template <class T>
std::expected<T, Error> from_value(const Value& v, Source source = Source::Tree) {
  Reader r(source);
  T out{};
  if (!Form<T>::read(v, out, r)) return std::unexpected(r.take_error());
  return out;
}

// Reads a T straight from JSON text: members are taken in the order written, a key given twice is
// refused, and errors carry their line and column.
template <class T>
std::expected<T, Error> from_text(std::string_view text) {
  auto tree = parse(text, ParseOptions{.raw = true});
  if (!tree) return std::unexpected(std::move(tree.error()));
  Reader r(Source::Tree, text);
  T out{};
  if (!Form<T>::read(*tree, out, r)) return std::unexpected(r.take_error());
  return out;
}

// The tree writer: object members sorted by key, 32-bit floats widened.
template <class T>
Value to_value(const T& v) {
  return Form<T>::write(v, Writer{.tree = true});
}

// The text writer's value: members in declaration order, 32-bit floats in their shortest form.
template <class T>
Value to_text_value(const T& v) {
  return Form<T>::write(v, Writer{.tree = false});
}

template <class T>
std::string to_text(const T& v, bool pretty = true) {
  std::string out;
  write(out, to_text_value(v), pretty);
  return out;
}

// The path of the first non-finite number in `v` (walked as the writer writes it), or none.
template <class T>
std::optional<std::string> first_non_finite(const T& v, std::string root = {}) {
  finite::Check c;
  Form<T>::walk(v, c, root);
  return c.result();
}

template <class T>
std::string debug(const T& v, bool alternate = false) {
  Debug d(alternate);
  Form<T>::debug(v, d);
  return d.take();
}

}  // namespace base::json
