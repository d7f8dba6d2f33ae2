# deps:
# Qt as DLLs (its licence), with the build machine's Qt 6.4.2 tools (moc, rcc,
# uic of the same version) as the host tools. Its own zlib, PNG, JPEG,
# FreeType, HarfBuzz and PCRE2 are built in. Plugins: the windows and
# offscreen platforms, the windowsvista style, the image formats and the
# Schannel TLS back-end. No tablet input: Debian's source leaves out the
# Wintab headers the windows platform's tablet support needs. Through ccache,
# which a change here makes worth it.
# The stack's own zlib, PNG, JPEG, FreeType and HarfBuzz may be half installed
# in the prefix while this configures (they build beside it): Qt must not look
# for them, or its configure depends on the race and can fail on ZLIB::ZLIB.
hidden=()
for pkg in ZLIB PNG JPEG Freetype WrapSystemZLIB WrapSystemPNG WrapSystemJpeg \
  WrapSystemFreetype WrapSystemHarfbuzz WrapSystemMd4c WrapSystemPCRE2 WrapSystemDoubleConversion; do
  hidden+=("-DCMAKE_DISABLE_FIND_PACKAGE_$pkg=ON")
done
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake_build "$SRC" "${launcher[@]}" "${hidden[@]}" -DFEATURE_tabletevent=OFF -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DQT_GENERATE_SBOM=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no \
  -DFEATURE_dbus=OFF -DFEATURE_openssl=OFF -DINPUT_openssl=no -DFEATURE_schannel=ON \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF \
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF \
  -DFEATURE_icu=OFF -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF -DFEATURE_brotli=OFF -DFEATURE_libproxy=OFF \
  -DFEATURE_glib=OFF -DFEATURE_sql_odbc=OFF -DFEATURE_accessibility=ON
