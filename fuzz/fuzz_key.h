#pragma once
// A fixed Ed25519 key pair installed as the update key, so that a target can
// sign what it mutates and the rules behind a signature check are reached.
// Fixed, so that every finding replays.

#include <sodium.h>

#include <cstdlib>
#include <string>

#include "updater/manifest.h"

namespace fuzz {

class SigningKey {
 public:
  explicit SigningKey(unsigned char seed_byte) {
    if (sodium_init() < 0) std::abort();
    unsigned char seed[crypto_sign_SEEDBYTES] = {seed_byte};
    crypto_sign_seed_keypair(pk_, sk_, seed);
    public_b64_ = b64(pk_, sizeof pk_);
    updater::set_update_public_key_for_tests(public_b64_);
  }
  const std::string& public_b64() const { return public_b64_; }
  std::string sign(const std::string& message) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk_);
    return b64(sig, sizeof sig);
  }

 private:
  static std::string b64(const unsigned char* data, std::size_t n) {
    std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, n, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
  }
  unsigned char pk_[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk_[crypto_sign_SECRETKEYBYTES];
  std::string public_b64_;
};

}  // namespace fuzz
