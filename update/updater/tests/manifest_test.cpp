#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include "support/update_fixture.h"
#include "updater/http.h"
#include "updater/manifest.h"

namespace {

using updtest::json;

json payload(std::string version = "2.5.0") {
  return json{{"ok", true},
              {"enabled", true},
              {"version", version},
              {"download_url", "https://example.com/VexoAssistant_v2.5.0.zip"},
              {"sha256", std::string(64, 'A')},
              {"notes", "修复问题"},
              {"expires", updtest::in_a_day()}};
}

struct Fixture : ::testing::Test {
  updtest::TestKey key;
  updtest::Server server;
  updtest::Client client{server.url()};
  std::string body;
  int status = 200;
  std::string seen_platform;
  void SetUp() override {
    server.srv().Get("/api/update", [this](const httplib::Request& req, httplib::Response& res) {
      seen_platform = req.get_header_value("X-Vexo-Platform");
      res.status = status;
      res.set_content(body, "application/json");
    });
  }
  updater::CheckResult check(std::optional<bool> strict = true) {
    updater::CheckOptions o;
    o.require_signature = strict;
    return updater::check_for_update(client, "2.4.1", o);
  }
};

TEST_F(Fixture, SignedManifestGivesARecordAndKeyOrderDoesNotMatter) {
  json m = key.manifest(payload());
  // Re-sent with other spacing: the canonical form is what was signed.
  body = m.dump(4);
  auto r = check();
  ASSERT_TRUE(r.info) << r.error.value_or("");
  EXPECT_EQ(r.info->version, "2.5.0");
  EXPECT_TRUE(r.info->signed_);
  EXPECT_EQ(r.info->sha256, std::string(64, 'a'));
  EXPECT_EQ(seen_platform, "windows");
}

TEST_F(Fixture, ForgedAndUnsignedManifestsAreRefused) {
  struct Case {
    const char* what;
    std::function<json()> make;
    const char* error;
  };
  const Case cases[] = {
      {"notes changed after signing",
       [&] {
         json m = key.manifest(payload());
         m["update_payload"]["notes"] = "改过";
         return m;
       },
       "更新信息签名校验失败"},
      {"signed by another key",
       [&] {
         updtest::TestKey other(false);
         return other.manifest(payload());
       },
       "更新信息签名校验失败"},
      {"broken padding",
       [&] {
         json m = key.manifest(payload());
         m["signature"] = m["signature"].get<std::string>().substr(0, 86) + "=";
         return m;
       },
       "更新信息签名校验失败"},
      {"numeric signature",
       [&] {
         json m = key.manifest(payload());
         m["signature"] = 12345;
         return m;
       },
       "更新信息签名校验失败"},
      {"payload members at the top", [&] { return payload(); }, "更新信息缺少有效签名"},
      {"empty signature",
       [&] {
         json m = key.manifest(payload());
         m["signature"] = "";
         return m;
       },
       "更新信息缺少有效签名"},
  };
  for (const Case& c : cases) {
    body = c.make().dump();
    auto res = check();
    EXPECT_FALSE(res.info) << c.what;
    EXPECT_EQ(res.error.value_or(""), c.error) << c.what;
  }
  // A signature wrapped over lines is read without its line breaks.
  json wrapped = key.manifest(payload());
  const std::string sig = wrapped["signature"];
  wrapped["signature"] = sig.substr(0, 40) + "\r\n" + sig.substr(40);
  body = wrapped.dump();
  EXPECT_TRUE(check().info);
}

// The answer's own `ok` and `enabled` switch updates on; the payload's
// members of those names, and any time it carries, are only signed.
TEST_F(Fixture, TheAnswersOwnSwitchesDecideAndThePayloadCarriesNoTime) {
  json p = payload();
  p["enabled"] = false;
  p["ok"] = false;
  p["expires"] = 1000.0;
  body = key.manifest(p).dump();
  auto r = check();
  ASSERT_TRUE(r.info) << r.error.value_or("");
  EXPECT_EQ(r.info->version, "2.5.0");
  p = payload();
  p.erase("ok");
  p.erase("enabled");
  p.erase("expires");
  body = key.manifest(p).dump();
  r = check();
  ASSERT_TRUE(r.info) << r.error.value_or("");
  for (const char* off : {"ok", "enabled"}) {
    json m = key.manifest(payload());
    m[off] = false;
    body = m.dump();
    r = check();
    EXPECT_FALSE(r.info) << off;
    EXPECT_FALSE(r.error) << off;
    m.erase(off);
    body = m.dump();
    EXPECT_FALSE(check().info) << off;
  }
}

TEST_F(Fixture, APayloadHoldingNaNInfinityOrALargeIntegerIsSignedAsWritten) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  json p = payload();
  p["title"] = nan;
  p["force"] = -inf;
  p["extra"] = json::array({nan, inf, -inf, *updater::parse_manifest_json("123456789012345678901234567890")});
  json m = key.manifest(p);
  // Sent as the server writes it: the bare literals, with spacing.
  body = R"({"ok": true, "enabled": true, "signature": ")" + m["signature"].get<std::string>() +
         R"(", "update_payload": )" + updater::canonical_json(p) + "}";
  ASSERT_NE(body.find("[NaN,Infinity,-Infinity,123456789012345678901234567890]"), std::string::npos);
  auto r = check();
  ASSERT_TRUE(r.info) << r.error.value_or("");
  EXPECT_EQ(r.info->title, "NaN");
  EXPECT_TRUE(r.info->force);

  // Signed over null in their places, the literals' payload is another text.
  std::string as_null = p.dump();
  body = R"({"ok":true,"enabled":true,"signature":")" + key.sign(as_null) + R"(","update_payload":)" +
         updater::canonical_json(p) + "}";
  EXPECT_EQ(check().error.value_or(""), "更新信息签名校验失败");
}

