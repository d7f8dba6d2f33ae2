# deps:
# No SIMD: it needs nasm, and the program decodes few JPEGs.
cmake_build "$SRC" -DENABLE_SHARED=ON -DENABLE_STATIC=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
