#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/update_fixture.h"
#include "testing/fake_clock.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "updater/download.h"
#include "updater/http.h"

namespace {

namespace fs = std::filesystem;

std::string package() {
  std::string body = "PK\x03\x04";
  for (int i = 0; i < 300000; ++i) body.push_back(static_cast<char>('a' + i % 26));
  return body;
}

struct Download : ::testing::Test {
  testkit::TempDir tmp;
  std::string body = package();
  std::atomic<int> requests{0};
  std::atomic<int> cut_first{0};  // answers that stop half-way
  std::vector<std::string> ranges;
  std::mutex lock;
  std::vector<double> waits;
  // Last, so it stops before the members its handlers use go.
  updtest::Server server;

  void SetUp() override {
    server.srv().Get("/pkg.zip", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      {
        std::lock_guard<std::mutex> g(lock);
        ranges.push_back(req.get_header_value("Range"));
      }
      if (cut_first > 0) {
        --cut_first;
        std::size_t half = body.size() / 2;
        res.set_header("Content-Length", std::to_string(body.size()));
        res.set_content_provider(body.size(), "application/zip",
                                 [this, half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   if (offset >= half) return false;  // the connection breaks
                                   sink.write(body.data() + offset, half - offset);
                                   return true;
                                 });
        return;
      }
      res.set_content(body, "application/zip");
    });
    server.srv().Get("/page.zip", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("\n  <!DOCTYPE html><html></html>", "application/octet-stream");
    });
    server.srv().Get("/broken.zip", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  }
  updater::DownloadResult get(const std::string& path, const std::string& sha, int retries = 3,
                              std::function<void(std::int64_t, std::int64_t, double)> progress = {}) {
    updater::UpdateInfo info;
    info.version = "2.5.0";
    info.download_url = server.url() + path;
    info.sha256 = sha;
    updater::DownloadOptions o;
    o.dest_dir = tmp.path();
    o.max_retries = retries;
    o.timeout = 5;
    o.sleep = [this](double s) { waits.push_back(s); };
    o.on_progress = std::move(progress);
    return updater::download_update(info, o);
  }
};

TEST_F(Download, InterruptedTransferResumesWithRangeAndVerifies) {
  cut_first = 1;
  auto r = get("/pkg.zip", updtest::sha256_hex(body));
  EXPECT_EQ(r.kind, "zip");
  EXPECT_EQ(r.size, static_cast<std::int64_t>(body.size()));
  EXPECT_EQ(testkit::read_file(r.path), body);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0], "");
  EXPECT_TRUE(ranges[1].starts_with("bytes=")) << ranges[1];
  EXPECT_EQ(waits, std::vector<double>{0.5});
  EXPECT_FALSE(fs::exists(r.path + ".part"));
}

TEST_F(Download, WrongHashIsRefusedAndLeavesNoFile) {
  try {
    get("/pkg.zip", std::string(64, '0'));
    FAIL() << "accepted";
  } catch (const updater::UpdateError& e) {
    EXPECT_STREQ(e.what(), "安装包 SHA256 校验失败，文件可能已损坏或被篡改");
  }
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  EXPECT_THROW(get("/pkg.zip", ""), updater::UpdateError);
}

TEST_F(Download, PagesErrorsAndCutsUpToTheLastAttempt) {
  EXPECT_EQ(get("/page.zip", std::string(64, 'a')).kind, "webpage");
  try {
    get("/broken.zip", std::string(64, 'a'));
    FAIL();
  } catch (const updater::UpdateError& e) {
    EXPECT_STREQ(e.what(), "下载失败（HTTP 500）");
  }
  EXPECT_TRUE(waits.empty());
  cut_first = 5;
  EXPECT_THROW(get("/pkg.zip", updtest::sha256_hex(body), 2), updater::UpdateError);
  EXPECT_EQ(waits, std::vector<double>{0.5});
  // The partial file stays for a later call to resume.
  EXPECT_TRUE(fs::exists(tmp.path() / "VexoAssistant_v2.5.0.zip.part"));
}

// A port nothing listens on. (A bound httplib::Server would listen until it
// goes: its stop() does nothing before it ran, so it would take a request and
// never answer.)
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0) throw std::runtime_error("no socket");
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(a.sin_port);
}

TEST_F(Download, ARefusingProxyFallsBackToTheDirectRoute) {
  // The proxy route fails without an answer.
  testkit::ScopedEnv proxy("http_proxy", "http://127.0.0.1:" + std::to_string(closed_port()));
  testkit::ScopedEnv no_proxy("no_proxy", std::nullopt);
  testkit::ScopedEnv no_proxy2("NO_PROXY", std::nullopt);
  auto r = get("/pkg.zip", updtest::sha256_hex(body));
  EXPECT_EQ(r.kind, "zip");
}

