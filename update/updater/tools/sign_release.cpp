// The maintainer's side of the update service: a key pair, and the signed
// manifest that announces one package. The payload is signed in the same
// canonical form the program proves it in.

#include <sodium.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "updater/manifest.h"

namespace {

using nlohmann::ordered_json;

std::string b64(const unsigned char* data, std::size_t n) {
  std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

int usage() {
  std::cerr << "usage:\n"
               "  vexo_sign_release keygen SECRET_KEY_FILE\n"
               "  vexo_sign_release public SECRET_KEY_FILE\n"
               "  vexo_sign_release sign SECRET_KEY_FILE PACKAGE --version V --url URL [--notes TEXT]\n"
               "                    [--title TEXT] [--platform windows] [--days N | --expires UNIX_SECONDS]\n"
               "                    [--force] [--out MANIFEST]\n";
  return 2;
}

bool read_all(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return static_cast<bool>(in) || in.eof();
}

// The secret key file holds the 64-byte libsodium secret key in base64.
bool load_secret(const std::string& path, unsigned char (&sk)[crypto_sign_SECRETKEYBYTES]) {
  std::string text;
  if (!read_all(path, text)) {
    std::cerr << "cannot read " << path << "\n";
    return false;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  auto raw = updater::decode_base64(text);
  if (!raw || raw->size() != crypto_sign_SECRETKEYBYTES) {
    std::cerr << path << " is not a secret key of vexo_sign_release\n";
    return false;
  }
  std::memcpy(sk, raw->data(), sizeof sk);
  sodium_memzero(raw->data(), raw->size());
  return true;
}

std::string public_of(const unsigned char (&sk)[crypto_sign_SECRETKEYBYTES]) {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_ed25519_sk_to_pk(pk, sk);
  return b64(pk, sizeof pk);
}

int keygen(const std::string& path) {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  // Made new, readable by its owner only; an existing key is never replaced.
  FILE* f = nullptr;
  mode_t old = umask(077);
  f = std::fopen(path.c_str(), "wx");
  umask(old);
  if (!f) {
    std::cerr << "cannot create " << path << " (it may exist already: a key is never overwritten)\n";
    return 1;
  }
  std::string text = b64(sk, sizeof sk) + "\n";
  sodium_memzero(sk, sizeof sk);
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  sodium_memzero(text.data(), text.size());
  if (!ok) {
    std::cerr << "cannot write " << path << "\n";
    return 1;
  }
  std::cout << b64(pk, sizeof pk) << "\n";
  return 0;
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, h, sizeof h);
  return hex;
}

int sign(const std::string& key_path, const std::string& package, const std::map<std::string, std::string>& opt,
         bool force) {
  if (!opt.count("version") || !opt.count("url")) return usage();
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  if (!load_secret(key_path, sk)) return 1;
  std::string bytes;
  if (!read_all(package, bytes) || bytes.empty()) {
    std::cerr << "cannot read the package " << package << "\n";
    return 1;
  }
  double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  double expires = 0;
  try {
    expires = opt.count("expires") ? std::stod(opt.at("expires"))
                                   : std::floor(now) + 86400.0 * (opt.count("days") ? std::stod(opt.at("days")) : 30);
  } catch (const std::exception&) {
    std::cerr << "--days and --expires take numbers\n";
    return 2;
  }
  ordered_json payload{{"ok", true},
                       {"enabled", true},
                       {"version", opt.at("version")},
                       {"download_url", opt.at("url")},
                       {"sha256", sha256_hex(bytes)},
                       {"size", static_cast<std::int64_t>(bytes.size())},
                       {"platform", opt.count("platform") ? opt.at("platform") : "windows"},
                       {"expires", static_cast<std::int64_t>(expires)},
                       {"force", force}};
  if (opt.count("notes")) payload["notes"] = opt.at("notes");
  if (opt.count("title")) payload["title"] = opt.at("title");
  nlohmann::json plain = nlohmann::json::parse(payload.dump());
  std::string canonical = updater::canonical_json(plain);
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), sk);
  std::string pk = public_of(sk);
  sodium_memzero(sk, sizeof sk);
  // Proved here as the program proves it: a key or payload defect shows now.
  if (!updater::verify_signature(canonical, b64(sig, sizeof sig), pk)) {
    std::cerr << "the signature does not verify\n";
    return 1;
  }
  ordered_json manifest{
      {"ok", true}, {"enabled", true}, {"update_payload", payload}, {"signature", b64(sig, sizeof sig)}};
  std::string text = manifest.dump(2, ' ', false) + "\n";
  if (opt.count("out")) {
    std::ofstream out(opt.at("out"), std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
      std::cerr << "cannot write " << opt.at("out") << "\n";
      return 1;
    }
  } else {
    std::cout << text;
  }
  std::cerr << "signed " << package << " (" << bytes.size() << " bytes, sha256 " << sha256_hex(bytes)
            << ") with the key " << pk << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) return 1;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) return usage();
  if (args[0] == "keygen" && args.size() == 2) return keygen(args[1]);
  if (args[0] == "public" && args.size() == 2) {
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    if (!load_secret(args[1], sk)) return 1;
    std::cout << public_of(sk) << "\n";
    sodium_memzero(sk, sizeof sk);
    return 0;
  }
  if (args[0] == "sign" && args.size() >= 3) {
    std::map<std::string, std::string> opt;
    bool force = false;
    for (std::size_t i = 3; i < args.size(); ++i) {
      if (args[i] == "--force") {
        force = true;
        continue;
      }
      if (!args[i].starts_with("--") || i + 1 >= args.size()) return usage();
      opt[args[i].substr(2)] = args[i + 1];
      ++i;
    }
    return sign(args[1], args[2], opt, force);
  }
  return usage();
}
