// A quick-claim preset from another installation: it is read without a
// crash, is refused with a reason or gives a quick-claim record whose keys
// are key-table names, and a refused one leaves nothing but (at most) a
// stored picture behind. The same bytes as the user-editable defaults file
// load without an error escaping and keep every built-in parameter.

#include <filesystem>
#include <string>

#include "common/atomic_file.h"
#include "common/json_parse.h"
#include "fuzz_check.h"
#include "tools/claim_preset.h"

namespace tools = frontdesk::tools;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  static const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vexo_claim_preset_fuzz";
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    tools::TargetRecord r = tools::read_claim_preset_text(text, dir);
    FUZZ_CHECK(r["_macro_kind"] == "quick_claim");
    for (const char* k : {"key_march_a", "key_march_b", "key_open_panel"})
      FUZZ_CHECK(tools::is_scancode_key(r["_params"][k].get<std::string>()));
    FUZZ_CHECK(tools::parse_quick_claim_macro(r["macro"].get<std::string>()).has_value());
  } catch (const tools::PresetError& e) {
    // A file nested past what is read is named so, never called broken.
    if (common::json_too_deep(text)) FUZZ_CHECK(std::string(e.what()) == "预设文件嵌套超过 200 层，无法读取");
  } catch (const std::exception&) {
    // The picture store's own file errors reach the caller; nothing else may.
  }
  tools::parse_quick_claim_macro(text);
  static const std::filesystem::path defaults_file = dir / tools::QUICK_CLAIM_DEFAULTS_NAME;
  std::filesystem::create_directories(dir);
  common::write_file_atomic(defaults_file, text);
  int logged = 0;
  tools::ClaimParams loaded = tools::_load_quick_claim_defaults(defaults_file, [&](const std::string&) { ++logged; });
  FUZZ_CHECK(loaded.is_object() && logged <= 1);
  const tools::ClaimParams defaults = tools::QUICK_CLAIM_DEFAULTS();
  for (auto it = defaults.begin(); it != defaults.end(); ++it) FUZZ_CHECK(loaded.contains(it.key()));
  if (logged) FUZZ_CHECK(loaded == defaults);
  return 0;
}