TEST_F(Download, AProxysErrorAnswerToAPlainRequestIsTheAnswer) {
  for (int status : {407, 404, 502}) {
    std::atomic<int> asked{0};
    updtest::Server proxy_server;
    proxy_server.srv().set_pre_routing_handler([&](const httplib::Request&, httplib::Response& res) {
      ++asked;
      res.status = status;
      return httplib::Server::HandlerResponse::Handled;
    });
    testkit::ScopedEnv proxy("http_proxy", proxy_server.url());
    testkit::ScopedEnv no_proxy("no_proxy", std::nullopt);
    testkit::ScopedEnv no_proxy2("NO_PROXY", std::nullopt);
    requests = 0;
    try {
      updater::fetch_url(server.url() + "/pkg.zip", 5.0, {}, 1 << 20);
      ADD_FAILURE() << status << ": no error";
    } catch (const updater::HttpStatusError& e) {
      EXPECT_EQ(e.code, status);
    }
    EXPECT_EQ(asked, 1) << status;
    // No direct attempt after the proxy answered.
    EXPECT_EQ(requests, 0) << status;
    // A refused tunnel is no answer: the direct route is tried, and its
    // error (nothing listens there) is what the caller gets.
    testkit::ScopedEnv tunnel("https_proxy", proxy_server.url());
    EXPECT_THROW(
        updater::fetch_url("https://127.0.0.1:" + std::to_string(closed_port()) + "/pkg.zip", 5.0, {}, 1 << 20),
        updater::NetworkError)
        << status;
  }
}

// A body that would fill the disk never does: the room free where it goes
// ends the transfer before the hash check and the partial file goes. One a
// little larger than the signed record says is downloaded to its end and
// refused by its digest; one whose stated length the disk cannot hold is
// refused before a byte is written.
TEST_F(Download, ABodyThatWouldFillTheDiskIsStoppedAndOneOverItsSignedSizeFailsItsDigest) {
  std::atomic<std::uintmax_t> largest_part{0};
  const fs::path part = tmp.path() / "VexoAssistant_v2.5.0.zip.part";
  // No Content-Length: only the bytes tell the size.
  server.srv().Get("/endless.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/zip", [&](std::size_t offset, httplib::DataSink& sink) {
      std::error_code ec;
      auto now = fs::file_size(part, ec);
      if (!ec && now > largest_part) largest_part = now;
      if (offset > (8u << 20)) return false;
      std::string chunk = offset == 0 ? std::string("PK\x03\x04") + std::string(65532, 'x') : std::string(65536, 'x');
      return sink.write(chunk.data(), chunk.size());
    });
  });
  const std::string longer = body + "0123456789";
  server.srv().Get("/longer.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(longer, "application/zip");
  });
  updater::UpdateInfo info;
  info.version = "2.5.0";
  info.download_url = server.url() + "/endless.zip";
  info.sha256 = std::string(64, 'a');
  updater::DownloadOptions o;
  o.dest_dir = tmp.path();
  o.timeout = 5;
  o.sleep = [](double) {};
  o.free_space = [](const fs::path&) { return std::uintmax_t{300000}; };
  try {
    updater::download_update(info, o);
    ADD_FAILURE() << "accepted";
  } catch (const updater::UpdateError& e) {
    EXPECT_STREQ(e.what(), "磁盘空间不足，已停止下载更新包");
  }
  EXPECT_LE(largest_part.load(), 300000u);
  EXPECT_FALSE(fs::exists(part));

  // Ten bytes over the signed size, with room for them: its digest ends it.
  o.free_space = {};
  info.download_url = server.url() + "/longer.zip";
  info.size = static_cast<std::int64_t>(body.size());
  info.sha256 = updtest::sha256_hex(body);
  try {
    updater::download_update(info, o);
    ADD_FAILURE() << "accepted";
  } catch (const updater::UpdateError& e) {
    EXPECT_STREQ(e.what(), "安装包 SHA256 校验失败，文件可能已损坏或被篡改");
  }
  EXPECT_TRUE(fs::is_empty(tmp.path()));

  // A stated length past the free space writes nothing at all.
  info.download_url = server.url() + "/pkg.zip";
  o.free_space = [](const fs::path&) { return std::uintmax_t{1000}; };
  try {
    updater::download_update(info, o);
    FAIL() << "downloaded onto a full disk";
  } catch (const updater::UpdateError& e) {
    EXPECT_STREQ(e.what(), "磁盘空间不足，无法下载更新包（需要 1 MB）");
  }
  EXPECT_FALSE(fs::exists(part));
}