TEST_F(Fixture, StatusAnswersAndUnreadableBodies) {
  status = 404;
  body = "";
  EXPECT_FALSE(check(true).info);
  EXPECT_FALSE(check(true).error);
  client.announcement = json{{"version", "2.6"}, {"download_url", "https://example.com/x.zip"}, {"content", "公告"}};
  auto r = check(false);
  ASSERT_TRUE(r.info);
  EXPECT_EQ(r.info->source, "announcement");
  EXPECT_FALSE(r.info->signed_);
  EXPECT_TRUE(r.info->sha256.empty());
  status = 503;
  EXPECT_EQ(check().error.value_or(""), "检查更新失败（HTTP 503）");
  status = 200;
  body = "\xEF\xBB\xBF" + key.manifest(payload()).dump();
  auto bom = check();
  EXPECT_FALSE(bom.info);
  EXPECT_EQ(bom.error.value_or(""), "网络错误：更新信息不是有效的 JSON");
  // An answer nested past what is read says so; one level less is read.
  json deep = key.manifest(payload());
  json note = 0;
  for (int i = 0; i < 200; ++i) note = json::array({note});  // the answer's object and 200 arrays
  deep["note"] = note;
  body = deep.dump();
  auto nested = check();
  EXPECT_FALSE(nested.info);
  EXPECT_EQ(nested.error.value_or(""), "网络错误：更新信息嵌套超过 200 层");
  deep["note"] = note[0];
  body = deep.dump();
  EXPECT_TRUE(check().info);
  body = "{\"ok\": true,";
  EXPECT_EQ(check().error.value_or(""), "网络错误：更新信息不是有效的 JSON");
}

// The answer is read up to 1 MiB: a larger one (a wrong address serving a
// file) is a failure of the check, never held whole in memory.
TEST_F(Fixture, AnAnswerOverOneMebibyteIsAFailure) {
  const std::string signed_body = key.manifest(payload()).dump();
  body = signed_body + std::string((1u << 20) - signed_body.size(), ' ');
  EXPECT_TRUE(check().info) << "a whole mebibyte is read";
  body += ' ';
  auto r = check();
  EXPECT_FALSE(r.info);
  EXPECT_EQ(r.error.value_or(""), "网络错误：服务器的回答过大");
}

TEST_F(Fixture, InStrictModeA404NeverFallsBackToTheUnsignedAnnouncement) {
  status = 404;
  client.announcement = json{{"version", "2.6"}, {"download_url", "https://example.com/x.zip"}, {"content", "公告"}};
  auto strict = check(true);
  EXPECT_FALSE(strict.info) << "an unsigned announcement was offered as an update";
  EXPECT_FALSE(strict.error);
  // The same answer outside strict mode does offer it: the case is real.
  EXPECT_TRUE(check(false).info);
}

