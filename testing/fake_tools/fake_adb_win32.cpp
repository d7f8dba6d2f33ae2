// Stands in for adb on Windows, where there is no /bin/sh for the POSIX fake
// (platform/emu_link/tests/fakes/fake_adb.cpp) to run. Its controls are the
// same files in its own folder:
//   offline     every device command prints "error: device offline" and exits 1
//   devices     the device lines `adb devices` prints after its header
//   device_bin/ the device's programs: NAME.exe runs for the command NAME
//   adb_calls.log  one line per invocation with its arguments, appended
//   trickle     the persistent shell's output is passed on in pieces of that
//               many bytes with a pause after each
//   status_noise  its text is printed after the status of every end-marker
//               line of the persistent shell
// The device shell is a small one of its own, enough for what the background
// channel sends: words in single and double quotes, `$?`, `;`, `&&`, `||`,
// pipes, redirections to and from /dev/null and `2>&1`, and the builtins
// eval, echo, exit, true, false, grep (-E, -v) and sleep. `-s SERIAL shell`
// reads commands from standard input (the persistent shell); `shell CMD...`
// and `exec-out CMD...` run one.
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "win_fake_text.h"

namespace fs = std::filesystem;

namespace {

using fake_tools::self_dir;
using fake_tools::wide;

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int len = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), len, nullptr, nullptr);
  return out;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

