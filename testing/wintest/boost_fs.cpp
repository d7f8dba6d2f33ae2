// Debian has no MinGW build of Boost.Filesystem. Boost.Process's Windows
// program search and shell path call four of its compiled functions; the
// Windows test program gets them here, over std::filesystem and the system's
// code page conversion as Boost's own Windows build does.
#include <windows.h>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <cstring>
#include <filesystem>
#include <locale>

namespace boost::filesystem {

path& path::operator/=(const path& p) {
  std::filesystem::path joined(m_pathname);
  joined /= std::filesystem::path(p.m_pathname);
  m_pathname = joined.native();
  return *this;
}

const path::codecvt_type& path::codecvt() { return std::use_facet<codecvt_type>(std::locale::classic()); }

namespace path_traits {

// Narrow text in the file system's code page, as Boost's Windows facet reads it.
void convert(const char* from, const char* from_end, std::wstring& to, const codecvt_type&) {
  const int n = static_cast<int>(from_end ? from_end - from : static_cast<std::ptrdiff_t>(std::strlen(from)));
  if (n == 0) return;
  const UINT page = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  const int len = MultiByteToWideChar(page, 0, from, n, nullptr, 0);
  const std::size_t at = to.size();
  to.resize(at + static_cast<std::size_t>(len));
  MultiByteToWideChar(page, 0, from, n, to.data() + at, len);
}

}  // namespace path_traits

namespace detail {

file_status status(const path& p, system::error_code* ec) {
  std::error_code e;
  const auto s = std::filesystem::status(std::filesystem::path(p.native()), e);
  if (ec) ec->clear();
  switch (s.type()) {
    case std::filesystem::file_type::not_found:
      return file_status(file_not_found);
    case std::filesystem::file_type::regular:
      return file_status(regular_file);
    case std::filesystem::file_type::directory:
      return file_status(directory_file);
    case std::filesystem::file_type::none:
      if (ec) ec->assign(e.value(), system::system_category());
      return file_status(status_error);
    default:
      return file_status(type_unknown);
  }
}

}  // namespace detail

}  // namespace boost::filesystem