// A cancel during the back-off after a broken transfer lets the wait run its
// time; the next attempt sees it before it asks again, and the partial file
// goes.
TEST_F(Download, ACancelDuringTheBackOffIsSeenOnceTheWaitHasRunOut) {
  testkit::ScopedFakeClock clock;
  cut_first = 1;
  std::atomic<bool> cancel{false};
  clock->on_advance([&](double) { cancel = true; });
  updater::UpdateInfo info;
  info.version = "2.5.0";
  info.download_url = server.url() + "/pkg.zip";
  info.sha256 = updtest::sha256_hex(body);
  updater::DownloadOptions o;
  o.dest_dir = tmp.path();
  o.timeout = 5;
  o.cancel_event = &cancel;
  EXPECT_EQ(updater::download_update(info, o).kind, "cancelled");
  EXPECT_DOUBLE_EQ(clock->slept(), 0.5);
  EXPECT_EQ(requests.load(), 1);
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// A cancel is the reader's to see between the pieces: while bytes keep
// coming, the transfer is not cut under a reader that reads on. Only a wait
// on which nothing comes is cut (the stalled case below).
TEST_F(Download, ACancelLeavesATransferWhoseBytesKeepComingToItsReader) {
  server.srv().Get("/steady", [this](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= 5) {
        sink.done();
        return true;
      }
      server.hold(std::chrono::milliseconds(300));
      return sink.write("x", 1);
    });
  });
  std::atomic<bool> cancel{true};
  std::string got;
  updater::open_url(
      server.url() + "/steady", 5, {}, [](const updater::HttpResponse&) { return true; },
      [&](const char* data, std::size_t n) {
        got.append(data, n);
        return true;
      },
      &cancel);
  EXPECT_EQ(got, "xxxxx");
}

// A server that sends the first block of a package, then goes quiet until
// it is let go.
struct Stall {
  Download& t;
  explicit Stall(Download& test) : t(test) {
    // The stall waits on the server's latch: it outlives this frame.
    t.server.srv().Get("/stall.zip", [this](const httplib::Request&, httplib::Response& res) {
      ++t.requests;
      res.set_chunked_content_provider("application/zip", [this](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0) {
          std::string head = "PK\x03\x04" + std::string(70000, 'x');
          return sink.write(head.data(), head.size());
        }
        t.server.hold();
        return false;
      });
    });
  }
  fs::path part() const { return t.tmp.path() / "VexoAssistant_v2.5.0.zip.part"; }
  bool started() const {
    std::error_code ec;
    auto n = fs::file_size(part(), ec);
    return !ec && n >= 65536;
  }
  updater::UpdateInfo info() const {
    updater::UpdateInfo i;
    i.version = "2.5.0";
    i.download_url = t.server.url() + "/stall.zip";
    i.sha256 = std::string(64, 'a');
    return i;
  }
};

// The window's close ends a transfer whose server has gone quiet, without
// waiting for the read time limit: the closing window waits for the worker.
// The download ends cancelled and without a back-off; whether the partial
// file stays is for the test to check.
void close_a_stall(Download& t, bool also_the_users_cancel) {
  Stall stall(t);
  std::atomic<bool> cancel{false}, close{false};
  updater::DownloadOptions o;
  o.dest_dir = t.tmp.path();
  o.timeout = 120;
  o.cancel_event = &cancel;
  o.close_event = &close;
  o.sleep = [&t](double s) { t.waits.push_back(s); };
  const updater::UpdateInfo info = stall.info();
  auto run = std::async(std::launch::async, [&] { return updater::download_update(info, o); });
  // However the test ends, the transfer is let go before `run` waits for it.
  struct LetGo {
    std::function<void()> fn;
    ~LetGo() { fn(); }
  } let_go{[&] {
    close = true;
    t.server.release();
  }};
  ASSERT_TRUE(testkit::wait_until([&] { return stall.started(); })) << "the transfer never started";
  if (also_the_users_cancel) cancel = true;
  close = true;
  // Far below the 120 s read limit: the close, not the limit, ended it.
  bool ended = run.wait_for(testkit::WAIT_BOUND) == std::future_status::ready;
  t.server.release();
  ASSERT_TRUE(ended) << "the close waited for the stalled read";
  EXPECT_EQ(run.get().kind, "cancelled");
  EXPECT_TRUE(t.waits.empty()) << "no back-off after the cut";
  EXPECT_EQ(t.requests.load(), 1);
}

// The program's exit is no cancel of the user's: what arrived stays for the
// next download to resume.
TEST_F(Download, TheCloseEndsAStalledTransferAndKeepsWhatArrived) {
  close_a_stall(*this, false);
  const fs::path part = tmp.path() / "VexoAssistant_v2.5.0.zip.part";
  ASSERT_TRUE(fs::exists(part)) << "the close dropped the partial file";
  EXPECT_EQ(testkit::read_file(part).substr(0, 4), "PK\x03\x04");
}

// The user's own cancel, seen as the window closes, drops it.
TEST_F(Download, TheCloseAfterTheUsersCancelDropsThePartialFile) {
  close_a_stall(*this, true);
  EXPECT_FALSE(fs::exists(tmp.path() / "VexoAssistant_v2.5.0.zip.part"));
}

