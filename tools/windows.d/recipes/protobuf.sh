# deps:
# Only for OpenCV's dnn, linked into its DLL; the build machine's protoc of the
# same version writes the generated sources.
cmake_build "$SRC" -Dprotobuf_BUILD_TESTS=OFF -Dprotobuf_BUILD_PROTOC_BINARIES=OFF -Dprotobuf_BUILD_SHARED_LIBS=OFF \
  -Dprotobuf_WITH_ZLIB=OFF -Dprotobuf_BUILD_LIBPROTOC=OFF
