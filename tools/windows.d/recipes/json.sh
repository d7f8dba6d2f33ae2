# deps:
cmake_build "$SRC" -DJSON_BuildTests=OFF -DJSON_Install=ON