// A cancel alone cuts no read: the stalled read runs to its time limit, and
// its network failure takes the retry rule. The end the call comes to.
std::string cancel_during_a_stall(Download& t, int attempts) {
  Stall stall(t);
  std::atomic<bool> cancel{false};
  updater::DownloadOptions o;
  o.dest_dir = t.tmp.path();
  o.timeout = 1;
  o.max_retries = attempts;
  o.cancel_event = &cancel;
  o.sleep = [&t](double s) { t.waits.push_back(s); };
  const updater::UpdateInfo info = stall.info();
  auto run = std::async(std::launch::async, [&]() -> std::string {
    try {
      return updater::download_update(info, o).kind;
    } catch (const updater::UpdateError& e) {
      return e.what();
    }
  });
  struct LetGo {
    std::function<void()> fn;
    ~LetGo() { fn(); }
  } let_go{[&] { t.server.release(); }};
  if (!testkit::wait_until([&] { return stall.started(); })) ADD_FAILURE() << "the transfer never started";
  cancel = true;
  return run.get();
}

// With an attempt left, the back-off runs and the next attempt sees the
// cancel before it asks again.
TEST_F(Download, ACancelDuringAStalledReadIsSeenByTheNextAttempt) {
  EXPECT_EQ(cancel_during_a_stall(*this, 2), "cancelled");
  EXPECT_EQ(requests.load(), 1);
  EXPECT_EQ(waits, std::vector<double>{0.5});
  EXPECT_FALSE(fs::exists(tmp.path() / "VexoAssistant_v2.5.0.zip.part"));
}

// On the last attempt the read's failure is said as what it is, and the
// partial file is kept for a later download to resume.
TEST_F(Download, ACancelDuringTheLastStalledReadLeavesItsNetworkFailure) {
  EXPECT_EQ(cancel_during_a_stall(*this, 1), "连接服务器超时，请稍后重试");
  EXPECT_EQ(requests.load(), 1);
  EXPECT_TRUE(waits.empty());
  EXPECT_TRUE(fs::exists(tmp.path() / "VexoAssistant_v2.5.0.zip.part"));
}

// An address that names no package: the body names the file, and a retry of
// the same call resumes it under that name.
TEST_F(Download, AnAddressWithoutAnExtensionIsNamedByItsBodyAndResumed) {
  server.srv().Get("/get", [this](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> g(lock);
      ranges.push_back(req.get_header_value("Range"));
    }
    if (cut_first > 0) {
      --cut_first;
      const std::size_t half = body.size() / 2;
      res.set_content_provider(body.size(), "application/octet-stream",
                               [this, half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset >= half) return false;
                                 sink.write(body.data() + offset, half - offset);
                                 return true;
                               });
      return;
    }
    res.set_content(body, "application/octet-stream");
  });
  cut_first = 1;
  auto r = get("/get?id=7", updtest::sha256_hex(body));
  EXPECT_EQ(r.kind, "zip");
  EXPECT_EQ(fs::path(r.path).filename(), "VexoAssistant_v2.5.0.zip");
  EXPECT_EQ(testkit::read_file(r.path), body);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0], "") << "a Range before any file of this name existed";
  EXPECT_TRUE(ranges[1].starts_with("bytes=")) << ranges[1];
  EXPECT_EQ(waits, std::vector<double>{0.5});
}