// Passes output on, straight or in pieces with a pause after each (as a
// network link splits it).
void emit(FILE* f, const std::string& s, std::size_t piece) {
  if (!piece) {
    std::fwrite(s.data(), 1, s.size(), f);
    std::fflush(f);
    return;
  }
  for (std::size_t at = 0; at < s.size(); at += piece) {
    std::fwrite(s.data() + at, 1, std::min(piece, s.size() - at), f);
    std::fflush(f);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// --- the device shell ---------------------------------------------------------

struct Redirect {
  int fd = 1;          // 0, 1 or 2
  std::string target;  // a file, or "&1" / "&2"
};

struct Simple {
  std::vector<std::string> words;
  std::vector<Redirect> redirects;
};

struct Pipeline {
  std::vector<Simple> stages;
  std::string then;  // ";", "&&" or "||": how the next pipeline follows
};

struct Result {
  std::string out, err;
  int status = 0;
};

// Where a word holds `$?`, until its command runs.
constexpr const char* STATUS = "\x01?";

class Shell {
 public:
  explicit Shell(fs::path bin) : bin_(std::move(bin)) {}

  int status() const { return status_; }

  // Runs a whole command text: what it printed, and its status (also $? after).
  Result run(const std::string& text) {
    Result all;
    std::vector<Pipeline> list;
    if (!parse(text, list)) {
      status_ = 2;
      return {"", "sh: syntax error\n", 2};
    }
    std::string follow = ";";
    for (const Pipeline& p : list) {
      const bool go = follow == ";" || (follow == "&&" && status_ == 0) || (follow == "||" && status_ != 0);
      if (go) {
        Result r = pipeline(p);
        all.out += r.out;
        all.err += r.err;
        status_ = r.status;
        if (exited_) break;
      }
      follow = p.then;
    }
    all.status = status_;
    return all;
  }

  bool exited() const { return exited_; }

  // A command text is whole when no quote is open and it does not end in a backslash.
  static bool complete(const std::string& text) {
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (quote == '\'') {
        if (c == '\'') quote = 0;
      } else if (quote == '"') {
        if (c == '\\')
          ++i;
        else if (c == '"')
          quote = 0;
      } else if (c == '\\') {
        if (i + 1 == text.size()) return false;
        ++i;
      } else if (c == '\'' || c == '"') {
        quote = c;
      }
    }
    return quote == 0;
  }

 private:
  bool parse(const std::string& text, std::vector<Pipeline>& list) const {
    Pipeline pipe;
    Simple cmd;
    std::string word;
    bool in_word = false;
    auto end_word = [&] {
      if (in_word) cmd.words.push_back(word);
      word.clear();
      in_word = false;
    };
    auto end_cmd = [&]() -> bool {
      end_word();
      if (cmd.words.empty() && cmd.redirects.empty()) return false;
      pipe.stages.push_back(std::move(cmd));
      cmd = {};
      return true;
    };
    auto end_pipe = [&](const std::string& then) -> bool {
      const bool had = end_cmd();
      if (!had && pipe.stages.empty()) return then == ";";
      if (!had) return false;
      pipe.then = then;
      list.push_back(std::move(pipe));
      pipe = {};
      return true;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\'') {
        const auto close = text.find('\'', i + 1);
        if (close == std::string::npos) return false;
        word += text.substr(i + 1, close - i - 1);
        in_word = true;
        i = close;
      } else if (c == '"') {
        in_word = true;
        for (++i; i < text.size() && text[i] != '"'; ++i) {
          if (text[i] == '\\' && i + 1 < text.size() && std::string("\"\\$`").find(text[i + 1]) != std::string::npos) {
            word += text[++i];
          } else if (text.compare(i, 2, "$?") == 0) {
            word += STATUS;
            ++i;
          } else {
            word += text[i];
          }
        }
        if (i >= text.size()) return false;
      } else if (c == '\\' && i + 1 < text.size()) {
        if (text[i + 1] != '\n') word += text[i + 1];
        in_word = in_word || text[i + 1] != '\n';
        ++i;
      } else if (text.compare(i, 2, "$?") == 0) {
        word += STATUS;
        in_word = true;
        ++i;
      } else if (c == ' ' || c == '\t') {
        end_word();
      } else if (c == ';' || c == '\n') {
        if (!end_pipe(";")) return false;
      } else if (text.compare(i, 2, "&&") == 0 || text.compare(i, 2, "||") == 0) {
        if (!end_pipe(text.substr(i, 2))) return false;
        ++i;
      } else if (c == '|') {
        if (!end_cmd()) return false;
      } else if (c == '<' || c == '>') {
        int fd = c == '<' ? 0 : 1;
        if (in_word && (word == "0" || word == "1" || word == "2")) {
          fd = word[0] - '0';
          word.clear();
          in_word = false;
        }
        end_word();
        std::size_t j = i + 1;
        if (c == '>' && j < text.size() && text[j] == '>') ++j;
        std::string target;
        if (c == '>' && j < text.size() && text[j] == '&') {
          target = "&";
          ++j;
        }
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        while (j < text.size() && std::string(" \t;|&<>\n").find(text[j]) == std::string::npos) target += text[j++];
        if (target.empty() || target == "&") return false;
        cmd.redirects.push_back({fd, target});
        i = j - 1;
      } else {
        word += c;
        in_word = true;
      }
    }
    return end_pipe(";");
  }

  Result pipeline(const Pipeline& p) {
    Result r;
    std::string input, errors;
    for (std::size_t i = 0; i < p.stages.size(); ++i) {
      r = simple(p.stages[i], input);
      if (exited_) break;
      if (i + 1 < p.stages.size()) {
        // Earlier stages' errors are shown; only their output is piped on.
        input = std::move(r.out);
        errors += r.err;
        r = {};
      }
    }
    r.err = errors + r.err;
    return r;
  }

  Result simple(const Simple& cmd, std::string input) {
    Result r;
    bool null_in = false;
    for (const Redirect& d : cmd.redirects)
      if (d.fd == 0) null_in = true;
    if (null_in) input.clear();
    if (!cmd.words.empty()) r = command(cmd.words, input);
    for (const Redirect& d : cmd.redirects) {
      if (d.fd == 0) continue;
      std::string& from = d.fd == 1 ? r.out : r.err;
      if (d.target == "&1" && d.fd == 2) {
        r.out += r.err;
        r.err.clear();
      } else if (d.target == "&2" && d.fd == 1) {
        r.err += r.out;
        r.out.clear();
      } else {
        if (d.target != "/dev/null") std::ofstream(fs::path(wide(d.target)), std::ios::binary) << from;
        from.clear();
      }
    }
    return r;
  }

  Result command(std::vector<std::string> w, const std::string& input) {
    // `$?` is the status when the command runs, not when its line was read.
    for (std::string& word : w)
      for (auto at = word.find(STATUS); at != std::string::npos; at = word.find(STATUS, at))
        word.replace(at, std::strlen(STATUS), std::to_string(status_));
    const std::string& name = w[0];
    const std::vector<std::string> args(w.begin() + 1, w.end());
    if (name == "eval") return run(joined(args));
    if (name == "echo") {
      const bool no_newline = !args.empty() && args[0] == "-n";
      std::vector<std::string> said(args.begin() + (no_newline ? 1 : 0), args.end());
      return {joined(said) + (no_newline ? "" : "\n"), "", 0};
    }
    if (name == "true") return {"", "", 0};
    if (name == "false") return {"", "", 1};
    if (name == "exit") {
      exited_ = true;
      return {"", "", args.empty() ? status_ : std::atoi(args[0].c_str())};
    }
    // A device program of that name comes first, as on the device's PATH.
    if (name == "sleep" && !fs::exists(bin_ / wide("sleep.exe"))) {
      std::this_thread::sleep_for(std::chrono::duration<double>(args.empty() ? 0.0 : std::atof(args[0].c_str())));
      return {"", "", 0};
    }
    if (name == "grep") return grep(args, input);
    const fs::path program = bin_ / wide(name + ".exe");
    if (name.find_first_of("/\\") != std::string::npos || !fs::exists(program))
      return {"", "sh: " + name + ": not found\n", 127};
    return start(program, args, input);
  }

  static Result grep(const std::vector<std::string>& args, const std::string& input) {
    bool invert = false;
    std::string pattern;
    bool have = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "-E") continue;
      if (args[i] == "-v") {
        invert = true;
      } else if (args[i] == "-e" && i + 1 < args.size()) {
        pattern = args[++i];
        have = true;
      } else if (!have) {
        pattern = args[i];
        have = true;
      }
    }
    if (!have) return {"", "grep: no pattern\n", 2};
    std::regex re;
    try {
      re = std::regex(pattern, std::regex::extended);
    } catch (const std::regex_error&) {
      return {"", "grep: bad pattern\n", 2};
    }
    std::istringstream in(input);
    std::string line, out;
    while (std::getline(in, line))
      if (std::regex_search(line, re) != invert) out += line + "\n";
    return {out, "", out.empty() ? 1 : 0};
  }

  // A program's command line as the C runtime splits it again.
  static std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : arg) {
      if (c == L'\\') {
        ++slashes;
        continue;
      }
      out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
      slashes = 0;
      out.push_back(c);
    }
    out.append(slashes * 2, L'\\');
    out.push_back(L'"');
    return out;
  }

  static void drain(HANDLE from, std::string& into) {
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(from, buf, sizeof buf, &n, nullptr) && n > 0) into.append(buf, n);
  }

  static Result start(const fs::path& program, const std::vector<std::string>& args, const std::string& input) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in_r, in_w, out_r, out_w, err_r, err_w;
    if (!CreatePipe(&in_r, &in_w, &inherit, 0) || !CreatePipe(&out_r, &out_w, &inherit, 0) ||
        !CreatePipe(&err_r, &err_w, &inherit, 0))
      return {"", "sh: no pipe\n", 126};
    SetHandleInformation(in_w, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_r, HANDLE_FLAG_INHERIT, 0);
    std::wstring line = quoted(program.filename().wstring());
    for (const auto& a : args) line += L" " + quoted(wide(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_r;
    si.hStdOutput = out_w;
    si.hStdError = err_w;
    PROCESS_INFORMATION pi{};
    const BOOL ok = CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                   nullptr, nullptr, &si, &pi);
    CloseHandle(in_r);
    CloseHandle(out_w);
    CloseHandle(err_w);
    Result r;
    if (!ok) {
      CloseHandle(in_w);
      CloseHandle(out_r);
      CloseHandle(err_r);
      return {"", "sh: cannot start " + utf8(program.filename().wstring()) + "\n", 126};
    }
    std::thread err_reader([&] { drain(err_r, r.err); });
    std::thread in_writer([&] {
      DWORD n = 0;
      for (std::size_t at = 0; at < input.size(); at += n)
        if (!WriteFile(in_w, input.data() + at, static_cast<DWORD>(input.size() - at), &n, nullptr)) break;
      CloseHandle(in_w);
    });
    drain(out_r, r.out);
    in_writer.join();
    err_reader.join();
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    r.status = static_cast<int>(code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(out_r);
    CloseHandle(err_r);
    return r;
  }

  fs::path bin_;
  int status_ = 0;
  bool exited_ = false;
};

