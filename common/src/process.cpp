#include "common/process.h"

#include <boost/asio/io_context.hpp>
#include <boost/process.hpp>
#if defined(_WIN32)
#include <boost/process/windows.hpp>
#endif

#include <chrono>
#include <future>

namespace bp = boost::process;

namespace common {

namespace {

std::string resolve(const std::string& program) {
  if (program.find('/') != std::string::npos || program.find('\\') != std::string::npos) return program;
  auto found = bp::search_path(program);
  if (found.empty()) throw ProcessStartError("program not found: " + program);
  return found.string();
}

}  // namespace

std::mutex& process_start_mutex() {
  static std::mutex m;
  return m;
}

CompletedProcess run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  if (argv.empty()) throw ProcessStartError("empty command line");
  std::string exe = resolve(argv[0]);
  std::vector<std::string> args(argv.begin() + 1, argv.end());

  boost::asio::io_context ios;
  std::future<std::string> out, err;
  bp::async_pipe in_pipe(ios);
  std::unique_ptr<bp::child> child;
  std::error_code ec;
  try {
    std::lock_guard<std::mutex> start_lock(process_start_mutex());
    auto start = [&](auto&&... extra) {
      if (options.cwd) {
        child = std::make_unique<bp::child>(bp::exe = exe, bp::args = args, bp::std_out > out, bp::std_err > err,
                                            bp::start_dir = *options.cwd, ios, ec, extra...);
      } else {
        child = std::make_unique<bp::child>(bp::exe = exe, bp::args = args, bp::std_out > out, bp::std_err > err, ios,
                                            ec, extra...);
      }
    };
#if defined(_WIN32)
    if (options.input)
      start(bp::std_in < in_pipe, bp::windows::create_no_window);
    else
      start(bp::std_in.close(), bp::windows::create_no_window);
#else
    if (options.input)
      start(bp::std_in < in_pipe);
    else
      start(bp::std_in.close());
#endif
  } catch (const std::exception& e) {
    throw ProcessStartError("cannot start " + exe + ": " + e.what());
  }
  if (ec || !child) throw ProcessStartError("cannot start " + exe + ": " + ec.message());

  if (options.input) {
    auto data = std::make_shared<std::string>(*options.input);
    boost::asio::async_write(in_pipe, boost::asio::buffer(*data),
                             [&in_pipe, data](const boost::system::error_code&, std::size_t) { in_pipe.close(); });
  }

  using clock = std::chrono::steady_clock;
  const bool limited = options.timeout > 0;
  const auto deadline = clock::now() + std::chrono::duration_cast<clock::duration>(
                                           std::chrono::duration<double>(limited ? options.timeout : 0.0));
  auto timed_out = [&] {
    std::error_code kill_ec;
    child->terminate(kill_ec);
    child->wait(kill_ec);
    throw ProcessTimeout("timed out after " + std::to_string(options.timeout) + " s: " + exe);
  };

  auto ready = [](std::future<std::string>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  // Drive the pipe reads until both streams closed and the program ended.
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
