#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "sim_link.h"

namespace sim_link {

namespace {

void start_winsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("sim device: no Winsock");
}

SOCKET sock(Handle h) { return static_cast<SOCKET>(h); }

Handle handle(SOCKET s) { return s == INVALID_SOCKET ? NONE : static_cast<Handle>(s); }

// Programs the test starts must not hold the device's sockets open.
void not_inherited(SOCKET s) { SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0); }

}  // namespace

struct Server::Impl {
  SOCKET listener = INVALID_SOCKET;
  unsigned short port = 0;
  std::atomic<bool> woken{false};
};

Server::Server() : impl_(std::make_unique<Impl>()) {
  start_winsock();
  impl_->listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (impl_->listener == INVALID_SOCKET) throw std::runtime_error("sim device: no socket");
  not_inherited(impl_->listener);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  int len = sizeof addr;
  if (::bind(impl_->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(impl_->listener, 16) != 0 ||
      ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("sim device: cannot listen on 127.0.0.1");
  impl_->port = ntohs(addr.sin_port);
}

Server::~Server() {
  if (impl_->listener != INVALID_SOCKET) ::closesocket(impl_->listener);
}

std::string Server::address() const { return "127.0.0.1:" + std::to_string(impl_->port); }

Handle Server::accept_one() {
  const SOCKET s = ::accept(impl_->listener, nullptr, nullptr);
  if (s == INVALID_SOCKET) return NONE;
  if (impl_->woken) {
    ::closesocket(s);
    return NONE;
  }
  not_inherited(s);
  // A device program that stops reading or writing holds the server, and so
  // the device's end, at most this long.
  const DWORD limit = PEER_LIMIT_S * 1000;
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
  return handle(s);
}

// accept() has no wake of its own: a connection of our own ends the wait.
void Server::wake() {
  impl_->woken = true;
  close(connect_to(address()));
}

Handle connect_to(const std::string& address) {
  start_winsock();
  const auto colon = address.rfind(':');
  if (colon == std::string::npos) return NONE;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  if (::inet_pton(AF_INET, address.substr(0, colon).c_str(), &addr.sin_addr) != 1) return NONE;
  addr.sin_port = htons(static_cast<unsigned short>(std::stoul(address.substr(colon + 1))));
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return NONE;
  not_inherited(s);
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::closesocket(s);
    return NONE;
  }
  return handle(s);
}

bool write_some(Handle h, const char* data, std::size_t n, std::size_t& written) {
  const int w = ::send(sock(h), data, static_cast<int>(n > (1u << 30) ? (1u << 30) : n), 0);
  written = w > 0 ? static_cast<std::size_t>(w) : 0;
  return w > 0;
}

bool read_some(Handle h, char* data, std::size_t n, std::size_t& got) {
  const int r = ::recv(sock(h), data, static_cast<int>(n > (1u << 30) ? (1u << 30) : n), 0);
  got = r > 0 ? static_cast<std::size_t>(r) : 0;
  return r > 0;
}

void close(Handle h) {
  if (h != NONE) ::closesocket(sock(h));
}

std::filesystem::path self_path() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return std::filesystem::path(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

std::vector<std::string> arguments(int, char**) {
  int argc = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) {
    const int len = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string a(static_cast<std::size_t>(len > 0 ? len - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, a.data(), len, nullptr, nullptr);
    out.push_back(std::move(a));
  }
  LocalFree(wide);
  return out;
}

void binary_stdio() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool start_sharing_output(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::wstring line = L"\"" + program.wstring() + L"\"";
  for (const std::string& a : args) line += L" \"" + std::wstring(a.begin(), a.end()) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace sim_link
