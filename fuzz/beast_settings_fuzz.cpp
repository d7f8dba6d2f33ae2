// The beast page's outside input: the stored "beast_settings" record (a file
// the user can edit) read into every view the page builds from it, the
// settings fields as typed, and queue readings as the OCR gives them.

#include <nlohmann/json.hpp>

#include "common/json_parse.h"
#include "fuzz_check.h"
#include "titan_board/board_views.h"
#include "titan_muster/levels.h"
#include "titan_runner/rally_params.h"

namespace {

void typed_fields(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size() && parts.size() < 7; ++i)
    if (i == text.size() || text[i] == '\n') {
      parts.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  parts.resize(7);
  titan_board::RallyFields f{parts[0], parts[1], parts[2], !parts[3].empty(), parts[4], parts[5], parts[6]};
  try {
    const titan_board::Json p = titan_board::beast_parse_fields(f);
    FUZZ_CHECK(p["level"].get<int>() >= 1 && p["level"].get<int>() <= titan_muster::MAX_LEVEL);
    FUZZ_CHECK(p["max_launch"].get<long long>() >= 0 && p["max_launch"].get<long long>() <= 9999);
    const double iv = p["interval"].get<double>(), sw = p["step_wait"].get<double>();
    FUZZ_CHECK(iv >= 3 && iv <= 600 && sw >= 0.3 && sw <= 5);
    for (const auto& l : p["fallback"]) FUZZ_CHECK(l != p["level"]);
    (void)titan_board::beast_config_brief(titan_runner::params_for(p));
  } catch (const titan_board::FieldError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double r = titan_board::beast_queue_ratio(titan_board::Json(std::string(text)));
  FUZZ_CHECK(r >= 0.0 && r <= 1.0);
  (void)titan_board::_is_waiting_state(std::string(text));
  typed_fields(text);
  auto doc = common::parse_json<titan_board::Json>(text);
  if (!doc) return 0;
  const titan_board::Json base = titan_runner::params_for(*doc);
  titan_board::Json profiles = doc->is_object() && doc->contains("profiles") && (*doc)["profiles"].is_object()
                                   ? (*doc)["profiles"]
                                   : titan_board::Json::object();
  (void)titan_board::levels_text(base["fallback"]);
  (void)titan_board::number_text(base["interval"]);
  // Every stored override, laid over the shared values as the table does.
  for (const auto& [key, profile] : profiles.items()) {
    titan_board::RowInput in;
    in.hwnd = 1;
    in.account = {{"hwnd", 1}, {"title", key}, {"label", key}};
    in.base = base;
    in.profile = profile;
    const titan_board::RowView v = titan_board::row_view(in);
    FUZZ_CHECK(!v.values[0].second.empty());
  }
  titan_board::StatusInput st;
  st.base = base;
  (void)titan_board::_status_view(st);
  if (base["interval"].is_number() && base["step_wait"].is_number()) {
    try {
      const std::vector<std::pair<titan_board::WindowRecord, std::vector<titan_board::Json>>> groups = {
          {{1, "W"}, {{{"hwnd", 1}, {"title", "W"}, {"label", "W"}}}}};
      const titan_board::Json req = titan_board::collect_request(base, profiles, groups, {}, 4);
      FUZZ_CHECK(!req.contains("profiles"));
    } catch (const titan_board::FieldError&) {
    }
  }
  return 0;
}
