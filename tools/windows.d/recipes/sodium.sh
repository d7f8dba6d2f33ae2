# deps:
configure_build "$SRC" --disable-dependency-tracking
