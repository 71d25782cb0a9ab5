# The Debian package, built by `make deb` (cpack -G DEB in build/release) as
# build/release/tolvo-env-copy_<version>_amd64.deb. It holds exactly what the
# install rules install, under /usr, so it needs no file list of its own.
# Included by the top-level CMakeLists.txt after the install rules.

# Debian package names may not contain "_".
set(CPACK_PACKAGE_NAME tolvo-env-copy)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy .env files between git worktrees")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "tolvo_env_copy copies environment files (.env and .env.*) from one git\n"
    "worktree into the same relative places in another, optionally taking\n"
    "files the source lacks from the main repository directory. It reports\n"
    "what it copied as text, as a single true/false line, or as one JSON\n"
    "document for other programs.\n"
    "\n"
    "The package also ships a git post-checkout hook that runs it whenever\n"
    "`git worktree add` creates a worktree, and completions for bash, zsh\n"
    "and fish.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "tolvo_env_copy maintainers <maintainers@users.noreply.c-seed-17a3daac.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The release binary is static (see TEC_STATIC), so the package depends on
# nothing; dpkg-shlibdeps would find no shared library to depend on anyway.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# Debian ships binaries without their symbol tables; `make install` strips
# the same way (cmake --install --strip).
set(CPACK_STRIP_FILES ON)

include(CPack)
