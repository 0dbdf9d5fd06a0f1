// Builds a folder bundle from the input (files, folders and symbolic links with hostile names and
// targets) beside a secret file outside it, then reads entries of every name the input mentions and
// loads the folder: no read may reach outside the bundle, follow a link or crash.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/load.h"
#include "format/source.h"

namespace fs = std::filesystem;

namespace {

const std::string SECRET = "secret outside the bundle";

struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  bool take(std::size_t k, std::string& out) {
    if (k > n) return false;
    out.assign(reinterpret_cast<const char*>(p), k);
    p += k, n -= k;
    return true;
  }
  bool byte(std::uint8_t& b) {
    if (n == 0) return false;
    b = *p++, --n;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path base = fs::temp_directory_path() / ("kv_fuzz_bundle_" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(base, ec);
  const fs::path root = base / "b.kelv";
  fs::create_directories(root / "tiles", ec);
  fs::create_directories(root / "blobs", ec);
  std::ofstream(base / "secret") << SECRET;

  Reader in{data, size};
  std::vector<std::string> names;
  for (int record = 0; record < 16; ++record) {
    std::uint8_t type, len, plen;
    std::string name, payload;
    if (!in.byte(type) || !in.byte(len) || !in.take(len % 64, name) || !in.byte(plen) || !in.take(plen % 64, payload))
      break;
    names.push_back(name);
    names.push_back(payload);
    // Only plain relative names are created below the bundle; the reader is asked for every name.
    if (name.empty() || name.find("..") != std::string::npos || name[0] == '/' || name.find('\0') != std::string::npos)
      continue;
    const fs::path p = root / name;
    fs::create_directories(p.parent_path(), ec);
    switch (type % 3) {
      case 0: std::ofstream(p, std::ios::binary) << payload; break;
      case 1: fs::create_directories(p, ec); break;
      default:
        if (payload.find('\0') == std::string::npos) fs::create_symlink(payload.empty() ? "../secret" : payload, p, ec);
    }
  }
  format::store::DirSource src(root);
  for (const auto& n : names) {
    auto r = src.get(n, 1 << 16);
    if (r && std::string(r->begin(), r->end()) == SECRET) std::abort();
  }
  // The whole loader over the same folder: refuses or loads, never crashes.
  format::LoadLimits limits;
  limits.max_manifest_bytes = 1 << 16;
  limits.max_blob_bytes = 1 << 16;
  limits.max_total_bytes = 1 << 22;
  limits.keep_ids = false;
  (void)format::load_path_with(root, limits);
  fs::remove_all(base, ec);
  return 0;
}
