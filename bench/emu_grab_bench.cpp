// A full background-channel grab of a 1280x720 frame through each capture
// path against the fakes (native library, raw screencap, PNG screencap), and
// the grab's frame fitting beside a plain cv::resize; the *Ratios benchmarks
// run all of them in one loop and report how they compare.
#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "emu_link/detail/frame_fit.h"
#include "emu_link/detail/test_seams.h"
#include "emu_link/emu_channel.h"
#include "emu_link/module_state.h"
#include "emu_link/native_lib.h"
#include "testing/fake_tools.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

constexpr int W = 1280, H = 720;

std::string nemu_path() { return (testkit::fake_tools_dir() / "libfake_nemu.so").string(); }

void write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A device folder for the fake adb whose screencap serves canned bytes.
struct Rig {
  enum Path { NATIVE, RAW, PNG };
  explicit Rig(Path path) {
    emu_link::detail::reset_module_state();
    fs::path d = dir.path();
    const std::string adb = testkit::install_fake_tool("fake_adb", d, "adb.exe").string();
    testkit::write_script(d / "device_bin" / "screencap",
                          "d=$(cd \"$(dirname \"$0\")/..\" && pwd)\n"
                          "if [ \"$1\" = -p ]; then cat \"$d/screen.png\"; else cat \"$d/screen.raw\"; fi");
    cv::Mat picture(H, W, CV_8UC3);
    cv::randu(picture, 0, 255);
    cv::Mat rgba;
    cv::cvtColor(picture, rgba, cv::COLOR_BGR2RGBA);
    std::string raw;
    for (std::uint32_t v : {std::uint32_t(W), std::uint32_t(H), 1u})
      for (int i = 0; i < 4; ++i) raw.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    raw.append(reinterpret_cast<const char*>(rgba.data), rgba.total() * 4);
    std::vector<unsigned char> png;
    cv::imencode(".png", picture, png);
    write_file(d / "screen.raw", path == RAW ? raw : "short");
    write_file(d / "screen.png", std::string(png.begin(), png.end()));

    std::optional<std::string> dll;
    if (path == NATIVE) {
      dll = nemu_path();
      auto lib = emu_link::detail::_load_dll(*dll);
      reinterpret_cast<void (*)(int, int)>(lib->symbol("fake_nemu_set_size"))(W, H);
    }
    auto inst = std::make_shared<emu_link::EmulatorInstance>(d.string(), "", adb, dll, 0, "127.0.0.1:16384",
                                                             path == NATIVE ? "mumu" : "ldplayer");
    {
      std::lock_guard<std::mutex> guard(emu_link::detail::_lock);
      emu_link::detail::_instances[1] = inst;
      emu_link::detail::_keptlive_ok.insert(1);
    }
    channel = std::make_unique<emu_link::EmuLink>(
        1, [](const std::string&) {},
        [](common::Hwnd) {
          return common::Rect{0, 0, W, H};
        });
  }
  ~Rig() {
    channel.reset();
    emu_link::detail::reset_module_state();
  }
  testkit::TempDir dir;
  std::unique_ptr<emu_link::EmuLink> channel;
};

void grab_loop(benchmark::State& state, Rig::Path path) {
  Rig rig(path);
  for (auto _ : state) {
    auto f = rig.channel->grab();
    if (!f || f->cols != W) {
      state.SkipWithError("grab failed");
      break;
    }
    benchmark::DoNotOptimize(f->data);
  }
}

void BM_GrabNative(benchmark::State& state) { grab_loop(state, Rig::NATIVE); }
void BM_GrabRawScreencap(benchmark::State& state) { grab_loop(state, Rig::RAW); }
void BM_GrabPngScreencap(benchmark::State& state) { grab_loop(state, Rig::PNG); }
BENCHMARK(BM_GrabNative)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrabRawScreencap)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrabPngScreencap)->UseRealTime()->Unit(benchmark::kMillisecond);

// The three paths in turn; "raw_per_native" and "png_per_native" are how many
// native grabs fit in the time of one screencap grab.
void BM_GrabPathRatios(benchmark::State& state) {
  Rig native(Rig::NATIVE);
  Rig raw(Rig::RAW);
  Rig png(Rig::PNG);
  double t[3] = {0, 0, 0};
  long n = 0;
  for (auto _ : state) {
    Rig* rigs[3] = {&native, &raw, &png};
    for (int i = 0; i < 3; ++i) {
      auto t0 = steady::now();
      auto f = rigs[i]->channel->grab();
      t[i] += std::chrono::duration<double>(steady::now() - t0).count();
      if (!f) state.SkipWithError("grab failed");
    }
    ++n;
  }
  if (n == 0 || t[0] <= 0) return;
  state.counters["native_ms"] = t[0] / n * 1e3;
  state.counters["raw_ms"] = t[1] / n * 1e3;
  state.counters["png_ms"] = t[2] / n * 1e3;
  state.counters["raw_per_native"] = t[1] / t[0];
  state.counters["png_per_native"] = t[2] / t[0];
}
BENCHMARK(BM_GrabPathRatios)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

cv::Mat device_frame() {
  cv::Mat f(1080, 1920, CV_8UC3);
  cv::randu(f, 0, 255);
  return f;
}

void BM_FitFrame(benchmark::State& state) {
  const cv::Mat f = device_frame();
  for (auto _ : state) benchmark::DoNotOptimize(emu_link::detail::fit_frame(f, {W, H}, false).data);
}
void BM_PlainResize(benchmark::State& state) {
  const cv::Mat f = device_frame();
  for (auto _ : state) {
    cv::Mat out;
    cv::resize(f, out, cv::Size(W, H), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_FitFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainResize)->Unit(benchmark::kMicrosecond);

// "fit_per_resize": the grab's post-processing over a plain resize of the same frame.
void BM_FitFrameRatio(benchmark::State& state) {
  const cv::Mat f = device_frame();
  double fit = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = steady::now();
    benchmark::DoNotOptimize(emu_link::detail::fit_frame(f, {W, H}, false).data);
    auto t1 = steady::now();
    cv::Mat out;
    cv::resize(f, out, cv::Size(W, H), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(out.data);
    auto t2 = steady::now();
    fit += std::chrono::duration<double>(t1 - t0).count();
    plain += std::chrono::duration<double>(t2 - t1).count();
  }
  if (plain > 0) state.counters["fit_per_resize"] = fit / plain;
}
BENCHMARK(BM_FitFrameRatio)->Unit(benchmark::kMicrosecond);

}  // namespace
