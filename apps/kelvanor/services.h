// The executable's small platform services of the interface's services record: the preferences file,
// atomic writes, the document save, the text appender, the URL opener, the system sound and the PNG
// encoder, plus the filters of the file dialogs.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/services.h"

namespace kelvanor::services {

// "preferences.json" in the data folder; none without one.
std::optional<std::filesystem::path> prefs_file();
std::optional<std::filesystem::path> prefs_file_in(const std::optional<std::filesystem::path>& data_dir);

// The whole file through the native format's atomic writer: the target keeps its old content unless the
// new one is completely on disk.
ui::Outcome write_atomic(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Encodes a document for the target path and writes it atomically, reporting progress to the job and
// honouring a cancel until writing begins.
std::expected<std::vector<std::string>, std::string> save_file(const doc::Document& d, const std::string& path,
                                                               const ui::ExportSettings& settings,
                                                               const ui::jobs_ui::SaveCtl& ctl);

// The encoder behind save_file: the native format for its extensions; others are not available yet.
std::expected<std::vector<std::uint8_t>, std::string> encode_for_path(const doc::Document& d, const std::string& path);

std::optional<std::string> read_prefs(const std::optional<std::filesystem::path>& data_dir);
ui::Outcome write_prefs(const std::optional<std::filesystem::path>& data_dir, const std::string& text);
ui::Outcome append_text(const std::string& path, const std::string& text);
void platform_beep();

// Whether a text may go to the system's URL opener: http, https, mailto and file addresses only, and
// never a text that the opener could take for an option.
std::expected<void, std::string> check_url(std::string_view url);
// Runs "xdg-open" on the text, without a shell, and waits for it.
ui::Outcome open_url(const std::string& url);

std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                                const std::vector<std::uint8_t>& rgba);

// A file-dialog filter.
struct Filter {
  std::string name;
  std::vector<std::string> extensions;
  friend bool operator==(const Filter&, const Filter&) = default;
};

std::vector<std::string> open_filter_extensions(std::span<const std::string_view> extensions);
// The filters of an open panel: the request's own extensions, or the six standard filters.
std::vector<Filter> open_filters(const std::optional<std::vector<std::string>>& extensions);
// The lower-case extension a save path suggests, or empty.
std::string suggested_extension(const std::filesystem::path& path);
// The filters of a save panel for that extension.
std::vector<Filter> save_filters(std::string_view extension);

}  // namespace kelvanor::services
