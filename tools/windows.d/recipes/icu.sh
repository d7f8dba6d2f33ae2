# deps:
# ICU's cross build runs its own tools: a native build of them first.
mkdir native cross
(cd native && CC=gcc CXX=g++ CFLAGS=-O2 CXXFLAGS=-O2 LDFLAGS= "$SRC/source/configure" \
   --disable-tests --disable-samples --disable-extras && make -j"$JOBS")
cd cross
configure_build "$SRC/source" --with-cross-build="$BUILD/native" --disable-tests --disable-samples \
  --disable-extras --with-data-packaging=library
# MinGW installs the DLLs in bin/ already.
