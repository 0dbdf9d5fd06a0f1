#include "format/error.h"

#include <gtest/gtest.h>

namespace {

using format::FormatError;

TEST(FormatError, Texts) {
  struct Case {
    FormatError error;
    std::string text;
  } cases[] = {
      {FormatError::corrupt("missing `x`"), "corrupt Razo Квелмо project: missing `x`"},
      {FormatError::unsupported("layer kind"), "unsupported Razo Квелмо project feature: layer kind"},
      {FormatError::newer_version(2, 1), "bundle written by a newer version (format 2, this build reads up to 1)"},
      {FormatError::limit_exceeded("bundle expands beyond 5 bytes"), "limit exceeded: bundle expands beyond 5 bytes"},
      {FormatError::non_finite("document.layers[0].opacity"),
       "`document.layers[0].opacity` is NaN or infinite, which a Razo Квелмо project cannot hold; reset that value "
       "and save again"},
      {FormatError::json(base::json::Error{"trailing characters", 1, 3}),
       "manifest JSON: trailing characters at line 1 column 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

TEST(FormatError, IoKeepsTheSystemErrorAndItsText) {
  const auto code = std::make_error_code(std::errc::no_space_on_device);
  const auto e = FormatError::io_error(code);
  EXPECT_EQ(e.text(), "I/O: " + code.message());
  EXPECT_EQ(e.io, std::errc::no_space_on_device);
  EXPECT_EQ(FormatError::io_error(std::make_error_code(std::errc::invalid_argument), "bad name").text(), "I/O: bad name");
}

}  // namespace
