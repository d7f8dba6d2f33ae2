# deps: leptonica
# Tesseract links Windows' socket library as "Ws2_32", which MinGW's
# case-sensitive library folder on Linux has as ws2_32: a copy with that name.
cp -r "$SRC" "$BUILD/src"
sed -i 's/\bWs2_32\b/ws2_32/g' "$BUILD/src/CMakeLists.txt"
# Each Tesseract object makes Leptonica's bitmap fonts for captions of debug
# pictures, which the program never asks for; the stack's Leptonica has no
# TIFF reader for the fonts' data, so every start printed four errors.
export CXXFLAGS="$CXXFLAGS -DTESSERACT_DISABLE_DEBUG_FONTS"
cmake_build "$BUILD/src" -DBUILD_SHARED_LIBS=ON -DSW_BUILD=OFF -DBUILD_TRAINING_TOOLS=OFF -DBUILD_TESTS=OFF \
  -DGRAPHICS_DISABLED=ON -DDISABLE_ARCHIVE=ON -DDISABLE_CURL=ON -DOPENMP_BUILD=OFF -DENABLE_LTO=OFF \
  -DENABLE_NATIVE=OFF -DLeptonica_DIR="$PREFIX/lib/cmake/leptonica" -DDISABLE_TIFF=ON
