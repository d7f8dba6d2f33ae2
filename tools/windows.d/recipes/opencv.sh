# deps: zlib libpng libjpeg freetype harfbuzz protobuf
# Only the modules the program uses (calib3d and features2d: the town routes'
# alignment); the freetype module (contrib) draws the
# tests' synthetic frames. Debian's source has no bundled third-party code, so
# every codec and protobuf come from the stack. OpenCV asks pkg-config (for
# FreeType and HarfBuzz) only on Unix: the stack's own is brought in here.
# No path of this machine in its DLLs: protobuf's headers in the stack name
# their files (__FILE__) too; its build information (cv::getBuildInformation(),
# in the core DLL), made when it configures, has no prefix map (they name this
# machine's folders) and every other absolute path cut to its file name; the
# install prefix it would look for data files under (none is shipped) goes.
export CFLAGS="$CFLAGS -ffile-prefix-map=$PREFIX=/prefix" CXXFLAGS="$CXXFLAGS -ffile-prefix-map=$PREFIX=/prefix"
scrub_build_report() {
  sed -E -i -e 's/ -f(file|macro|debug)-prefix-map=[^ "]*//g' -e 's#(^|[ "(=:])/([^ "()]*/)+#\1#g' "$@"
  if grep -E -q -e '(^|[ "(=:])/[^ "]' "$@"; then
    echo "an absolute path is left in $*" >&2
    return 1
  fi
}
echo 'find_package(PkgConfig QUIET)' > "$BUILD/pkgconfig.cmake"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# What cmake_build does, with the scrub between configuring and building.
cmake -S "$SRC" -B "$BUILD/cmake" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DVEXO_WIN_PREFIX="$PREFIX" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
  -DCMAKE_C_FLAGS_RELEASE="-DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-DNDEBUG" "${launcher[@]}" \
  -DOPENCV_EXTRA_MODULES_PATH="$SRC/contrib/modules" -DCMAKE_PROJECT_INCLUDE="$BUILD/pkgconfig.cmake" \
  -DBUILD_LIST=core,imgproc,imgcodecs,dnn,freetype,features2d,flann,calib3d -DBUILD_SHARED_LIBS=ON \
  -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_opencv_apps=OFF -DBUILD_DOCS=OFF \
  -DBUILD_ZLIB=OFF -DBUILD_PNG=OFF -DBUILD_JPEG=OFF -DBUILD_TIFF=OFF -DBUILD_WEBP=OFF -DBUILD_PROTOBUF=OFF \
  -DWITH_PROTOBUF=ON -DPROTOBUF_UPDATE_FILES=ON -DProtobuf_PROTOC_EXECUTABLE=/usr/bin/protoc \
  -DWITH_TIFF=OFF -DWITH_WEBP=OFF -DWITH_OPENEXR=OFF -DWITH_JASPER=OFF -DWITH_OPENJPEG=OFF -DWITH_IMGCODEC_HDR=OFF \
  -DWITH_IPP=OFF -DWITH_ITT=OFF -DWITH_ADE=OFF -DWITH_LAPACK=OFF -DWITH_EIGEN=OFF -DWITH_OPENCL=OFF \
  -DWITH_FFMPEG=OFF -DWITH_DSHOW=OFF -DWITH_MSMF=OFF -DWITH_VTK=OFF -DWITH_GTK=OFF -DWITH_QT=OFF \
  -DWITH_WIN32UI=OFF -DWITH_OPENMP=OFF -DWITH_VA=OFF -DWITH_OBSENSOR=OFF -DWITH_QUIRC=OFF \
  -DOPENCV_GENERATE_PKGCONFIG=OFF -DOPENCV_ENABLE_NONFREE=OFF -DCV_TRACE=OFF -DENABLE_PRECOMPILED_HEADERS=OFF \
  -DOPENCV_BIN_INSTALL_PATH=bin -DOPENCV_LIB_INSTALL_PATH=lib -DOPENCV_3P_LIB_INSTALL_PATH=lib \
  -DOPENCV_CONFIG_INSTALL_PATH=lib/cmake/opencv4 -DOPENCV_INCLUDE_INSTALL_PATH=include/opencv4 \
  -DOPENCV_OTHER_INSTALL_PATH=share/opencv4 -DOPENCV_LICENSES_INSTALL_PATH=share/licenses/opencv4
scrub_build_report "$BUILD/cmake/version_string.tmp" "$BUILD/cmake/modules/core/version_string.inc"
sed -i '/#define OPENCV_INSTALL_PREFIX /d' "$BUILD/cmake/opencv_data_config.hpp"
cmake --build "$BUILD/cmake" -j"$JOBS"
cmake --install "$BUILD/cmake"
