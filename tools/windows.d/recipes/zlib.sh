# deps:
# Debian's source leaves out win32/, whose version resource zlib's CMake build
# compiles for MinGW: a copy of the source with a version resource of our own.
cp -r "$SRC" "$BUILD/src"
mkdir -p "$BUILD/src/win32"
cat > "$BUILD/src/win32/zlib1.rc" <<RC
1 VERSIONINFO
FILEVERSION 1,2,13,0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "FileDescription", "zlib data compression library"
      VALUE "FileVersion", "1.2.13"
    END
  END
END
RC
cmake_build "$BUILD/src" -DINSTALL_PKGCONFIG_DIR="$PREFIX/lib/pkgconfig"
