// The package test's eyes on the program under Wine: finds an element of a
// top-level window by its accessible name through UI Automation (Qt's own
// provider) and prints where it is on the screen, or a progress bar's value.
//
//   ui_probe point <window title> <name>    centre "x y" of the first element named so
//   ui_probe prefix <window title> <start>  the same for a name that starts so, and the name
//   ui_probe value <window title>           the first progress bar's value
//   ui_probe list <window title>            every named element and its centre
//
// A window title matches from its start. Exit 1: window or element not found.
#include <windows.h>
// CommandLineToArgvW (not in the lean windows.h).
#include <shellapi.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The client half of UI Automation's flat API, which MinGW's headers lack.
using HUIANODE = void*;
enum { CONDITION_TRUE = 0 };
struct UiaCondition {
  int type;
};
struct UiaCacheRequest {
  UiaCondition* view;
  int scope;
  int* properties;
  int property_count;
  int* patterns;
  int pattern_count;
  int mode;
};
struct UiaFindParams {
  int max_depth;
  BOOL find_first;
  BOOL exclude_root;
  UiaCondition* condition;
};
constexpr int TREE_SCOPE_ELEMENT = 1;
constexpr int ELEMENT_MODE_FULL = 1;
constexpr int PROPERTY_BOUNDS = 30001;
constexpr int PROPERTY_CONTROL_TYPE = 30003;
constexpr int PROPERTY_NAME = 30005;
constexpr int PROPERTY_RANGE_VALUE = 30047;
constexpr int CONTROL_PROGRESS_BAR = 50012;

using NodeFromHandle = HRESULT(WINAPI*)(HWND, HUIANODE*);
using Find = HRESULT(WINAPI*)(HUIANODE, UiaFindParams*, UiaCacheRequest*, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**);
using NodeFromVariant = HRESULT(WINAPI*)(VARIANT*, HUIANODE*);
using PropertyValue = HRESULT(WINAPI*)(HUIANODE, int, VARIANT*);
using NodeRelease = BOOL(WINAPI*)(HUIANODE);

struct Uia {
  NodeFromHandle from_handle = nullptr;
  Find find = nullptr;
  NodeFromVariant from_variant = nullptr;
  PropertyValue property = nullptr;
  NodeRelease release = nullptr;
  template <class Fn>
  static Fn get(HMODULE m, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
  }
  bool load() {
    HMODULE m = LoadLibraryW(L"uiautomationcore.dll");
    if (!m) return false;
    from_handle = get<NodeFromHandle>(m, "UiaNodeFromHandle");
    find = get<Find>(m, "UiaFind");
    from_variant = get<NodeFromVariant>(m, "UiaHUiaNodeFromVariant");
    property = get<PropertyValue>(m, "UiaGetPropertyValue");
    release = get<NodeRelease>(m, "UiaNodeRelease");
    return from_handle && find && from_variant && property && release;
  }
};

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

struct Search {
  std::wstring title;
  HWND found = nullptr;
};

