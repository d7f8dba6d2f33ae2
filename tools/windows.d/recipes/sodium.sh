# deps:
# Debian's source has no generated configure script: autoreconf makes it, in a copy.
cp -r "$SRC" "$BUILD/src"
cd "$BUILD/src"
autoreconf -fi
./configure --host=$HOST --prefix="$PREFIX" --enable-shared --disable-static --disable-dependency-tracking
make -j"$JOBS"
make install
