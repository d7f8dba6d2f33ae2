// Run-log lines as a file on disk may hold them: whatever the bytes, the
// parser answers an entry whose display line and search text are built from
// its own fields, and the filters and scope list accept it.

#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "journal_hub/journal_hub.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto e = std::make_shared<const journal_hub::LogEntry>(journal_hub::parse_log_entry(text, 1));
  FUZZ_CHECK(!e->category.empty() && e->category != "all");
  FUZZ_CHECK(e->level == "error" || e->level == "warn" || e->level == "ok" || e->level == "info");
  FUZZ_CHECK(e->formatted.find("[" + e->cat_label + "]") != std::string::npos);
  const std::vector<journal_hub::EntryPtr> list{e};
  const auto scopes = journal_hub::collect_log_scopes(list);
  FUZZ_CHECK(!scopes.empty() && scopes.front() == journal_hub::ALL_SCOPES);
  journal_hub::LogFilters f;
  f.query = text.substr(0, 16);
  (void)journal_hub::filter_log_entries(list, f);
  return 0;
}
