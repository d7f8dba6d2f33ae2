// The platform "nowindow": the real one (offscreen here, windows in the
// Windows build) for everything but windows, which it cannot make, as a
// system that refuses them. A test chooses it for a program it starts with
// QT_QPA_PLATFORM=nowindow and this plugin's folder in QT_PLUGIN_PATH;
// "nowindow:nobox" refuses the system's message boxes on the program's
// thread too (Windows; elsewhere there are none). "nowindow:once" refuses
// only in the first process to find no file at VEXO_NOWINDOW_MARK (it makes
// the file); a later one makes its windows, and as a player who sees the
// first of them closes it, writing "shown" to the file, then "ended" as the
// platform goes.
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatformintegration.h>
#include <qpa/qplatformintegrationfactory_p.h>
#include <qpa/qplatformintegrationplugin.h>

#include <memory>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

#if defined(_WIN32)
// A message box is a dialog of the system's dialog class: its creation is
// refused, as on a system that can make no window for the program.
LRESULT CALLBACK refuse_dialogs(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND) {
    const LPCWSTR cls = reinterpret_cast<const CBT_CREATEWNDW*>(lparam)->lpcs->lpszClass;
    const bool dialog =
        IS_INTRESOURCE(cls) ? reinterpret_cast<ULONG_PTR>(cls) == 0x8002 : lstrcmpiW(cls, L"#32770") == 0;
    if (dialog) return 1;
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

void refuse_boxes() { SetWindowsHookExW(WH_CBT, refuse_dialogs, nullptr, GetCurrentThreadId()); }
#else
void refuse_boxes() {}
#endif

#if defined(_WIN32)
constexpr char REAL_PLATFORM[] = "windows";
#else
constexpr char REAL_PLATFORM[] = "offscreen";
#endif

void note(const QString& mark, const char* line) {
  QFile file(mark);
  if (file.open(QIODevice::Append)) file.write(line);
}

// Closes the first window a player could see once it stands.
void close_the_first_window(const QString& mark) {
  auto* look = new QTimer(qApp);
  QObject::connect(look, &QTimer::timeout, look, [look, mark] {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (!window->isVisible() || !window->isExposed()) continue;
      look->stop();
      note(mark, "shown\n");
      window->close();
      return;
    }
  });
  look->start(20);
}

class NoWindowIntegration : public QPlatformIntegration {
 public:
  // `mark`: refused in an earlier process, this one makes its windows.
  NoWindowIntegration(QPlatformIntegration* real, QString mark) : real_(real), mark_(std::move(mark)) {}

  // What the system answers when it cannot make a window.
  QPlatformWindow* createPlatformWindow(QWindow* window) const override {
    return mark_.isEmpty() ? nullptr : real_->createPlatformWindow(window);
  }

