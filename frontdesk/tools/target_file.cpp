#include "tools/target_file.h"

#include "tools/claim_preset.h"

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/file_text.h"
#include "common/json_file.h"
#include "common/json_parse.h"
#include "common/json_values.h"
#include "common/paths.h"
#include "common/system_error.h"
#include "shell/detail/aside_moves.h"
#include "shell/settings_file.h"

namespace frontdesk::tools {

namespace {

std::string element_name(const TargetRecord& rec, std::size_t index) {
  std::string name = rec.is_object() ? field_text(rec, "name") : "";
  return name.empty() ? fmt::format("第 {} 项", index + 1) : fmt::format("第 {} 项 \"{}\"", index + 1, name);
}

// A kind the loader sees as none: missing, or a value that counts as false.
bool has_kind(const TargetRecord& rec) {
  auto it = rec.find("_macro_kind");
  if (it == rec.end() || it->is_null()) return false;
  if (it->is_string()) return !it->get_ref<const std::string&>().empty();
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  return !it->empty();
}

}  // namespace

std::string field_text(const TargetRecord& t, std::string_view key) {
  if (!t.is_object()) return "";
  auto it = t.find(std::string(key));
  if (it == t.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

std::string shown_text(const TargetRecord& t, std::string_view key) {
  if (!t.is_object()) return "";
  auto it = t.find(std::string(key));
  return it == t.end() ? std::string() : common::python_text(*it);
}

TargetList parse_target_list(std::string_view text) {
  TargetList out;
  // Retired records read before the refusal stay set aside.
  auto refuse = [&out](std::string why) {
    out.targets.clear();
    out.refused = std::move(why);
    return out;
  };
  auto doc = common::parse_own_json_file<TargetRecord>(text);
  if (!doc) {
    out.refused = common::json_too_deep(text) ? "文件" + common::json_depth_words() : "文件不是有效的 JSON";
    return out;
  }
  if (doc->is_object() && doc->empty()) return out;
  if (doc->is_string() && doc->get_ref<const std::string&>().empty()) return out;
  if (!doc->is_array()) {
    out.refused = "文件内容不是目标列表";
    return out;
  }
  for (std::size_t i = 0; i < doc->size(); ++i) {
    TargetRecord& rec = (*doc)[i];
    // An element the loader cannot take refuses the whole file.
    if (!rec.is_object()) return refuse(fmt::format("{}不是一条记录", element_name(rec, i)));
    std::string kind = field_text(rec, "_macro_kind");
    if (kind == "custom" || kind == "king") {
      out.retired.push_back(std::move(rec));
      continue;
    }
    if (field_text(rec, "type") == "ocr" || kind == "pet") continue;
    if (!has_kind(rec) && rec.contains("macro") && !rec["macro"].is_string())
      return refuse(fmt::format("{}的动作不是文字", element_name(rec, i)));
    rec["type"] = "image";
    rec.erase("keywords");
    // An old quick-claim target knows itself by its macro's shape; any
    // true kind, text or not, keeps its macro unread.
    if (!has_kind(rec) && rec.contains("macro") && rec["macro"].is_string()) {
      if (auto params = parse_quick_claim_macro(rec["macro"].get<std::string>())) {
        rec["_macro_kind"] = "quick_claim";
        rec["_params"] = *params;
      }
    }
    out.targets.push_back(std::move(rec));
  }
  return out;
}

TargetLoad load_target_file(const std::filesystem::path& file) {
  TargetLoad load;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return load;
  load.file_existed = true;
  std::optional<std::string> text = common::read_file_text(file);
  if (text) {
    load.list = parse_target_list(*text);
  } else {
    load.list.refused = "文件无法读取";
  }
  if (!load.list.refused.empty()) load.list.targets.clear();
  return load;
}

void set_refused_file_aside(TargetLoad& load, const std::filesystem::path& file) {
  if (load.list.refused.empty()) return;
  std::filesystem::path aside = shell::aside_name(file);
  const std::error_code ec = shell::detail::move_aside(file, aside);
  if (ec) {
    load.may_save = false;
    load.notices.push_back(
        fmt::format("[警告] 读取快捷配置失败，已回退默认配置: {}；原文件无法移开（{}），本次不会保存",
                    load.list.refused, common::error_message(ec)));
  } else {
    load.moved_aside = aside;
    load.notices.push_back(fmt::format("[警告] 读取快捷配置失败，已回退默认配置: {}；原文件已另存为 {}",
                                       load.list.refused, common::path_utf8(aside.filename())));
  }
}

std::string target_list_text(const std::vector<TargetRecord>& targets, const std::vector<TargetRecord>& retired) {
  TargetRecord all = TargetRecord::array();
  for (const TargetRecord& t : targets) all.push_back(t);
  for (const TargetRecord& t : retired) all.push_back(t);
  common::refuse_non_finite(all);
  return all.dump(2, ' ', false, TargetRecord::error_handler_t::strict);
}

common::TaskResult save_target_file(const std::filesystem::path& file, const std::vector<TargetRecord>& targets,
                                    const std::vector<TargetRecord>& retired) {
  try {
    common::write_file_atomic(file, target_list_text(targets, retired));
    return {true, ""};
  } catch (const std::exception& e) {
    return {false, std::string("保存配置失败: ") + e.what()};
  }
}

}  // namespace frontdesk::tools
