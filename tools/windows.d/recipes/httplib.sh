# deps:
# Header only: the header and a pkg-config file naming Windows' socket
# library (no TLS: the tests' server is plain HTTP on 127.0.0.1).
install -D -m644 "$SRC/httplib.h" "$PREFIX/include/httplib.h"
mkdir -p "$PREFIX/lib/pkgconfig"
cat > "$PREFIX/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$PREFIX
includedir=\${prefix}/include

Name: cpp-httplib
Description: A C++ HTTP server and client library (header only)
Version: ${VERSION%%+*}
Libs: -lws2_32
Cflags: -I\${includedir}
PC
