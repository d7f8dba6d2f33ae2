# deps:
# The DLL from the npm package (SRC is its checked .tgz), and an import library
# for MinGW's linker made from the DLL's own export table. Debian's source does
# not build with MinGW: its Windows math kernels are MASM only (the GNU ones
# are ELF and System V), and its Windows layer needs WIL and TraceLogging,
# which neither Debian nor MinGW-w64 has.
tar -xzf "$SRC" package/bin/napi-v3/win32/x64/onnxruntime.dll package/package.json
cp package/bin/napi-v3/win32/x64/onnxruntime.dll "$PREFIX/bin/"
mkdir -p "$PREFIX/share/licenses/onnxruntime"
cp package/package.json "$PREFIX/share/licenses/onnxruntime/"  # licence: MIT
gendef - package/bin/napi-v3/win32/x64/onnxruntime.dll > onnxruntime.def
grep -q OrtGetApiBase onnxruntime.def
$DLLTOOL -d onnxruntime.def -D onnxruntime.dll -l "$PREFIX/lib/libonnxruntime.dll.a"
