// JSON values, the JSON text reader and the JSON text writers. The reader's messages and positions are
// the ones the program reports to users ("expected `,` or `}` at line 1 column 9").
#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace base::json {

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

enum class Type : std::uint8_t { Null, Bool, UInt, Int, Double, Float, String, Array, Object };

// A JSON value. Numbers keep their kind: non-negative integers (UInt), negative integers (Int) and
// floats; a Float is a 32-bit number that prints in its own shortest form (the text writer's records).
// An object is a list of members. A parsed tree holds each key once, sorted by key in byte order (a key
// repeated in the text keeps its last value); a raw parse keeps the members as written, repeats included.
class Value {
 public:
  // Constructors and special members are defined after Member, which must be complete for them.
  Value() noexcept;
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();
  Value(std::nullptr_t) noexcept;
  Value(bool b) noexcept;
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  Value(I i) noexcept;
  Value(double d) noexcept;
  Value(float f) noexcept;
  Value(std::string s) noexcept;
  Value(std::string_view s);
  Value(const char* s);
  Value(Array a) noexcept;
  Value(Object o) noexcept;

  static Value object();
  static Value array();

  Type type() const noexcept { return static_cast<Type>(v_.index()); }
  bool is_null() const noexcept { return type() == Type::Null; }
  bool is_bool() const noexcept { return type() == Type::Bool; }
  bool is_number() const noexcept {
    auto t = type();
    return t == Type::UInt || t == Type::Int || t == Type::Double || t == Type::Float;
  }
  bool is_integer() const noexcept { return type() == Type::UInt || type() == Type::Int; }
  bool is_string() const noexcept { return type() == Type::String; }
  bool is_array() const noexcept { return type() == Type::Array; }
  bool is_object() const noexcept { return type() == Type::Object; }

  bool as_bool() const { return std::get<bool>(v_); }
  std::uint64_t as_uint() const { return std::get<std::uint64_t>(v_); }
  std::int64_t as_int() const { return std::get<std::int64_t>(v_); }
  // Any number as a double (integers converted, a Float widened).
  double as_double() const noexcept;
  const std::string& as_string() const { return std::get<std::string>(v_); }
  const Array& as_array() const;
  Array& as_array();
  const Object& as_object() const;
  Object& as_object();

  // The member value under `key` (the last one when the key is repeated), or nullptr.
  const Value* find(std::string_view key) const noexcept;
  Value* find(std::string_view key) noexcept;
  // Object member access that inserts null under a new key (keeps insertion order).
  Value& operator[](std::string_view key);
  void push_back(Value v);

  // Sorts every object's members by key and drops repeated keys, keeping each key's last value.
  void normalize();

  friend bool operator==(const Value& a, const Value& b) noexcept;

  // Byte offsets of the value in the text it was parsed from (0 for built values).
  std::uint32_t begin = 0;
  std::uint32_t end = 0;

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, float, std::string, Array, Object> v_;
};

struct Member {
  std::string key;
  Value value;
  std::uint32_t key_end = 0;  // byte offset just past the key's closing quote in the parsed text

  friend bool operator==(const Member& a, const Member& b) noexcept {
    return a.key == b.key && a.value == b.value;
  }
};

// Defined here, where Member is complete.
inline Value::Value() noexcept = default;
inline Value::Value(const Value&) = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(const Value&) = default;
inline Value& Value::operator=(Value&&) noexcept = default;
inline Value::~Value() = default;
inline Value::Value(std::nullptr_t) noexcept {}
inline Value::Value(bool b) noexcept : v_(b) {}
template <std::integral I>
  requires(!std::same_as<I, bool>)
Value::Value(I i) noexcept {
  if constexpr (std::is_signed_v<I>) {
    if (i < 0)
      v_ = static_cast<std::int64_t>(i);
    else
      v_ = static_cast<std::uint64_t>(i);
  } else {
    v_ = static_cast<std::uint64_t>(i);
  }
}
inline Value::Value(double d) noexcept : v_(d) {}
inline Value::Value(float f) noexcept : v_(f) {}
inline Value::Value(std::string s) noexcept : v_(std::move(s)) {}
inline Value::Value(std::string_view s) : v_(std::string(s)) {}
inline Value::Value(const char* s) : v_(std::string(s)) {}
inline Value::Value(Array a) noexcept : v_(std::move(a)) {}
inline Value::Value(Object o) noexcept : v_(std::move(o)) {}
inline Value Value::object() { return Value(Object{}); }
inline Value Value::array() { return Value(Array{}); }
inline const Array& Value::as_array() const { return std::get<Array>(v_); }
inline Array& Value::as_array() { return std::get<Array>(v_); }
inline const Object& Value::as_object() const { return std::get<Object>(v_); }
inline Object& Value::as_object() { return std::get<Object>(v_); }
inline void Value::push_back(Value v) { as_array().push_back(std::move(v)); }

// Orders an object's members by key in byte order; members under one key keep the order written.
void sort_by_key(Object& o);

// An error of the JSON layer: the message text and, for errors found in JSON text, its 1-based line and
// the column (bytes of that line consumed when the fault was found).
struct Error {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  // The message, followed by " at line L column C" when the error carries a position.
  std::string to_string() const;
  friend bool operator==(const Error&, const Error&) = default;
};

struct ParseOptions {
  // Keep members in text order with repeated keys, and positions, for readers that work from the text.
  bool raw = false;
  // Nesting depth at which the reader gives up with "recursion limit exceeded".
  int max_depth = 128;
};

// Parses one JSON value; anything but white space after it fails with "trailing characters".
std::expected<Value, Error> parse(std::string_view text, ParseOptions options = {});

// Line and column of a byte offset of `text`, counted as the reader counts them.
void position_of(std::string_view text, std::size_t offset, std::size_t& line, std::size_t& column);

// Compact text (no white space) and pretty text (two-space indents, "key": value).
std::string to_string(const Value& v);
std::string to_pretty_string(const Value& v);
void write(std::string& out, const Value& v, bool pretty = false);
// A JSON string literal with the writer's escapes.
void write_string(std::string& out, std::string_view s);

}  // namespace base::json