// Found by fuzzing with a signing key: the one failure the check lets
// through to its caller, which reports it as a failed check.
TEST_F(Fixture, ASignedAddressWithAnUnmatchedBracketReachesTheCaller) {
  json p = payload();
  p["download_url"] = "https://example.c]om/VexoAssistant_v2.5.0.zip";
  body = key.manifest(p).dump();
  EXPECT_THROW(check(), std::invalid_argument);
}

// No server set is said as such, in either mode: it is no bad address.
TEST(CheckForUpdate, WithoutAServerAddressItSaysNoneIsSet) {
  for (bool strict : {true, false}) {
    updtest::Client none("");
    updater::CheckOptions o;
    o.require_signature = strict;
    const auto r = updater::check_for_update(none, "2.4.1", o);
    EXPECT_FALSE(r.info) << strict;
    EXPECT_EQ(r.error.value_or(""), "未设置更新服务器：请在 settings.json 中填写 service_url") << strict;
  }
}

TEST_F(Fixture, TheSignedSizesTravelWithTheRecord) {
  json p = payload();
  p["size"] = 123456789;
  body = key.manifest(p).dump();
  auto r = check();
  ASSERT_TRUE(r.info);
  EXPECT_EQ(r.info->size, 123456789);
  EXPECT_EQ(r.info->full_size, 0);
  p["patch_url"] = "https://example.com/patch.zip";
  p["patch_sha256"] = std::string(64, 'b');
  p["patch_size"] = 4096;
  body = key.manifest(p).dump();
  r = check();
  ASSERT_TRUE(r.info && r.info->is_patch);
  EXPECT_EQ(r.info->size, 4096);
  EXPECT_EQ(r.info->full_size, 123456789);
  // A size that is no whole number above zero states nothing.
  for (json bad : {json(-5), json("100"), json(1.5), json(nullptr)}) {
    p = payload();
    p["size"] = bad;
    body = key.manifest(p).dump();
    r = check();
    ASSERT_TRUE(r.info) << bad.dump();
    EXPECT_EQ(r.info->size, 0) << bad.dump();
  }
}

TEST_F(Fixture, PlatformPatchAndHashRules) {
  json p = payload();
  p["platform"] = "macos";
  p["version"] = "1.0";
  body = key.manifest(p).dump();
  EXPECT_EQ(check().error.value_or(""), "当前为 Windows 版本，服务端更新包平台标识为 macos，已跳过不兼容更新");
  p = payload();
  p["download_url"] = "https://example.com/a.pkg";
  body = key.manifest(p).dump();
  EXPECT_EQ(check().error.value_or(""), "当前为 Windows 版本，服务端下发的安装包不适用于此系统");
  p = payload();
  p["sha256"] = std::string(63, 'a');
  body = key.manifest(p).dump();
  EXPECT_EQ(check().error.value_or(""), "更新信息缺少有效的 SHA256 校验码");
  p = payload();
  p["patch_url"] = "https://example.com/patch.zip";
  p["patch_sha256"] = std::string(64, 'b');
  p["patch_min_base"] = "2.4";
  body = key.manifest(p).dump();
  auto r = check();
  ASSERT_TRUE(r.info);
  EXPECT_TRUE(r.info->is_patch);
  EXPECT_EQ(r.info->download_url, "https://example.com/patch.zip");
  EXPECT_EQ(r.info->full_url, "https://example.com/VexoAssistant_v2.5.0.zip");
  p["patch_min_base"] = "2.4.2";
  body = key.manifest(p).dump();
  r = check();
  ASSERT_TRUE(r.info);
  EXPECT_FALSE(r.info->is_patch);
  EXPECT_TRUE(r.info->full_url.empty());
}

