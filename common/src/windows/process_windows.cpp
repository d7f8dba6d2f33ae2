// Child processes on Windows through Boost.Process, with every argument
// passed wide: for char arguments Boost.Process 1.74 calls CreateProcessA,
// which reads them in the ANSI code page and loses Chinese paths.
#include <boost/asio/io_context.hpp>
#include <boost/process.hpp>
#include <boost/process/extend.hpp>
#include <boost/process/windows.hpp>

#include <chrono>
#include <future>

#include "common/process.h"
#include "common/system_error.h"
#include "common/text.h"

namespace bp = boost::process;

namespace common {

namespace {

std::wstring resolve(const std::string& program) {
  if (program.find('/') != std::string::npos || program.find('\\') != std::string::npos) return to_wide(program);
  auto found = bp::search_path(boost::filesystem::path(to_wide(program)));
  if (found.empty()) throw ProcessStartError("program not found: " + program);
  return found.wstring();
}

// The command line as CommandLineToArgvW and the C runtime split it again.
// Boost.Process's own join drops empty arguments and breaks those with a
// backslash before a quote or at the end.
std::wstring command_line(const std::wstring& exe, const std::vector<std::string>& argv) {
  // The program name is read without escapes: quoted whole, it holds no quote.
  std::wstring line = L"\"" + exe + L"\"";
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::wstring arg = to_wide(argv[i]);
    line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
      line += arg;
      continue;
    }
    line += L'"';
    std::size_t slashes = 0;
    for (wchar_t c : arg) {
      if (c == L'\\') {
        ++slashes;
        continue;
      }
      // Backslashes are doubled only before a quote, which is then escaped.
      line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
      slashes = 0;
      line += c;
    }
    line.append(slashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

}  // namespace

CompletedProcess run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  if (argv.empty()) throw ProcessStartError("empty command line");
  const std::string& name = argv[0];
  const std::wstring exe = resolve(name);
  const std::wstring line = command_line(exe, argv);
  // Our own command line with the program named exactly: bp::cmd alone would
  // leave the system to find the program from the line's first word.
  auto program = bp::extend::on_setup = [&exe](auto& exec) { exec.exe = exe.c_str(); };

  boost::asio::io_context ios;
  std::future<std::string> out, err;
  bp::async_pipe in_pipe(ios);
  std::unique_ptr<bp::child> child;
  std::error_code ec;
  try {
    std::lock_guard<std::mutex> start_lock(process_start_mutex());
    auto start = [&](auto&&... extra) {
      if (options.cwd) {
        child = std::make_unique<bp::child>(bp::cmd = line, program, bp::std_out > out, bp::std_err > err,
                                            bp::start_dir = to_wide(*options.cwd), ios, ec,
                                            bp::windows::create_no_window, extra...);
      } else {
        child = std::make_unique<bp::child>(bp::cmd = line, program, bp::std_out > out, bp::std_err > err, ios, ec,
                                            bp::windows::create_no_window, extra...);
      }
    };
    if (options.input)
      start(bp::std_in < in_pipe);
    else
      start(bp::std_in < bp::null);
  } catch (const std::exception& e) {
    throw ProcessStartError("cannot start " + name + ": " + e.what());
  }
  if (ec || !child) throw ProcessStartError("cannot start " + name + ": " + error_message(ec));

  if (options.input) {
    auto data = std::make_shared<std::string>(*options.input);
    boost::asio::async_write(in_pipe, boost::asio::buffer(*data),
                             [&in_pipe, data](const boost::system::error_code&, std::size_t) { in_pipe.close(); });
  }

  using clock = std::chrono::steady_clock;
  const bool limited = options.timeout > 0;
  const auto deadline = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(
                                           limited ? std::min(options.timeout, 1.0e9) : 0.0));
  auto timed_out = [&] {
    std::error_code kill_ec;
    child->terminate(kill_ec);
    child->wait(kill_ec);
    throw ProcessTimeout("timed out after " + std::to_string(options.timeout) + " s: " + name);
  };

  auto ready = [](std::future<std::string>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  // Drive the pipe reads until both streams closed and the program ended. A
  // process handle is signalled for good when the child ends, so the waits
  // below cannot miss the exit.
  while (true) {
    std::error_code run_ec;
    bool streams_done = ready(out) && ready(err);
    if (streams_done && !child->running(run_ec)) break;
    if (limited && clock::now() >= deadline) timed_out();
    if (streams_done || ios.stopped()) {
      std::error_code wait_ec;
      if (limited) {
        if (!child->wait_until(deadline, wait_ec) && !wait_ec) timed_out();
      } else {
        child->wait(wait_ec);
      }
      if (ios.stopped()) break;
      continue;
    }
    auto slice = clock::now() + std::chrono::milliseconds(50);
    ios.run_one_until(limited ? std::min(slice, deadline) : slice);
  }
  {
    std::error_code wait_ec;
    child->wait(wait_ec);
  }

  CompletedProcess done;
  done.returncode = child->exit_code();
  done.stdout_bytes = out.get();
  done.stderr_bytes = err.get();
  return done;
}

}  // namespace common
