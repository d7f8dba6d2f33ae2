// tools/sign-release's signer: what it writes is what the program accepts,
// and nothing else it could be handed passes for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "testing/temp_dir.h"
#include "updater/manifest.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int code;
  std::string out;
};

ToolRun run(const std::string& args) {
  std::string cmd = std::string(VEXO_SIGN_RELEASE_TOOL) + " " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = pclose(p);
  return {WEXITSTATUS(status), out};
}

std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

struct KeyOverride {
  explicit KeyOverride(std::string key) { updater::set_update_public_key_for_tests(std::move(key)); }
  ~KeyOverride() { updater::set_update_public_key_for_tests(std::nullopt); }
};

TEST(SignRelease, ItsManifestIsAcceptedByTheProgramAndItsKeyIsPrivate) {
  testkit::TempDir tmp;
  ToolRun keygen = run("keygen " + q(tmp.path() / "secret.key"));
  ASSERT_EQ(keygen.code, 0);
  std::string pub = keygen.out.substr(0, keygen.out.find('\n'));
  ASSERT_EQ(pub.size(), 44u);
  struct stat st {};
  ASSERT_EQ(stat((tmp.path() / "secret.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "the secret key is readable by others";
  EXPECT_NE(run("keygen " + q(tmp.path() / "secret.key")).code, 0) << "an existing key was overwritten";
  EXPECT_EQ(run("public " + q(tmp.path() / "secret.key")).out, pub + "\n");

  tmp.write("VexoAssistant-2.4.2-win64.zip", "PK\x03\x04 the package");
  ToolRun signed_run =
      run("sign " + q(tmp.path() / "secret.key") + " " + q(tmp.path() / "VexoAssistant-2.4.2-win64.zip") +
          " --version 2.4.2 --url https://dl.example.com/v.zip --notes '修复已知问题' --days 2");
  ASSERT_EQ(signed_run.code, 0);
  KeyOverride key(pub);
  auto got = updater::evaluate_manifest(signed_run.out, "2.4.1");
  ASSERT_TRUE(got.info) << got.error.value_or("");
  EXPECT_EQ(got.info->version, "2.4.2");
  EXPECT_EQ(got.info->notes, "修复已知问题");
  EXPECT_EQ(got.info->size, 16);
  EXPECT_TRUE(got.info->signed_);

  // A changed payload or another key does not pass; the time the payload
  // carries is signed and not read.
  auto doc = nlohmann::json::parse(signed_run.out);
  doc["update_payload"]["download_url"] = "https://evil.example.net/v.zip";
  EXPECT_EQ(updater::evaluate_manifest(doc.dump(), "2.4.1").error, "更新信息签名校验失败");
  ASSERT_EQ(run("keygen " + q(tmp.path() / "other.key")).code, 0);
  ToolRun other = run("sign " + q(tmp.path() / "other.key") + " " + q(tmp.path() / "VexoAssistant-2.4.2-win64.zip") +
                      " --version 2.4.2 --url https://dl.example.com/v.zip");
  EXPECT_EQ(updater::evaluate_manifest(other.out, "2.4.1").error, "更新信息签名校验失败");
  ToolRun old = run("sign " + q(tmp.path() / "secret.key") + " " + q(tmp.path() / "VexoAssistant-2.4.2-win64.zip") +
                    " --version 2.4.2 --url https://dl.example.com/v.zip --expires 1000");
  EXPECT_TRUE(updater::evaluate_manifest(old.out, "2.4.1").info);
  EXPECT_NE(run("sign " + q(tmp.path() / "secret.key") + " " + q(tmp.path() / "missing.zip") +
                " --version 2.4.2 --url https://dl.example.com/v.zip")
                .code,
            0);
}

}  // namespace