// What each kind of answer leaves: the texts, the back-offs, and the partial
// file that a 416 or an unusable head removes without a wait.
TEST_F(Download, EmptyForeignRefusedRangesAndOneAttempt) {
  server.srv().Get("/empty.zip",
                   [](const httplib::Request&, httplib::Response& res) { res.set_content("", "application/zip"); });
  server.srv().Get("/hello.zip", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello, this is no package", "application/octet-stream");
  });
  const fs::path part = tmp.path() / "VexoAssistant_v2.5.0.zip.part";
  auto error_of = [&](const std::string& path, int retries = 3) {
    try {
      get(path, updtest::sha256_hex(body), retries);
    } catch (const updater::UpdateError& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  tmp.write("VexoAssistant_v2.5.0.zip.part", "");
  EXPECT_EQ(error_of("/empty.zip"), "下载内容为空");
  EXPECT_FALSE(fs::exists(part));
  EXPECT_EQ(error_of("/hello.zip"), "下载地址不是有效的更新安装包（仅支持 .zip 或 .exe 直链）");
  EXPECT_FALSE(fs::exists(part));
  EXPECT_TRUE(waits.empty());

  // A partial file as long as the package: the server answers 416, the file
  // goes and the next attempt starts afresh at once.
  tmp.write("VexoAssistant_v2.5.0.zip.part", body + "extra");
  ranges.clear();
  auto r = get("/pkg.zip", updtest::sha256_hex(body));
  EXPECT_EQ(testkit::read_file(r.path), body);
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=" + std::to_string(body.size() + 5) + "-", ""}));
  EXPECT_TRUE(waits.empty()) << "a 416 waited";
  // The same with one attempt: the 416 is what the user is told.
  fs::remove(r.path);
  tmp.write("VexoAssistant_v2.5.0.zip.part", body + "extra");
  EXPECT_EQ(error_of("/pkg.zip", 1), "服务器返回错误（HTTP 416）");
  EXPECT_FALSE(fs::exists(part));

  // A partial file whose head is no package is dropped and fetched afresh.
  tmp.write("VexoAssistant_v2.5.0.zip.part", "garbage");
  ranges.clear();
  r = get("/pkg.zip", updtest::sha256_hex(body));
  EXPECT_EQ(testkit::read_file(r.path), body);
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=7-", ""}));
  EXPECT_TRUE(waits.empty());

  // No attempts to spare: a cut transfer fails at once, with no wait.
  fs::remove(r.path);
  cut_first = 5;
  for (int retries : {0, -2}) {
    const std::string got = error_of("/pkg.zip", retries);
    EXPECT_TRUE(got.starts_with("网络连接中断") || got.starts_with("网络错误")) << got;
    // Cut half-way: the user is told how much of the package arrived.
    EXPECT_TRUE(got.ends_with("连接提前中断（已下载 150002/300004 字节）")) << got;
  }
  EXPECT_TRUE(waits.empty());
  EXPECT_EQ(cut_first.load(), 3);

  // Cut inside the first block: the bytes that came are kept for a resume.
  fs::remove(part);
  server.srv().Get("/short.zip", [this](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Length", std::to_string(body.size()));
    res.set_content_provider(body.size(), "application/zip",
                             [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset >= 1000) return false;
                               sink.write(body.data(), 1000);
                               return true;
                             });
  });
  EXPECT_TRUE(error_of("/short.zip", 0).ends_with("连接提前中断（已下载 1000/300004 字节）"));
  EXPECT_EQ(testkit::read_file(part), body.substr(0, 1000));

  // A web page cut inside the first block is the web page: nothing kept,
  // nothing retried.
  fs::remove(part);
  const std::string page = "\n  <!DOCTYPE html><html><body>" + std::string(500, 'x');
  server.srv().Get("/shortpage.zip", [page](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Length", "300004");
    res.set_content_provider(300004, "application/octet-stream",
                             [page](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset >= page.size()) return false;
                               sink.write(page.data(), page.size());
                               return true;
                             });
  });
  EXPECT_EQ(get("/shortpage.zip", updtest::sha256_hex(body)).kind, "webpage");
  EXPECT_FALSE(fs::exists(tmp.path() / "VexoAssistant_v2.5.0.zip.part"));
  EXPECT_TRUE(waits.empty());
}

// A resumed answer without a body still needs a partial file that shows a
// package: one that does not is dropped and the next attempt starts afresh.
TEST_F(Download, AnEmptyResumedAnswerOverAForeignPartialFileStartsAfresh) {
  server.srv().Get("/resume-empty.zip", [this](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> g(lock);
      ranges.push_back(req.get_header_value("Range"));
    }
    if (req.has_header("Range")) {
      res.status = 206;
      res.set_header("Content-Range", "bytes 7-6/7");
      res.set_content("", "application/zip");
      return;
    }
    res.set_content(body, "application/zip");
  });
  tmp.write("VexoAssistant_v2.5.0.zip.part", "garbage");
  auto r = get("/resume-empty.zip", updtest::sha256_hex(body));
  EXPECT_EQ(testkit::read_file(r.path), body);
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=7-", ""}));
  EXPECT_TRUE(waits.empty());
}

// A resumed 206 whose Content-Range states no total and which has no
// Content-Length (a chunked body): the total is what was already there.
TEST_F(Download, AResumedAnswerWithoutAnyLengthTotalsTheBytesAlreadyThere) {
  const std::size_t have = 100000;
  server.srv().Get("/resume-nolen.zip", [this, have](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> g(lock);
      ranges.push_back(req.get_header_value("Range"));
    }
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(have) + "-" + std::to_string(body.size() - 1) + "/*");
    res.set_chunked_content_provider("application/zip", [this, have](std::size_t offset, httplib::DataSink& sink) {
      if (have + offset >= body.size()) {
        sink.done();
        return true;
      }
      return sink.write(body.data() + have + offset, std::min<std::size_t>(20000, body.size() - have - offset));
    });
  });
  tmp.write("VexoAssistant_v2.5.0.zip.part", body.substr(0, have));
  std::vector<std::int64_t> totals;
  updater::UpdateInfo info;
  info.version = "2.5.0";
  info.download_url = server.url() + "/resume-nolen.zip";
  info.sha256 = updtest::sha256_hex(body);
  updater::DownloadOptions o;
  o.dest_dir = tmp.path();
  o.timeout = 5;
  o.on_progress = [&](std::int64_t, std::int64_t total, double) { totals.push_back(total); };
  auto r = updater::download_update(info, o);
  EXPECT_EQ(testkit::read_file(r.path), body);
  EXPECT_EQ(ranges, std::vector<std::string>{"bytes=100000-"});
  ASSERT_FALSE(totals.empty());
  for (std::int64_t t : totals) EXPECT_EQ(t, static_cast<std::int64_t>(have));
}