  bool hasCapability(Capability cap) const override { return real_->hasCapability(cap); }
  QPlatformPixmap* createPlatformPixmap(QPlatformPixmap::PixelType type) const override {
    return real_->createPlatformPixmap(type);
  }
  QPlatformWindow* createForeignWindow(QWindow* window, WId id) const override {
    return real_->createForeignWindow(window, id);
  }
  QPlatformBackingStore* createPlatformBackingStore(QWindow* window) const override {
    return real_->createPlatformBackingStore(window);
  }
#ifndef QT_NO_OPENGL
  QPlatformOpenGLContext* createPlatformOpenGLContext(QOpenGLContext* context) const override {
    return real_->createPlatformOpenGLContext(context);
  }
  QOpenGLContext::OpenGLModuleType openGLModuleType() override { return real_->openGLModuleType(); }
#endif
  QPlatformSharedGraphicsCache* createPlatformSharedGraphicsCache(const char* id) const override {
    return real_->createPlatformSharedGraphicsCache(id);
  }
  QPaintEngine* createImagePaintEngine(QPaintDevice* device) const override {
    return real_->createImagePaintEngine(device);
  }
  QAbstractEventDispatcher* createEventDispatcher() const override { return real_->createEventDispatcher(); }
  void initialize() override {
    real_->initialize();
    if (mark_.isEmpty()) return;
    // Once the event loop runs.
    QMetaObject::invokeMethod(
        qApp, [mark = mark_] { close_the_first_window(mark); }, Qt::QueuedConnection);
  }
  void destroy() override {
    real_->destroy();
    if (!mark_.isEmpty()) note(mark_, "ended\n");
  }
  QPlatformFontDatabase* fontDatabase() const override { return real_->fontDatabase(); }
#ifndef QT_NO_CLIPBOARD
  QPlatformClipboard* clipboard() const override { return real_->clipboard(); }
#endif
#if QT_CONFIG(draganddrop)
  QPlatformDrag* drag() const override { return real_->drag(); }
#endif
  QPlatformInputContext* inputContext() const override { return real_->inputContext(); }
#if QT_CONFIG(accessibility)
  QPlatformAccessibility* accessibility() const override { return real_->accessibility(); }
#endif
  QPlatformNativeInterface* nativeInterface() const override { return real_->nativeInterface(); }
  QPlatformServices* services() const override { return real_->services(); }
  QVariant styleHint(StyleHint hint) const override { return real_->styleHint(hint); }
  Qt::WindowState defaultWindowState(Qt::WindowFlags flags) const override { return real_->defaultWindowState(flags); }
  Qt::KeyboardModifiers queryKeyboardModifiers() const override { return real_->queryKeyboardModifiers(); }
  QList<int> possibleKeys(const QKeyEvent* event) const override { return real_->possibleKeys(event); }
  QStringList themeNames() const override { return real_->themeNames(); }
  QPlatformTheme* createPlatformTheme(const QString& name) const override { return real_->createPlatformTheme(name); }
  QPlatformOffscreenSurface* createPlatformOffscreenSurface(QOffscreenSurface* surface) const override {
    return real_->createPlatformOffscreenSurface(surface);
  }
#ifndef QT_NO_SESSIONMANAGER
  QPlatformSessionManager* createPlatformSessionManager(const QString& id, const QString& key) const override {
    return real_->createPlatformSessionManager(id, key);
  }
#endif
  void sync() override { real_->sync(); }
  void setApplicationIcon(const QIcon& icon) const override { real_->setApplicationIcon(icon); }
  void beep() const override { real_->beep(); }
  void quit() const override { real_->quit(); }
#if QT_CONFIG(vulkan)
  QPlatformVulkanInstance* createPlatformVulkanInstance(QVulkanInstance* instance) const override {
    return real_->createPlatformVulkanInstance(instance);
  }
#endif

 private:
  std::unique_ptr<QPlatformIntegration> real_;
  QString mark_;
};

}  // namespace

class NoWindowPlatformPlugin : public QPlatformIntegrationPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QPlatformIntegrationFactoryInterface_iid FILE "no_window_platform.json")

 public:
  QPlatformIntegration* create(const QString& key, const QStringList& params, int& argc, char** argv) override {
    if (key.compare(QLatin1String("nowindow"), Qt::CaseInsensitive) != 0) return nullptr;
    QStringList rest = params;
    if (rest.removeAll(QLatin1String("nobox")) > 0) refuse_boxes();
    QString made;
    if (rest.removeAll(QLatin1String("once")) > 0) {
      const QString mark = qEnvironmentVariable("VEXO_NOWINDOW_MARK");
      if (QFile::exists(mark))
        made = mark;
      else
        note(mark, "refused\n");
    }
    QPlatformIntegration* real = QPlatformIntegrationFactory::create(QLatin1String(REAL_PLATFORM), rest, argc, argv);
    return real ? new NoWindowIntegration(real, made) : nullptr;
  }
};

#include "no_window_platform.moc"
