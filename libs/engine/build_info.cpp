#include "engine/build_info.h"

#include <fmt/format.h>


#ifndef KV_BUILD_VERSION
#define KV_BUILD_VERSION "0.8.2"
#endif
#ifndef KV_BUILD_REVISION
#define KV_BUILD_REVISION ""
#endif
#ifndef KV_BUILD_DATE
#define KV_BUILD_DATE ""
#endif

namespace engine::build_info {

namespace {
std::string_view trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}
}  // namespace

std::string long_version_of(std::string_view version, std::string_view revision, std::string_view date) {
  version = trim(version);
  revision = trim(revision);
  date = trim(date);
  // Revisions are hexadecimal; cutting at 9 bytes cannot split a character of them.
  if (revision.size() > 9) revision = revision.substr(0, 9);
  if (!revision.empty() && !date.empty()) return fmt::format("{} ({}, {})", version, revision, date);
  if (!revision.empty()) return fmt::format("{} ({})", version, revision);
  if (!date.empty()) return fmt::format("{} ({})", version, date);
  return fmt::format("{} (dev build)", version);
}

std::string long_version() { return long_version_of(KV_BUILD_VERSION, KV_BUILD_REVISION, KV_BUILD_DATE); }

}  // namespace engine::build_info
