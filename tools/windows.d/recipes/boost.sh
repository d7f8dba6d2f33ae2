# deps:
# The headers of this version and Boost.Filesystem's compiled part (Boost.Process
# calls it on Windows), built by Boost's own b2 for the MinGW compiler.
cp -r "$SRC/tools/build" "$BUILD/b2src"
# Debian's source leaves out b2's generated parser: bison writes it again.
(cd "$BUILD/b2src/src/engine" && bison -y -d -o jamgram.cpp jamgram.y)
(cd "$BUILD/b2src" && CC=gcc CXX=g++ CFLAGS= CXXFLAGS= LDFLAGS= ./bootstrap.sh)
cat > "$BUILD/user-config.jam" <<JAM
using gcc : mingw : $CXX : <rc>$WINDRES <archiver>$AR <ranlib>$RANLIB ;
JAM
cd "$SRC"
"$BUILD/b2src/b2" -j"$JOBS" -q --user-config="$BUILD/user-config.jam" --build-dir="$BUILD/obj" \
  --prefix="$PREFIX" --layout=system --with-filesystem toolset=gcc-mingw target-os=windows \
  address-model=64 architecture=x86 variant=release link=shared runtime-link=shared threading=multi \
  cxxflags="$CXXFLAGS" linkflags="$LDFLAGS" install
dlls_to_bin "$PREFIX"/lib/libboost_filesystem*.dll
