# Sourced before every recipe. Given: SRC (the unpacked source), BUILD (an empty
# folder, the current one), PREFIX, JOBS, HOST, TOOLCHAIN, NAME, VERSION.
export CC=$HOST-gcc-posix CXX=$HOST-g++-posix AR=$HOST-ar RANLIB=$HOST-ranlib
export WINDRES=$HOST-windres RC=$HOST-windres STRIP=$HOST-strip DLLTOOL=$HOST-dlltool
# No path of this machine in the DLLs: sources and build folders are renamed
# in debug data and __FILE__; no debug data at all in the stack.
export CFLAGS="-O2 -ffile-prefix-map=$BUILD/src=/src/$NAME -ffile-prefix-map=$SRC=/src/$NAME -ffile-prefix-map=$BUILD=/build/$NAME -Wa,-muse-unaligned-vector-move"
export CXXFLAGS="$CFLAGS"
export LDFLAGS="-Wl,--no-insert-timestamp"
export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig:$PREFIX/share/pkgconfig PKG_CONFIG_PATH=
export VEXO_WIN_PREFIX=$PREFIX

# A CMake project: configure, build, install (with any -D options given).
cmake_build() {
  local src=$1; shift
  cmake -S "$src" -B "$BUILD/cmake" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DVEXO_WIN_PREFIX="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DCMAKE_C_FLAGS_RELEASE="-DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-DNDEBUG" "$@"
  cmake --build "$BUILD/cmake" -j"$JOBS"
  cmake --install "$BUILD/cmake"
}

# An autotools project built outside its source.
configure_build() {
  local src=$1; shift
  "$src/configure" --host=$HOST --prefix="$PREFIX" --enable-shared --disable-static "$@"
  make -j"$JOBS"
  make install
}

# A DLL the stack's programs need at run time goes into bin/.
dlls_to_bin() {
  local f
  for f in "$@"; do cp -f "$f" "$PREFIX/bin/"; done
}