// --- adb ------------------------------------------------------------------------

struct Call {
  fs::path dir;                   // the folder the fake lies in
  std::string serial;             // after -s, may be empty
  std::vector<std::string> rest;  // arguments after the sub-command
};

bool offline(const Call& c) { return fs::exists(c.dir / "offline"); }

int device_offline() {
  std::cerr << "error: device offline\n";
  return 1;
}

std::size_t trickle_piece(const Call& c) {
  std::ifstream trickle(c.dir / "trickle");
  std::size_t piece = 0;
  return trickle >> piece ? piece : 0;
}

std::string status_noise(const Call& c) {
  std::ifstream in(c.dir / "status_noise", std::ios::binary);
  std::string noise;
  if (in) std::getline(in, noise);
  return noise;
}

// Puts `noise` before the line feed of each line that holds the end marker.
std::string with_noise(const std::string& out, const std::string& noise) {
  if (noise.empty()) return out;
  std::string result;
  std::size_t from = 0;
  while (from < out.size()) {
    std::size_t nl = out.find('\n', from);
    std::string line = out.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
    if (nl != std::string::npos && line.find("__VEXO_DONE_") != std::string::npos) line += noise;
    result += line;
    if (nl == std::string::npos) break;
    result += '\n';
    from = nl + 1;
  }
  return result;
}

