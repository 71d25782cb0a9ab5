# `make install PREFIX=/usr/local [DESTDIR=/tmp/stage]`: builds the release
# preset (a static binary) and installs the stripped binary, its manual page,
# the bash, zsh and fish completions and the git hook under
# $(DESTDIR)$(PREFIX): the same files in the same places as the Debian
# package (`make deb`) puts under /usr.
# Included by the top-level Makefile, which defines `build`.

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: install

install: build
	@DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)" --strip