// A clock that counts its monotonic readings: the download reads it once per
// piece it writes, so a server can wait for each piece to be taken in.
struct CountingClock : testkit::FakeClock {
  std::atomic<int> reads{0};
  double monotonic() override {
    ++reads;
    return testkit::FakeClock::monotonic();
  }
};

// At most one report a tenth of a second, on the program's clock; the piece
// that reaches the total is reported at once, and the end once more.
TEST_F(Download, ProgressIsReportedAtMostEveryTenthOfASecondAndAtTheEnd) {
  auto clock = std::make_shared<CountingClock>();
  auto previous = common::set_clock(clock);
  struct Restore {
    std::shared_ptr<common::Clock> c;
    ~Restore() { common::set_clock(c); }
  } restore{previous};
  const std::string paced = "PK\x03\x04" + std::string(65536 - 4, 'p') + std::string(5 * 1000, 'q');
  // The server's thread may still look at the clock after the download
  // ended: it holds its own references.
  server.srv().Get("/paced.zip", [clock, paced](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(paced.size(), "application/zip",
                             [clock, paced](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               // The first block whole, then a piece a sixteenth of a second apart,
                               // each once the one before was written.
                               const std::size_t n = offset == 0 ? 65536 : 1000;
                               const int seen = clock->reads.load();
                               if (offset > 0) clock->advance(1.0 / 16);
                               if (!sink.write(paced.data() + offset, n)) return false;
                               return testkit::wait_until([&] { return clock->reads.load() > seen; });
                             });
  });
  struct Report {
    std::int64_t done, total;
    double speed;
  };
  std::vector<Report> reports;
  updater::UpdateInfo info;
  info.version = "2.5.0";
  info.download_url = server.url() + "/paced.zip";
  info.sha256 = updtest::sha256_hex(paced);
  updater::DownloadOptions o;
  o.dest_dir = tmp.path();
  o.timeout = 5;
  o.on_progress = [&](std::int64_t d, std::int64_t t, double sp) { reports.push_back({d, t, sp}); };
  auto r = updater::download_update(info, o);
  EXPECT_EQ(testkit::read_file(r.path), paced);
  const std::int64_t all = static_cast<std::int64_t>(paced.size());
  // Pieces at 1/16 s steps: reported at 2/16 and 4/16, the last at 5/16
  // because it reaches the total, then the end.
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].done, 65536 + 2000);
  EXPECT_DOUBLE_EQ(reports[0].speed, (65536 + 2000) / 0.125);
  EXPECT_EQ(reports[1].done, 65536 + 4000);
  EXPECT_DOUBLE_EQ(reports[1].speed, (65536 + 4000) / 0.25);
  EXPECT_EQ(reports[2].done, all);
  EXPECT_DOUBLE_EQ(reports[2].speed, all / 0.3125);
  EXPECT_EQ(reports[3].done, all);
  EXPECT_DOUBLE_EQ(reports[3].speed, all / 0.3125);
  for (const Report& rep : reports) EXPECT_EQ(rep.total, all);
}

// Every request says who asks; a caller's header of that name, in any case,
// takes its place.
TEST_F(Download, TheUserAgentIsTheUpdatersUnlessTheCallerGivesOne) {
  server.srv().Get("/ua", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("User-Agent"), "text/plain");
  });
  EXPECT_EQ(updater::fetch_url(server.url() + "/ua", 5, {}, 1024), "VexoAssistant-Updater/2.0");
  EXPECT_EQ(updater::fetch_url(server.url() + "/ua", 5, {{"user-agent", "Probe/1"}}, 1024), "Probe/1");
}

TEST_F(Download, AnEarlierFileOfTheSameNameIsReplacedByTheVerifiedOne) {
  tmp.write("VexoAssistant_v2.5.0.zip", "an older download");
  auto r = get("/pkg.zip", updtest::sha256_hex(body));
  EXPECT_EQ(fs::path(r.path), tmp.path() / "VexoAssistant_v2.5.0.zip");
  EXPECT_EQ(testkit::read_file(r.path), body);
  EXPECT_EQ(r.sha256, updtest::sha256_hex(body));
}

// A progress report that fails is a failure of the attempt like a broken
// connection: the back-off, then the next attempt finishes the package.
TEST_F(Download, AFailingProgressReportIsRetriedLikeANetworkFailure) {
  updater::UpdateInfo info;
  info.version = "2.5.0";
  info.download_url = server.url() + "/pkg.zip";
  info.sha256 = updtest::sha256_hex(body);
  updater::DownloadOptions o;
  o.dest_dir = tmp.path();
  o.timeout = 5;
  o.sleep = [this](double s) { waits.push_back(s); };
  int reports = 0;
  o.on_progress = [&](std::int64_t done, std::int64_t total, double) {
    EXPECT_LE(done, total);
    if (++reports == 1) throw std::runtime_error("the window is busy");
  };
  auto r = updater::download_update(info, o);
  EXPECT_EQ(r.kind, "zip");
  EXPECT_EQ(testkit::read_file(r.path), body);
  EXPECT_EQ(waits, std::vector<double>{0.5});
  EXPECT_GE(reports, 2);
}

