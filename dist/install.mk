# `make install PREFIX=/usr/local [DESTDIR=/tmp/stage]`: builds the release
# preset (static libstdc++ and libgcc) and installs the binary, its manual page
# and the bash, zsh and fish completions under $(DESTDIR)$(PREFIX).
# Included by the top-level Makefile, which defines `build`.

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: install

install: build
	@DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"