// An unpaired surrogate escape is read: in the payload nothing can write it
// out, so the proof fails; in a member outside it, it is ignored.
TEST_F(Fixture, AnUnpairedSurrogateFailsThePayloadsProofAndIsIgnoredOutsideIt) {
  json p = payload();
  p["notes"] = "NOTES";
  const std::string sig = key.sign(updater::canonical_json(p));
  const auto answer = [&](const std::string& notes, const std::string& outer) {
    std::string text = updater::canonical_json(p);
    text.replace(text.find("\"NOTES\""), 7, notes);
    return R"({"ok":true,"enabled":true,)" + outer + R"("signature":")" + sig + R"(","update_payload":)" + text + "}";
  };
  for (const char* notes : {R"("\ud800")", R"("a\udc00")", R"("\ud800\u0041")", R"("\udbff\ud800")"}) {
    body = answer(notes, "");
    auto r = check();
    EXPECT_FALSE(r.info) << notes;
    EXPECT_EQ(r.error.value_or(""), "更新信息签名校验失败") << notes;
  }
  // Nor is it read as U+FFFD: a payload signed with that character and sent
  // with the unpaired escape in its place fails too; sent as that character
  // itself, or its own escape, it is the signed payload.
  struct Sent {
    const char* signed_notes;
    const char* sent;
    bool taken;
  };
  const Sent sent_cases[] = {
      {"\uFFFD", R"("\ud800")", false},        {"a\uFFFD", R"("a\udc00")", false},
      {"\uFFFDA", R"("\ud800\u0041")", false}, {"\uFFFD\uFFFD", R"("\udbff\ud800")", false},
      {"\uFFFD", R"("\ufffd")", true},         {"\uFFFD", "\"\uFFFD\"", true},
  };
  for (const Sent& c : sent_cases) {
    SCOPED_TRACE(c.sent);
    json q = payload();
    q["notes"] = c.signed_notes;
    const std::string q_sig = key.sign(updater::canonical_json(q));
    std::string q_text = updater::canonical_json(q);
    const std::string signed_token = json(c.signed_notes).dump();
    q_text.replace(q_text.find(signed_token), signed_token.size(), c.sent);
    body = R"({"ok":true,"enabled":true,"signature":")" + q_sig + R"(","update_payload":)" + q_text + "}";
    auto r = check();
    EXPECT_EQ(r.info.has_value(), c.taken) << r.error.value_or("");
    if (c.taken) {
      EXPECT_EQ(r.info->notes, c.signed_notes);
    } else {
      EXPECT_EQ(r.error.value_or(""), "更新信息签名校验失败");
    }
  }
  // In a name of the payload too.
  body = answer(R"("NOTES","\udfff":1)", "");
  EXPECT_EQ(check().error.value_or(""), "更新信息签名校验失败");
  // Outside the payload: the signed answer is taken.
  for (const char* outer : {R"("motd":"\udc00",)", R"("\ud800":[1,"\ud800 \ud83d\ude00"],)"}) {
    body = answer(R"("NOTES")", outer);
    auto r = check();
    ASSERT_TRUE(r.info) << outer << ": " << r.error.value_or("");
    EXPECT_EQ(r.info->notes, "NOTES");
  }
  // A pair is one character, which signs as itself.
  p["notes"] = "😀";
  const std::string pair_sig = key.sign(updater::canonical_json(p));
  std::string text = updater::canonical_json(p);
  text.replace(text.find("😀"), std::string("😀").size(), R"(\ud83d\ude00)");
  body = R"({"ok":true,"enabled":true,"x":"\ud800","signature":")" + pair_sig + R"(","update_payload":)" + text + "}";
  auto r = check();
  ASSERT_TRUE(r.info) << r.error.value_or("");
  EXPECT_EQ(r.info->notes, "😀");
  // What the reader holds: the other escapes as themselves, and each
  // unpaired surrogate as its own three bytes.
  auto doc = updater::parse_manifest_json(R"({"x":"a\ud800b\"\\\/\n\u00e9\ud83d\ude00\udc01"})");
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["x"].get<std::string>(),
            "a\xED\xA0\x80"
            "b\"\\/\n\xC3\xA9\xF0\x9F\x98\x80\xED\xB0\x81");
  // Still no JSON where the rest is none.
  for (const char* text : {R"("\ud800)", R"(["\ud800\x"])", R"(["\ud800")"})
    EXPECT_FALSE(updater::parse_manifest_json(text)) << text;
}

TEST(Canonical, WritesTheSignedForm) {
  EXPECT_EQ(updater::canonical_json(json::parse(R"({"b":1,"a":"中文","c":1e16,"d":[1.0,0.0001]})")),
            R"({"a":"中文","b":1,"c":1e+16,"d":[1.0,0.0001]})");
  EXPECT_EQ(updater::canonical_json(json("\x01\t")), "\"\\u0001\\t\"");
  // Positional up to a decimal exponent of 15, the shortest digits that read back.
  const std::pair<double, const char*> floats[] = {
      {1e15, "1000000000000000.0"},
      {1234567890123456.7, "1234567890123456.8"},
      {9.999999999999998e15, "9999999999999998.0"},
      {1e16, "1e+16"},
      {1.5e-7, "1.5e-07"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {-0.0, "-0.0"},
      {1234.5, "1234.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {-2.5e100, "-2.5e+100"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {123456789012345.6, "123456789012345.6"},
  };
  for (const auto& [number, text] : floats) EXPECT_EQ(updater::canonical_json(json(number)), text) << text;
}

TEST(Canonical, NaNInfinityAndNumbersOfAnySizeAreReadAndWrittenBackAsWritten) {
  auto doc = updater::parse_manifest_json(
      R"({"b": [NaN, Infinity,-Infinity], "a": "NaN Infinity", "e": ["\\", NaN, "\"NaN"], "c": -1, "d": 1.5})");
  ASSERT_TRUE(doc);
  EXPECT_TRUE(std::isnan((*doc)["b"][0].get<double>()));
  EXPECT_EQ((*doc)["b"][2].get<double>(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(updater::canonical_json(*doc),
            R"({"a":"NaN Infinity","b":[NaN,Infinity,-Infinity],"c":-1,"d":1.5,"e":["\\",NaN,"\"NaN"]})");
  // An answer as the service sends it, its own ok and enabled literals
  // beside a signed payload that holds them too: read whole, it is taken.
  {
    updtest::TestKey key;
    json p = payload();
    p["extra"] = json::array({std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()});
    const std::string body = R"({"ok": NaN, "enabled": Infinity, "signature": ")" +
                             key.sign(updater::canonical_json(p)) + R"(", "update_payload": )" +
                             updater::canonical_json(p) + "}";
    const auto taken = updater::evaluate_manifest(body, "2.4.1", {});
    ASSERT_TRUE(taken.info) << taken.error.value_or("") << "\n" << body;
    EXPECT_EQ(taken.info->version, "2.5.0");
  }
  auto answer = updater::parse_manifest_json(
      R"({"ok": NaN, "enabled": -Infinity, "signature": "x", "update_payload": {"t": [NaN, -Infinity], "ok": true}})");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(std::isnan((*answer)["ok"].get<double>()));
  EXPECT_EQ((*answer)["enabled"].get<double>(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(updater::canonical_json((*answer)["update_payload"]), R"({"ok":true,"t":[NaN,-Infinity]})");
  EXPECT_EQ(updater::canonical_json(*answer),
            R"({"enabled":-Infinity,"ok":NaN,"signature":"x","update_payload":{"ok":true,"t":[NaN,-Infinity]}})");
  // Only the three words, each a value of its own.
  for (const char* text : {"[-NaN]", "[nan]", "[infinity]", "[+Infinity]", "[1NaN]", "[NaNx]", "[NaN NaN]", "{NaN:1}",
                           "[Infinity1]", "[- Infinity]", "[-Infinity-Infinity]", "[NaN", "\"NaN"})
    EXPECT_FALSE(updater::parse_manifest_json(text)) << text;
  // Integers of any size keep their digits; past the largest double is infinity.
  auto numbers = updater::parse_manifest_json(
      R"({"big": 123456789012345678901234567890, "neg": -99999999999999999999, "max": 18446744073709551615,
          "min": -9223372036854775808, "huge": 1e999, "neghuge": -2.5E+400, "tiny": 1e-999, "zero": 0.0e999})");
  ASSERT_TRUE(numbers);
  EXPECT_EQ(updater::canonical_json(*numbers),
            R"({"big":123456789012345678901234567890,"huge":Infinity,"max":18446744073709551615,)"
            R"("min":-9223372036854775808,"neg":-99999999999999999999,"neghuge":-Infinity,"tiny":0.0,"zero":0.0})");
  EXPECT_EQ(updater::json_text(&(*numbers)["big"]), "123456789012345678901234567890");
  // Long digits and long fractions, in either case, are the numbers they spell.
  const std::string zeros(400, '0');
  const std::pair<std::string, std::string> spelled[] = {
      {"1" + zeros + ".5", "Infinity"}, {"-1" + zeros + ".0", "-Infinity"}, {"1" + zeros + ".0E-400", "1.0"},
      {"0." + zeros + "1", "0.0"},      {"0." + zeros + "25E401", "2.5"},   {"1.5E-400", "0.0"},
      {"2" + zeros + "e-400", "2.0"},
  };
  for (const auto& [number, canonical] : spelled) {
    const auto read = updater::parse_manifest_json("[" + number + "]");
    ASSERT_TRUE(read) << number.substr(0, 30);
    EXPECT_EQ(updater::canonical_json(*read), "[" + canonical + "]") << number.substr(0, 30);
  }
  EXPECT_TRUE(updater::json_truth(&(*numbers)["neg"]));
  for (const char* text : {"[0123456789012345678901]", "[1.e999]", "[.5e999]", "[1e]", "[-]", "[99999999999999999999.]",
                           "[1e999e]", "[+1e999]"})
    EXPECT_FALSE(updater::parse_manifest_json(text)) << text;
  // What the plain reader reads is read alike.
  EXPECT_EQ(updater::parse_manifest_json(R"({"x":[-1,2.5e-3,true,null,"Inf"]})"),
            json::parse(R"({"x":[-1,2.5e-3,true,null,"Inf"]})"));
}

