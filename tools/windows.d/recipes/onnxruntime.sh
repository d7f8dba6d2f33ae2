# deps:
# ONNX Runtime's DLL from the npm package (SRC is its checked .tgz), and an
# import library for MinGW's linker made from the DLL's own export table.
# Debian's source does not build with MinGW: its Windows math kernels are MASM
# only (the GNU ones are ELF and System V), and its Windows layer needs WIL and
# TraceLogging, which neither Debian nor MinGW-w64 has. This build has a static
# C runtime: it imports only Windows' own DLLs.
tar -xzf "$SRC" package/onnxruntime.dll
cp package/onnxruntime.dll "$PREFIX/bin/"
gendef - package/onnxruntime.dll > onnxruntime.def
grep -q OrtGetApiBase onnxruntime.def
$DLLTOOL -d onnxruntime.def -D onnxruntime.dll -l "$PREFIX/lib/libonnxruntime.dll.a"
