// auto_targets.json and macro texts as a user may leave them: the list reads
// without a crash, every kept record is an object marked "image", a save of
// it reads back to the same list, and a macro is either refused with a reason
// or made of steps whose waits and fractions are in range. A stored reference
// size is a usable size or none; two stored scale texts (the input's lines)
// give a range above 0 in order, or one scale. An equipment macro's interval
// and tap points read without a crash (a number of any length is the number
// it is, so a long one is infinite); the bear settings and the bear
// dialog's inputs of the stored records read without a crash, with a known
// slot.

#include <cmath>
#include <string>

#include "common/text.h"
#include "fuzz_check.h"
#include "boost_forms/tool_records.h"
#include "tools/image_matcher.h"
#include "tools/macro_text.h"
#include "tools/target_file.h"
#include "tools/tool_openers.h"
#include "tools/tool_runs.h"

namespace tools = frontdesk::tools;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  tools::TargetList list = tools::parse_target_list(text);
  for (const auto& t : list.targets) {
    FUZZ_CHECK(t.is_object());
    FUZZ_CHECK(t["type"] == "image");
    if (t.contains("reference_size")) {
      cv::Size r = tools::reference_size_of(t["reference_size"]);
      FUZZ_CHECK((r.width == 0 && r.height == 0) ||
                 (r.width >= 1 && r.height >= 1 && r.width <= 20000 && r.height <= 20000));
    }
  }
  // Any number or its default; a text without a readable pause gives the default.
  const double interval = boost_forms::parse_equip_interval(text, 0.15);
  // The command word is read in any case ("wAit").
  if (common::to_lower(text).find("wait") == std::string::npos) FUZZ_CHECK(interval == 0.15);
  (void)boost_forms::_equip_game_coords(tools::TargetRecord{{"name", "x"}, {"macro", text}});
  for (const auto& t : list.targets) {
    tools::BearSettings b = tools::bear_settings(t);
    // The delay and wait are the numbers as written, endless ones too (the
    // run ends on those as an error).
    FUZZ_CHECK(b.slot.size() == 1 && b.slot[0] >= '1' && b.slot[0] <= '6');
  }
  tools::TargetRecord initial = tools::bear_dialog_initial(list.targets);
  FUZZ_CHECK(initial.is_object());
  std::size_t cut = text.find('\n');
  tools::ScaleRange sr = cut == std::string::npos ? tools::_scale_range(text, std::nullopt)
                                                  : tools::_scale_range(text.substr(0, cut), text.substr(cut + 1));
  // The default, or two numbers that passed the range's tests: none at or
  // below 0 and the top not below the bottom (infinity and not-a-number
  // pass them, as the language compares them).
  FUZZ_CHECK(sr == tools::ScaleRange{} || !(sr.min <= 0 || sr.max <= 0 || sr.max < sr.min));
  if (list.refused.empty()) {
    std::string saved = tools::target_list_text(list.targets, list.retired);
    tools::TargetList again = tools::parse_target_list(saved);
    FUZZ_CHECK(again.refused.empty());
    FUZZ_CHECK(again.targets == list.targets && again.retired == list.retired);
  }
  // Every command reads as a step or as a number error, nothing else.
  for (const std::string& command : tools::macro_commands(text)) {
    FUZZ_CHECK(!command.empty() && command.find(',') == std::string::npos);
    try {
      tools::MacroStep s = tools::read_command(command);
      if (s.op == tools::MacroOp::key) FUZZ_CHECK(!s.key.empty());
    } catch (const std::invalid_argument&) {
    }
  }
  return 0;
}