TEST(Base64, OtherCharactersAreSkippedThePaddingMustBeRight) {
  EXPECT_EQ(updater::decode_base64("aGk=").value_or("?"), "hi");
  EXPECT_FALSE(updater::decode_base64("aGk"));
  // A character outside the alphabet is skipped, as a line break of a wrapped text.
  for (const char* skipped : {"aG\nk=", "aG k=", "aGk=\n", "a.Gk=", "aG-k=", "aG_k="})
    EXPECT_EQ(updater::decode_base64(skipped).value_or("?"), "hi") << skipped;
  for (const char* bad : {"aG=k", "aGk==", "a.Gk", "aGk==="}) EXPECT_FALSE(updater::decode_base64(bad)) << bad;
}

TEST(Urls, PathAndQueryAreEncoded) {
  EXPECT_EQ(updater::validate_http_url("  https://h/a b/中?x=1 2&y=?#f g"),
            "https://h/a%20b/%E4%B8%AD?x=1%202&y=?#f g");
  EXPECT_EQ(updater::validate_http_url("https://h/a%20b?"), "https://h/a%20b");
  EXPECT_EQ(updater::validate_http_url("https://h"), "https://h");
  // Any white space around the address goes, the ideographic space too.
  EXPECT_EQ(updater::validate_http_url("\u3000https://h/x\t"), "https://h/x");
  EXPECT_THROW(updater::validate_http_url("HTTPS://h"), updater::UpdateError);
  EXPECT_THROW(updater::validate_http_url("ftp://h"), updater::UpdateError);
  EXPECT_THROW(updater::validate_http_url("https://[::1/x"), std::invalid_argument);
}