int cmd_shell(const Call& c) {
  if (offline(c)) return device_offline();
  Shell sh(c.dir / "device_bin");
  if (!c.rest.empty()) {
    const Result r = sh.run(joined(c.rest));
    emit(stdout, r.out, 0);
    emit(stderr, r.err, 0);
    return r.status;
  }
  // The persistent shell: one command text at a time from standard input,
  // its errors on the same stream as a terminal shows them.
  const std::size_t piece = trickle_piece(c);
  const std::string noise = status_noise(c);
  std::string text, line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += line;
    if (!Shell::complete(text)) {
      text += '\n';
      continue;
    }
    const Result r = sh.run(text);
    text.clear();
    emit(stdout, with_noise(r.out, noise), piece);
    emit(piece ? stdout : stderr, r.err, piece);
    if (sh.exited()) return r.status;
  }
  return sh.status();
}

int cmd_connect(const Call& c) {
  std::string target = c.rest.empty() ? c.serial : c.rest.front();
  if (offline(c)) {
    std::cout << "failed to connect to " << target << "\n";
    return 1;
  }
  std::cout << "already connected to " << target << "\n";
  return 0;
}

int cmd_devices(const Call& c) {
  std::cout << "List of devices attached\n";
  std::ifstream in(c.dir / "devices", std::ios::binary);
  if (in) std::cout << in.rdbuf();
  std::cout << "\n";
  return 0;
}

}  // namespace

int main() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  int argc = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> argv;
  for (int i = 0; i < argc; ++i) argv.push_back(utf8(wargv[i]));
  LocalFree(wargv);
  Call call;
  call.dir = self_dir();
  {
    std::ofstream log(call.dir / "adb_calls.log", std::ios::app | std::ios::binary);
    log << joined(std::vector<std::string>(argv.begin() + 1, argv.end())) << "\n";
  }
  std::size_t i = 1;
  if (i + 1 < argv.size() && argv[i] == "-s") {
    call.serial = argv[i + 1];
    i += 2;
  }
  if (i >= argv.size()) {
    std::cerr << "fake adb: no command\n";
    return 1;
  }
  const std::string command = argv[i++];
  call.rest.assign(argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
  std::cout.flush();
  if (command == "shell" || command == "exec-out") return cmd_shell(call);
  if (command == "connect") return cmd_connect(call);
  if (command == "devices") return cmd_devices(call);
  std::cerr << "fake adb: unknown command " << command << "\n";
  return 1;
}
