// Screen capture on Windows through GDI: the fast object keeps one memory DC
// and DIB section and reuses them while the region's size stays; the slower
// grab makes its own for one box. Every handle is released on every way out.
#include <windows.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "os_bridge/detail/screen_pixels.h"

namespace os_bridge::detail {

namespace {

std::runtime_error failure(const char* what) {
  return std::runtime_error(std::string(what) + " failed (" + std::to_string(::GetLastError()) + ")");
}

// A DIB section of one size with its memory DC.
class Surface {
 public:
  Surface(HDC screen, int w, int h) : w_(w), h_(h) {
    mem_ = ::CreateCompatibleDC(screen);
    if (!mem_) throw failure("CreateCompatibleDC");
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    bitmap_ = ::CreateDIBSection(mem_, &bi, DIB_RGB_COLORS, &bits_, nullptr, 0);
    if (!bitmap_ || !bits_) {
      ::DeleteDC(mem_);
      throw failure("CreateDIBSection");
    }
    old_ = ::SelectObject(mem_, bitmap_);
  }
  ~Surface() {
    ::SelectObject(mem_, old_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(mem_);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  bool fits(int w, int h) const { return w == w_ && h == h_; }
  BgraPixels copy_from(HDC screen, int left, int top) {
    if (!::BitBlt(mem_, 0, 0, w_, h_, screen, left, top, SRCCOPY | CAPTUREBLT)) throw failure("BitBlt");
    ::GdiFlush();
    BgraPixels out{w_, h_, std::vector<std::uint8_t>(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_) * 4)};
    std::memcpy(out.bytes.data(), bits_, out.bytes.size());
    return out;
  }

 private:
  int w_, h_;
  HDC mem_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
};

class ScreenDc {
 public:
  ScreenDc() : dc_(::GetDC(nullptr)) {
    if (!dc_) throw failure("GetDC");
  }
  ~ScreenDc() { ::ReleaseDC(nullptr, dc_); }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

void check_size(int w, int h) {
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) throw std::invalid_argument("capture region has no usable size");
}

class GdiCapture : public PixelCapture {
 public:
  BgraPixels grab(const common::Rect& r) override {
    check_size(r.width, r.height);
    if (!screen_) screen_ = std::make_unique<ScreenDc>();
    if (!surface_ || !surface_->fits(r.width, r.height)) {
      surface_.reset();
      surface_ = std::make_unique<Surface>(screen_->get(), r.width, r.height);
    }
    return surface_->copy_from(screen_->get(), r.left, r.top);
  }
  void close() override {
    surface_.reset();
    screen_.reset();
  }

 private:
  std::unique_ptr<ScreenDc> screen_;
  std::unique_ptr<Surface> surface_;
};

}  // namespace

bool pixel_capture_available() { return true; }

std::unique_ptr<PixelCapture> open_pixel_capture() { return std::make_unique<GdiCapture>(); }

}  // namespace os_bridge::detail