// The generic syntax: the authority runs to the first slash; a backslash is
// no separator and is encoded in the path like any other character.
TEST(Urls, TheAuthorityRunsToTheFirstSlash) {
  EXPECT_EQ(updater::validate_http_url("https://a\\@b/c d\\e"), "https://a\\@b/c%20d%5Ce");
  EXPECT_EQ(updater::url_host("https://a\\@b/c"), "b");
  EXPECT_EQ(updater::url_host("https://user@good.example/a"), "good.example");
  EXPECT_EQ(updater::url_path("https://h\\a\\b.zip"), "");
  EXPECT_EQ(updater::url_path("https://h/a\\b.zip;x"), "/a\\b.zip");
}

}  // namespace

namespace {

// How each member of an answer is read, one signed answer at a time.
TEST(ManifestRules, TheOuterSwitchesThePlatformThePatchAndTheFlags) {
  updtest::TestKey key;
  const std::string full = "https://example.com/VexoAssistant_v2.5.0.zip";
  const std::string patch_url = "https://example.com/patch_2.5.0.zip";
  auto with_patch = [&](json p) {
    p["patch_url"] = patch_url;
    p["patch_sha256"] = std::string(64, 'B');
    p["patch_min_base"] = "2.3";
    return p;
  };
  struct Case {
    const char* what;
    std::function<std::string()> body;
    std::string current = "2.4.1";
    std::function<void(const updater::CheckResult&)> expect;
  };
  auto nothing = [](const updater::CheckResult& r) {
    EXPECT_FALSE(r.info);
    EXPECT_FALSE(r.error) << r.error.value_or("");
  };
  const Case cases[] = {
      {"updates switched off outside the signature",
       [&] {
         json m = key.manifest(payload());
         m["enabled"] = false;
         return m.dump();
       },
       "2.4.1", nothing},
      {"no outer ok",
       [&] {
         json m = key.manifest(payload());
         m.erase("ok");
         return m.dump();
       },
       "2.4.1", nothing},
      {"a top-level array", [&] { return json::array({key.manifest(payload())}).dump(); }, "2.4.1", nothing},
      {"an outer ok of the text no is true",
       [&] {
         json m = key.manifest(payload());
         m["ok"] = "no";
         return m.dump();
       },
       "2.4.1", [](const updater::CheckResult& r) { EXPECT_TRUE(r.info) << r.error.value_or(""); }},
      {"the same version", [&] { return key.manifest(payload("2.4.1")).dump(); }, "2.4.1", nothing},
      {"Win32 with blanks and an empty platform are this system's",
       [&] {
         json p = payload();
         p["platform"] = " Win32 ";
         return key.manifest(p).dump();
       },
       "2.4.1", [](const updater::CheckResult& r) { EXPECT_TRUE(r.info) << r.error.value_or(""); }},
      {"a force of the text false is true",
       [&] {
         json p = payload();
         p["force"] = "false";
         return key.manifest(p).dump();
       },
       "2.4.1",
       [](const updater::CheckResult& r) {
         ASSERT_TRUE(r.info);
         EXPECT_TRUE(r.info->force);
       }},
      {"no force", [&] { return key.manifest(payload()).dump(); }, "2.4.1",
       [](const updater::CheckResult& r) {
         ASSERT_TRUE(r.info);
         EXPECT_FALSE(r.info->force);
         EXPECT_EQ(r.info->source, "update");
       }},
      {"running 2.3.0 meets the minimum 2.3", [&] { return key.manifest(with_patch(payload())).dump(); }, "2.3.0",
       [&](const updater::CheckResult& r) {
         ASSERT_TRUE(r.info);
         EXPECT_TRUE(r.info->is_patch);
         EXPECT_EQ(r.info->download_url, patch_url);
         EXPECT_EQ(r.info->sha256, std::string(64, 'b'));
         EXPECT_EQ(r.info->full_url, full);
         EXPECT_EQ(r.info->full_sha256, std::string(64, 'a'));
       }},
      {"running 2.2.9 gets the full package with the patch fields kept",
       [&] { return key.manifest(with_patch(payload())).dump(); }, "2.2.9",
       [&](const updater::CheckResult& r) {
         ASSERT_TRUE(r.info);
         EXPECT_FALSE(r.info->is_patch);
         EXPECT_EQ(r.info->download_url, full);
         EXPECT_EQ(r.info->patch_url, patch_url);
         EXPECT_EQ(r.info->patch_sha256, std::string(64, 'b'));
         EXPECT_EQ(r.info->patch_min_base, "2.3");
         EXPECT_TRUE(r.info->full_url.empty());
         EXPECT_TRUE(r.info->full_sha256.empty());
       }},
      {"a patch for another system is dropped silently",
       [&] {
         json p = with_patch(payload());
         p["patch_url"] = "https://example.com/patch.dmg";
         return key.manifest(p).dump();
       },
       "2.4.1",
       [&](const updater::CheckResult& r) {
         ASSERT_TRUE(r.info);
         EXPECT_FALSE(r.info->is_patch);
         EXPECT_TRUE(r.info->patch_url.empty());
         EXPECT_TRUE(r.info->patch_sha256.empty());
       }},
      {"a patch without its hash gives the full package",
       [&] {
         json p = with_patch(payload());
         p.erase("patch_sha256");
         return key.manifest(p).dump();
       },
       "2.4.1",
       [&](const updater::CheckResult& r) {
         ASSERT_TRUE(r.info);
         EXPECT_FALSE(r.info->is_patch);
         EXPECT_EQ(r.info->download_url, full);
       }},
      {"a chosen patch does not test the full package's hash",
       [&] {
         json p = with_patch(payload());
         p["sha256"] = "short";
         return key.manifest(p).dump();
       },
       "2.4.1",
       [&](const updater::CheckResult& r) {
         ASSERT_TRUE(r.info) << r.error.value_or("");
         EXPECT_TRUE(r.info->is_patch);
         EXPECT_EQ(r.info->full_sha256, "short");
       }},
      {"an address in capitals or of another scheme offers nothing",
       [&] {
         json p = payload();
         p["download_url"] = "HTTPS://example.com/x.zip";
         return key.manifest(p).dump();
       },
       "2.4.1", nothing},
      {"a platform refusal comes before the version test",
       [&] {
         json p = payload("1.0");
         p["platform"] = "darwin";
         return key.manifest(p).dump();
       },
       "2.4.1",
       [](const updater::CheckResult& r) {
         EXPECT_EQ(r.error.value_or(""), "当前为 Windows 版本，服务端更新包平台标识为 darwin，已跳过不兼容更新");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    updater::CheckOptions o;
    o.require_signature = true;
    c.expect(updater::evaluate_manifest(c.body(), c.current, o));
  }
}

TEST(Redirects, TenAreFollowedAndTheEleventhIsItsHttpError) {
  updtest::Server server;
  std::atomic<int> asked{0};
  server.srv().Get(R"(/hop/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    ++asked;
    const int n = std::stoi(req.matches[1]);
    if (n < 10)
      res.set_redirect("/hop/" + std::to_string(n + 1));
    else
      res.set_content("arrived", "text/plain");
  });
  server.srv().Get("/api/update", [&](const httplib::Request&, httplib::Response& res) {
    ++asked;
    res.set_redirect("/api/update", 307);
  });
  EXPECT_EQ(updater::fetch_url(server.url() + "/hop/0", 5, {}, 1 << 20), "arrived");
  EXPECT_EQ(asked.load(), 11);
  asked = 0;
  updtest::Client client(server.url());
  updater::CheckOptions strict;
  strict.require_signature = true;
  EXPECT_EQ(updater::check_for_update(client, "2.4.1", strict).error.value_or(""), "检查更新失败（HTTP 307）");
  EXPECT_EQ(asked.load(), 11);
}

TEST(ManifestRules, TheAddressIsTheServersWithNothingTrimmedAndTheAnnouncementsFailures) {
  updtest::TestKey key;
  updtest::Server server;
  std::vector<std::string> paths;
  std::mutex lock;
  server.srv().Get(R"(.*)", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> g(lock);
      paths.push_back(req.path);
    }
    res.status = 404;
  });
  updtest::Client client(server.url() + "/");
  updater::CheckOptions lax;
  lax.require_signature = false;
  client.fail = true;
  auto r = updater::check_for_update(client, "2.4.1", lax);
  EXPECT_FALSE(r.info);
  EXPECT_EQ(r.error.value_or(""), updater::friendly_network_error(std::runtime_error("offline")));
  {
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(paths, std::vector<std::string>{"//api/update"});
  }
  client.fail = false;
  client.announcement = json{{"version", "2.6"}, {"download_url", "https://example.com/x.dmg"}};
  r = updater::check_for_update(client, "2.4.1", lax);
  EXPECT_FALSE(r.info);
  EXPECT_FALSE(r.error);
  client.announcement = json{{"version", "2.6"},
                             {"download_url", "https://example.com/x.zip"},
                             {"content", "公告正文"},
                             {"title", "公告"},
                             {"updated_at", "2026-12-01"}};
  r = updater::check_for_update(client, "2.4.1", lax);
  ASSERT_TRUE(r.info);
  EXPECT_EQ(r.info->notes, "公告正文");
  EXPECT_EQ(r.info->title, "公告");
  EXPECT_EQ(r.info->updated_at, "2026-12-01");
  EXPECT_FALSE(r.info->is_patch);
  EXPECT_FALSE(r.info->force);
  client.announcement = json::object();
  r = updater::check_for_update(client, "2.4.1", lax);
  EXPECT_FALSE(r.info);
  EXPECT_FALSE(r.error);
}

}  // namespace