TEST_F(Download, CancelBeforeTheCallTouchesNothing) {
  tmp.write("VexoAssistant_v2.5.0.zip.part", "PK\x03\x04old");
  std::atomic<bool> cancel{true};
  updater::UpdateInfo info;
  info.download_url = server.url() + "/pkg.zip";
  info.version = "2.5.0";
  info.sha256 = std::string(64, 'a');
  updater::DownloadOptions o;
  o.dest_dir = tmp.path();
  o.cancel_event = &cancel;
  EXPECT_EQ(updater::download_update(info, o).kind, "cancelled");
  EXPECT_TRUE(fs::exists(tmp.path() / "VexoAssistant_v2.5.0.zip.part"));
}

// A passive-mode ftp server that hands out one file to every RETR and
// counts its control connections.
class FtpFile {
 public:
  explicit FtpFile(std::string file) : file_(std::move(file)) {
    fd_ = listen_socket(port_);
    thread_ = std::thread([this] {
      while (!done_) {
        const int c = accept_within(fd_, 50);
        if (c < 0) continue;
        ++connections_;
        serve(c);
        ::close(c);
      }
    });
  }
  ~FtpFile() {
    done_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  static int listen_socket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("ftp socket");
    port = ntohs(a.sin_port);
    return fd;
  }
  static int accept_within(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return -1;
    return ::accept(fd, nullptr, nullptr);
  }
  static void say(int c, const std::string& line) {
    const std::string out = line + "\r\n";
    static_cast<void>(::send(c, out.data(), out.size(), MSG_NOSIGNAL));
  }
  void serve(int c) {
    say(c, "220 ready");
    std::string in;
    int data = -1;
    char buf[512];
    while (!done_) {
      const std::size_t eol = in.find("\r\n");
      if (eol == std::string::npos) {
        pollfd p{c, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      const std::string cmd = in.substr(0, std::min(in.find(' '), eol));
      in.erase(0, eol + 2);
      if (cmd == "USER")
        say(c, "331 password");
      else if (cmd == "PASS")
        say(c, "230 in");
      else if (cmd == "PWD")
        say(c, "257 \"/\"");
      else if (cmd == "CWD" || cmd == "TYPE")
        say(c, "200 ok");
      else if (cmd == "SIZE")
        say(c, "213 " + std::to_string(file_.size()));
      else if (cmd == "EPSV") {
        int port = 0;
        if (data >= 0) ::close(data);
        data = listen_socket(port);
        say(c, "229 passive (|||" + std::to_string(port) + "|)");
      } else if (cmd == "RETR" && data >= 0) {
        say(c, "150 sending");
        const int d = accept_within(data, 5000);
        if (d >= 0) {
          static_cast<void>(::send(d, file_.data(), file_.size(), MSG_NOSIGNAL));
          ::close(d);
        }
        say(c, "226 sent");
      } else if (cmd == "QUIT") {
        say(c, "221 bye");
        break;
      } else
        say(c, "502 no");
    }
    if (data >= 0) ::close(data);
  }

  std::string file_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

TEST_F(Download, ARedirectIsFollowedOverFtpButNeverToALocalFile) {
  FtpFile ftp(body);
  FtpFile empty("");
  testkit::TempDir secret;
  const fs::path local = secret.write("secret.txt", "the user's own file");
  const std::string to_ftp = "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/pkg.zip";
  const std::string to_file = "file://" + local.string();
  const std::string to_smb = "smb://127.0.0.1:" + std::to_string(ftp.port()) + "/share/pkg.zip";
  // As servers write a redirect: a small page of its own, with its type and length.
  auto redirect_to = [](const std::string& where) {
    return [where](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(where);
      res.set_content("<html><body>moved</body></html>", "text/html");
    };
  };
  server.srv().Get("/to-ftp", redirect_to(to_ftp));
  server.srv().Get("/to-empty-ftp", redirect_to("ftp://127.0.0.1:" + std::to_string(empty.port()) + "/pkg.zip"));
  server.srv().Get("/to-file", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(to_file); });
  server.srv().Get("/to-smb", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(to_smb); });
  server.srv().Get("/to-pkg", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/pkg.zip"); });
  // An http redirect on the same server is followed.
  EXPECT_EQ(updater::fetch_url(server.url() + "/to-pkg", 5, {}, 1 << 20), body);
  // Neither a local file nor another scheme is opened.
  for (const std::string& path : {std::string("/to-file"), std::string("/to-smb")}) {
    std::string got;
    EXPECT_THROW(got = updater::fetch_url(server.url() + path, 5, {}, 1 << 20), updater::NetworkError) << path;
    EXPECT_EQ(got.find("the user's own file"), std::string::npos) << path;
  }
  EXPECT_EQ(ftp.connections(), 0) << "the smb redirect was followed";
  // The ftp one brings the file, and so does a download through it.
  EXPECT_EQ(updater::fetch_url(server.url() + "/to-ftp", 5, {}, 1 << 20), body);
  EXPECT_EQ(ftp.connections(), 1);
  // The file's own length is the total, and no page's type ends it.
  std::vector<std::int64_t> totals;
  auto r = get("/to-ftp", updtest::sha256_hex(body), 3,
               [&](std::int64_t, std::int64_t total, double) { totals.push_back(total); });
  EXPECT_EQ(r.kind, "zip");
  EXPECT_EQ(testkit::read_file(r.path), body);
  ASSERT_FALSE(totals.empty());
  EXPECT_EQ(totals, std::vector<std::int64_t>(totals.size(), static_cast<std::int64_t>(body.size())));
  // An empty file over ftp is an empty download.
  try {
    get("/to-empty-ftp", updtest::sha256_hex(body));
    FAIL() << "an empty file was taken";
  } catch (const updater::UpdateError& e) {
    EXPECT_STREQ(e.what(), "下载内容为空");
  }
  EXPECT_EQ(empty.connections(), 1);
}

// A server whose first connection ends without an answer; every later one
// is answered "ok".
class DropsTheFirst {
 public:
  DropsTheFirst() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("server socket");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      while (!done_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        if (connections_++ > 0) {
          std::string request;
          char buf[1024];
          while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<std::size_t>(n));
          }
          const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
          static_cast<void>(::send(c, answer, sizeof answer - 1, MSG_NOSIGNAL));
        }
        ::close(c);
      }
    });
  }
  ~DropsTheFirst() {
    done_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }
  int connections() const { return connections_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// A proxy variable of another scheme is still a proxy setting: the request
// makes the environment's attempt (which for http connects directly) and,
// when that gets no answer, the direct one. With no proxy setting at all
// there is one attempt only.
TEST(ProxyRoutes, AnEnvironmentWithAnotherSchemesProxyMakesTwoAttempts) {
  for (const bool ftp : {true, false}) {
    SCOPED_TRACE(ftp ? "ftp_proxy set" : "no proxy variable");
    updtest::NoProxyVariables none;
    std::optional<testkit::ScopedEnv> proxy;
    if (ftp) proxy.emplace("ftp_proxy", "http://127.0.0.1:9");
    DropsTheFirst server;
    std::string got;
    try {
      got = updater::fetch_url(server.url(), 5, {}, 1 << 10);
    } catch (const updater::NetworkError&) {
    }
    EXPECT_EQ(got, ftp ? "ok" : "");
    EXPECT_EQ(server.connections(), ftp ? 2 : 1);
  }
}

TEST(DownloadKinds, DetectionTable) {
  EXPECT_EQ(updater::detect_package_kind("PK\x03\x04", "", "").first, "zip");
  EXPECT_EQ(updater::detect_package_kind("MZ..", "a.exe", "").first, "exe");
  EXPECT_EQ(updater::detect_package_kind("MZ..", "a.php", "application/x-dosexec").first, "");
  EXPECT_EQ(updater::detect_package_kind(" \n<HTML>", "a.zip", "application/zip").first, "webpage");
  EXPECT_EQ(updater::parse_content_range_total("bytes 200-999/1000"), 1000);
  EXPECT_EQ(updater::parse_content_range_total("bytes 200-999/*"), 0);
  EXPECT_EQ(updater::parse_content_range_total(" bytes 200-999/1000  "), 1000);
  EXPECT_EQ(updater::parse_content_range_total("bytes 200-999/ 1000"), 0);
  EXPECT_EQ(updater::parse_content_range_total("bytes 200-999/10x0"), 0);
  // The digits are read as any whole number: of any script, past the range held.
  EXPECT_EQ(updater::parse_content_range_total("bytes 0-1/\xD9\xA1\xD9\xA2"), 12);
  EXPECT_EQ(updater::parse_content_range_total("bytes 0-1/99999999999999999999"), INT64_MAX);
  EXPECT_EQ(updater::parse_content_range_total("bytes 0-1/1_000"), 0);
  EXPECT_EQ(updater::parse_content_range_total("bytes 0-1/+10"), 0);
  EXPECT_EQ(updater::safe_version("2.4.1 (beta)"), "2.4.1_beta_");
  EXPECT_EQ(updater::safe_version(" "), "latest");
  EXPECT_EQ(updater::safe_version(".."), "latest");
  EXPECT_EQ(updater::safe_version("../../x"), ".._.._x");
}

}  // namespace
