#pragma once
// Template pictures of the add-on steps, read by name from the assets folder.
// A missing file is "not found": logged once per name, never thrown, and
// read again on the next call. A file that does not decode stays "not found"
// for the life of the process.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "common/frame.h"

namespace matcher {
class FrameScaledTemplateMatcher;
}

namespace side_chores {

inline constexpr int TEMPLATE_CACHE_SIZE = 4;

// The decoded picture (`mode` as cv::imread's flags), or none.
std::optional<cv::Mat> template_image(std::string_view name, int mode = cv::IMREAD_COLOR);

// Where a template of that name is read from; none when the name would leave
// the assets folder.
std::optional<std::filesystem::path> template_path(std::string_view name);

// The matcher of a template file as a loader keeps it: at most `entries`
// files per loader, least recently used dropped first, a matcher whose file
// is missing or undecodable kept like any other.
std::shared_ptr<matcher::FrameScaledTemplateMatcher> cached_matcher(const std::string& loader, std::size_t entries,
                                                                    const std::string& path, cv::Size reference,
                                                                    const std::vector<double>& factors, int min_side);

// One developer trace line per missing template name for the process.
void note_missing_template(std::string_view name);

namespace detail {
// Empties the template cache and the missing-name memory (tests).
void reset_templates();
// How many files the loader has read (tests).
int template_reads();
}  // namespace detail

}  // namespace side_chores
