# Sourced before every recipe. Given: SRC (the unpacked source), BUILD (an empty
# folder, the current one), PREFIX, JOBS, HOST, TOOLCHAIN, NAME, VERSION.
export CC=$HOST-gcc-posix CXX=$HOST-g++-posix AR=$HOST-ar RANLIB=$HOST-ranlib
export WINDRES=$HOST-windres RC=$HOST-windres STRIP=$HOST-strip DLLTOOL=$HOST-dlltool
# No path of this machine in the DLLs: the source, build and stack folders and
# the toolchain's headers are renamed in debug data and __FILE__ (headers of
# the stack's libraries and of the compiler name their files through macros
# too); no debug data at all in the stack. The last map that matches wins.
gcc_dir=$(dirname "$($HOST-gcc-posix -print-libgcc-file-name)")
export CFLAGS="-O2 -ffile-prefix-map=$PREFIX=/prefix -ffile-prefix-map=$SRC=/src/$NAME -ffile-prefix-map=$BUILD=/build/$NAME -ffile-prefix-map=$BUILD/src=/src/$NAME -ffile-prefix-map=$gcc_dir=/gcc -ffile-prefix-map=/usr/share/mingw-w64=/mingw-w64 -ffile-prefix-map=/usr/$HOST=/mingw-w64 -Wa,-muse-unaligned-vector-move"
export CXXFLAGS="$CFLAGS"
export LDFLAGS="-Wl,--no-insert-timestamp"
export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig:$PREFIX/share/pkgconfig PKG_CONFIG_PATH=
export VEXO_WIN_PREFIX=$PREFIX

# A CMake project: configure (with any -D options given) into $BUILD/cmake,
# then build and install.
cmake_configure() {
  local src=$1; shift
  cmake -S "$src" -B "$BUILD/cmake" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DVEXO_WIN_PREFIX="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DCMAKE_C_FLAGS_RELEASE="-DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-DNDEBUG" "$@"
}
cmake_install() {
  cmake --build "$BUILD/cmake" -j"$JOBS"
  cmake --install "$BUILD/cmake"
}
cmake_build() {
  cmake_configure "$@"
  cmake_install
}

# A report of the build that goes into a DLL (OpenCV's build information),
# without this machine: no prefix map (they name its folders), and every
# other absolute path cut to its file name.
scrub_build_report() {
  sed -E -i -e 's/ -f(file|macro|debug)-prefix-map=[^ "]*//g' \
    -e 's#(^|[ "(=:])/([^ "()]*/)+#\1#g' "$@"
  if grep -E -q -e "(^|[ \"(=:])/[^ \"]" "$@"; then
    echo "an absolute path is left in $*" >&2
    return 1
  fi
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