BOOL CALLBACK by_title(HWND hwnd, LPARAM data) {
  auto* s = reinterpret_cast<Search*>(data);
  wchar_t text[512];
  int n = GetWindowTextW(hwnd, text, 512);
  if (n > 0 && IsWindowVisible(hwnd) && std::wstring(text, n).rfind(s->title, 0) == 0) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// Every element under the window, the window's own first.
std::vector<HUIANODE> all_nodes(const Uia& uia, HWND hwnd) {
  HUIANODE root = nullptr;
  if (FAILED(uia.from_handle(hwnd, &root)) || !root) return {};
  UiaCondition all{CONDITION_TRUE};
  UiaFindParams params{-1, FALSE, FALSE, &all};
  UiaCacheRequest request{&all, TREE_SCOPE_ELEMENT, nullptr, 0, nullptr, 0, ELEMENT_MODE_FULL};
  SAFEARRAY *data = nullptr, *offsets = nullptr, *structures = nullptr;
  std::vector<HUIANODE> out;
  if (SUCCEEDED(uia.find(root, &params, &request, &data, &offsets, &structures)) && data) {
    LONG lo0 = 0, hi0 = -1;
    SafeArrayGetLBound(data, 1, &lo0);
    SafeArrayGetUBound(data, 1, &hi0);
    for (LONG i = lo0; i <= hi0; ++i) {
      LONG at[2] = {i, 0};
      VARIANT v;
      VariantInit(&v);
      if (SUCCEEDED(SafeArrayGetElement(data, at, &v))) {
        HUIANODE node = nullptr;
        if (SUCCEEDED(uia.from_variant(&v, &node)) && node) out.push_back(node);
        VariantClear(&v);
      }
    }
  }
  if (data) SafeArrayDestroy(data);
  if (offsets) SafeArrayDestroy(offsets);
  if (structures) SafeArrayDestroy(structures);
  uia.release(root);
  return out;
}

std::wstring name_of(const Uia& uia, HUIANODE node) {
  VARIANT v;
  VariantInit(&v);
  std::wstring out;
  if (SUCCEEDED(uia.property(node, PROPERTY_NAME, &v)) && v.vt == VT_BSTR && v.bstrVal)
    out.assign(v.bstrVal, SysStringLen(v.bstrVal));
  VariantClear(&v);
  return out;
}

bool centre_of(const Uia& uia, HUIANODE node, long* x, long* y) {
  VARIANT v;
  VariantInit(&v);
  bool ok = false;
  if (SUCCEEDED(uia.property(node, PROPERTY_BOUNDS, &v)) && v.vt == (VT_ARRAY | VT_R8) && v.parray) {
    double* r = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&r)))) {
      ok = r[2] > 0 && r[3] > 0;
      *x = static_cast<long>(r[0] + r[2] / 2);
      *y = static_cast<long>(r[1] + r[3] / 2);
      SafeArrayUnaccessData(v.parray);
    }
  }
  VariantClear(&v);
  return ok;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 3) return 2;
  const std::wstring mode = argv[1];
  Search s{argv[2]};
  EnumWindows(by_title, reinterpret_cast<LPARAM>(&s));
  if (!s.found) {
    std::fprintf(stderr, "no window titled %s\n", utf8(argv[2]).c_str());
    return 1;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  Uia uia;
  if (!uia.load()) return 3;
  int code = 1;
  for (HUIANODE node : all_nodes(uia, s.found)) {
    if (code == 0) {
      uia.release(node);
      continue;
    }
    if (mode == L"value") {
      VARIANT type, value;
      VariantInit(&type);
      VariantInit(&value);
      if (SUCCEEDED(uia.property(node, PROPERTY_CONTROL_TYPE, &type)) && type.vt == VT_I4 &&
          type.lVal == CONTROL_PROGRESS_BAR && SUCCEEDED(uia.property(node, PROPERTY_RANGE_VALUE, &value)) &&
          value.vt == VT_R8) {
        std::printf("%g\n", value.dblVal);
        code = 0;
      }
      VariantClear(&type);
      VariantClear(&value);
    } else if (mode == L"list") {
      long x = 0, y = 0;
      const std::wstring name = name_of(uia, node);
      if (!name.empty() && centre_of(uia, node, &x, &y)) std::printf("%ld %ld %s\n", x, y, utf8(name).c_str());
    } else if (argc >= 4) {
      const std::wstring name = name_of(uia, node);
      const bool match = mode == L"prefix" ? name.rfind(argv[3], 0) == 0 : name == argv[3];
      long x = 0, y = 0;
      if (match && centre_of(uia, node, &x, &y)) {
        std::printf("%ld %ld\n%s\n", x, y, utf8(name).c_str());
        code = 0;
      }
    }
    uia.release(node);
  }
  if (mode == L"list") code = 0;
  if (code != 0) std::fprintf(stderr, "nothing found\n");
  std::fflush(stdout);
  CoUninitialize();
  return code;
}
