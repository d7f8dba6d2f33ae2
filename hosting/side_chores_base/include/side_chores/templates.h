#pragma once
// Template pictures of the add-on steps, read by name from the assets folder.
// A missing file is "not found": logged once per name, never thrown, and
// looked for again on the next call, so a file put in later is picked up. A
// file that does not decode is tried again after RETRY_UNDECODABLE seconds.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <opencv2/imgcodecs.hpp>

#include "common/frame.h"

namespace side_chores {

inline constexpr int TEMPLATE_CACHE_SIZE = 4;
inline constexpr double RETRY_UNDECODABLE = 60.0;

// The decoded picture (`mode` as cv::imread's flags), or none.
std::optional<cv::Mat> template_image(std::string_view name, int mode = cv::IMREAD_COLOR);

// Where a template of that name is read from; none when the name would leave
// the assets folder.
std::optional<std::filesystem::path> template_path(std::string_view name);

// One developer trace line per missing template name for the process.
void note_missing_template(std::string_view name);

namespace detail {
// Empties the template cache and the missing-name memory (tests).
void reset_templates();
// How many files the loader has read (tests).
int template_reads();
}  // namespace detail

}  // namespace side_chores
