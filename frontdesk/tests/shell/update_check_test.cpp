#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/update_check.h"

namespace {

using frontdesk::shell::announcement_view;
using nlohmann::json;

TEST(AnnouncementView, ALinkOnlyFromASignedHttpsRecordWithItsHost) {
  struct Case {
    json ann;
    bool link;
  };
  const Case cases[] = {
      {{{"download_url", "https://dl.example.com/a.zip"}, {"signed", true}}, true},
      {{{"download_url", " https://dl.example.com/a.zip "}, {"signed", true}}, true},
      {{{"download_url", "https://dl.example.com/a.zip"}, {"signed", false}}, false},
      {{{"download_url", "https://dl.example.com/a.zip"}}, false},
      {{{"download_url", "http://dl.example.com/a.zip"}, {"signed", true}}, false},
      {{{"download_url", "HTTPS://dl.example.com/a.zip"}, {"signed", true}}, false},
      {{{"download_url", "ftp://dl.example.com/a.zip"}, {"signed", true}}, false},
      {{{"download_url", "https://dl.example.com/a.zip"}, {"signed", "yes"}}, false},
  };
  for (const Case& c : cases) {
    auto v = announcement_view(c.ann);
    EXPECT_EQ(v.has_link, c.link) << c.ann.dump();
    if (v.has_link) {
      EXPECT_EQ(v.link_host, "dl.example.com");
    }
  }
}

TEST(AnnouncementView, FieldsDefaultsAndRefusals) {
  auto v = announcement_view(json::object());
  EXPECT_EQ(v.title, "公告");
  EXPECT_EQ(v.content, "（暂无公告内容）");
  EXPECT_TRUE(v.version.empty());
  v = announcement_view({{"title", "   "}, {"content", "  "}, {"version", " 2.5 "}});
  EXPECT_EQ(v.title, "");
  EXPECT_EQ(v.content, "（暂无公告内容）");
  EXPECT_EQ(v.version, "2.5");
  EXPECT_THROW(announcement_view({{"title", 3}}), std::runtime_error);
  EXPECT_THROW(announcement_view(json::array()), std::runtime_error);
}

}  // namespace
