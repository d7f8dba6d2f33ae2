#include "emu_link/app_ids.h"

#include <stdexcept>

#include "common/text.h"
#include "common/whole_numbers.h"
#include "emu_link/app_parsers.h"

namespace emu_link {

namespace {

constexpr std::string_view SEP = ":u";

}  // namespace

std::string make_app_id(const std::string& package, long long user) {
  if (user == 0) return package;
  return package + std::string(SEP) + std::to_string(user);
}

std::pair<std::string, long long> split_app_id(const std::string& app_id) {
  auto at = app_id.find(SEP);
  if (at == std::string::npos) return {detail::_safe_pkg(app_id), 0};
  // Digits of any script count by their value; the number is written back in ASCII.
  const std::string_view digits = std::string_view(app_id).substr(at + SEP.size());
  if (!common::is_decimal(digits)) throw std::invalid_argument("非法 App 标识：" + common::python_repr(app_id));
  std::string package = detail::_safe_pkg(app_id.substr(0, at));
  // A user number too long to hold is the largest: a user no device has, as
  // the number itself would be.
  return {package, *common::parse_int_saturated(digits)};
}

}  // namespace emu_link
