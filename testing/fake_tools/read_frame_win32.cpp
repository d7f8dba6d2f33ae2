// The package test's reader (tools/windows.d/package_test.py): put beside the
// package's program, it makes the OCR engine the program makes, its networks
// from models\ and Tesseract's data from tessdata\ of that folder, reads the
// picture it is given with it, and again with Tesseract reading every line.
// It prints, as UTF-8:
//   code page <the ANSI code page it runs under>
//   engine <onnxruntime|opencv> detector <yes|no> recognition <yes|no>
//   model <the lines read, joined by " | ">
//   tesseract <the lines read, joined by " | ">
// or "error <why>" with exit status 1.
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "common/image_io.h"
#include "common/paths.h"
#include "familiar_reforge/db_tess_engine.h"

namespace fr = familiar_reforge;

namespace {

void put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

std::string lines_of(const std::vector<fr::OcrItem>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : " | ") + item.text;
  return out;
}

}  // namespace

int main() {
  _setmode(_fileno(stdout), _O_BINARY);
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc != 2) {
    put("usage: read_frame PICTURE\n");
    return 2;
  }
  put("code page " + std::to_string(GetACP()) + "\n");
  const std::filesystem::path picture(argv[1]);
  const auto frame = common::read_image(picture);
  if (!frame) {
    put("error no picture at " + common::path_utf8(picture) + "\n");
    return 1;
  }
  try {
    auto made = fr::make_default_engine(1);
    auto* engine = dynamic_cast<fr::DbTessEngine*>(made.get());
    if (!engine) {
      put("error the default engine is no built-in engine\n");
      return 1;
    }
    put(std::string("engine ") + (engine->runtime() == fr::NetRuntime::OnnxRuntime ? "onnxruntime" : "opencv") +
        " detector " + (engine->has_detector() ? "yes" : "no") + " recognition " +
        (engine->has_rec_model() ? "yes" : "no") + "\n");
    put("model " + lines_of(engine->detect_and_read(*frame)) + "\n");
    fr::EngineOptions tesseract;
    tesseract.threads = 1;
    tesseract.recogniser = fr::Recogniser::Tesseract;
    fr::DbTessEngine by_tesseract(tesseract);
    put("tesseract " + lines_of(by_tesseract.detect_and_read(*frame)) + "\n");
  } catch (const std::exception& e) {
    put(std::string("error ") + e.what() + "\n");
    return 1;
  }
  return 0;
}
