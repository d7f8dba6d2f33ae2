#pragma once
// The fortress quick-claim target: its parameters and their defaults, the
// macro text they make and read back, the button picture store, the target
// record, and the preset file that carries one such target between
// installations. A preset is outside input: every field is checked and the
// embedded picture is capped before it is decoded.

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <opencv2/core.hpp>

#include "tools/target_file.h"

namespace frontdesk::tools {

using ClaimParams = TargetRecord;

// The packaged preset that seeds the first run's list, under "assets/".
inline constexpr const char* CLAIM_PRESET_FILE = "quick_claim_preset.json";

// A refused value; the text is what the user is shown.
class PresetError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The fourteen parameters in their order, a fresh copy each call.
ClaimParams QUICK_CLAIM_DEFAULTS();
// The cruise block new quick-claim targets carry.
TargetRecord DEFAULT_CRUISE();

// The parameters the user last confirmed for a new target, over the
// defaults; the defaults alone when there is no file. A failure is logged
// ("读取一键配置默认值失败: …") and gives the defaults.
inline constexpr const char* QUICK_CLAIM_DEFAULTS_NAME = "quick_claim_defaults.json";
ClaimParams _load_quick_claim_defaults(const std::filesystem::path& file,
                                       const std::function<void(const std::string&)>& log);
// Written atomically, without the test switch; a failure is logged.
void _save_quick_claim_defaults(const std::filesystem::path& file, const ClaimParams& params,
                                const std::function<void(const std::string&)>& log);

// The most cycles a macro is built for: four million commands, some hundred
// megabytes of text.
inline constexpr long long MAX_MACRO_CYCLES = 1'000'000;

// Throws PresetError naming a missing key, a cycle count that is no whole
// number, or one past MAX_MACRO_CYCLES.
std::string build_quick_claim_macro(const ClaimParams& params);
std::string build_quick_claim_test_macro(const ClaimParams& params);
// The nine key and timing fields of a text of the quick-claim form; none otherwise.
std::optional<ClaimParams> parse_quick_claim_macro(std::string_view macro_str);

// Whether a name is one of the hardware key table's.
bool is_scancode_key(std::string_view name);

// Stores PNG bytes once under their SHA-256 name in config_dir/claim_templates;
// the stored file's absolute path.
std::string _store_claim_png(std::string_view contents, const std::filesystem::path& config_dir);
// A button picture (as OpenCV decodes it: BGR, BGRA or grey) stored as PNG
// the same way, under the data folder unless another is given; throws
// std::invalid_argument("无法编码按钮模板") when it cannot be encoded.
std::string save_claim_template(const cv::Mat& button);
std::string save_claim_template(const cv::Mat& button, const std::filesystem::path& config_dir);

TargetRecord _build_quick_claim_target(const ClaimParams& params);

void _export_claim_preset(const std::filesystem::path& path, const ClaimParams& params);
// The quick-claim record of a preset's text; throws PresetError with the reason.
TargetRecord read_claim_preset_text(std::string_view text, const std::filesystem::path& config_dir);
TargetRecord _read_claim_preset(const std::filesystem::path& path, const std::filesystem::path& config_dir);

}  // namespace frontdesk::tools
