# Install rules for the manual page, the shell completions and the git hook,
# included by the top-level CMakeLists.txt after include(GNUInstallDirs). The
# binary's own rule (bin/tolvo_env_copy) sits beside the target in the
# top-level file. dist/package.cmake builds the Debian package from these same
# rules, so `make install` and the package put every file in the same place.
#
# Each file goes where its consumer looks without any configuration (the
# hook has no such place: a repository enables it explicitly):
#   man          share/man/man1/tolvo_env_copy.1.gz
#   bash         share/bash-completion/completions/tolvo_env_copy  (loaded on
#                demand by bash-completion, which keys on the command name)
#   zsh          share/zsh/site-functions/_tolvo_env_copy
#   fish         share/fish/vendor_completions.d/tolvo_env_copy.fish
#   git hook     share/tolvo_env_copy/hooks/post-checkout  (copied into
#                .git/hooks, or core.hooksPath set to its directory)
# All destinations are relative, so `cmake --install --prefix` and DESTDIR
# both apply.

set(TEC_DIST_DIR ${CMAKE_CURRENT_LIST_DIR})

# Installed compressed, as Debian policy asks of manual pages (gzip -n keeps
# the output the same from build to build); man-db reads it either way.
set(TEC_MAN_PAGE_GZ ${PROJECT_BINARY_DIR}/tolvo_env_copy.1.gz)
add_custom_command(
  OUTPUT ${TEC_MAN_PAGE_GZ}
  COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${TEC_DIST_DIR}/man/tolvo_env_copy.1
          ${TEC_MAN_PAGE_GZ}
  DEPENDS ${TEC_DIST_DIR}/man/tolvo_env_copy.1
  VERBATIM)
add_custom_target(tec_man_page ALL DEPENDS ${TEC_MAN_PAGE_GZ})
install(FILES ${TEC_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${TEC_DIST_DIR}/completions/tolvo_env_copy.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tolvo_env_copy)
install(FILES ${TEC_DIST_DIR}/completions/_tolvo_env_copy
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES ${TEC_DIST_DIR}/completions/tolvo_env_copy.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

install(PROGRAMS ${TEC_DIST_DIR}/hooks/post-checkout
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvo_env_copy/hooks)

# The package's documentation directory is named after the Debian package
# (tolvo-env-copy, see dist/package.cmake), which is where dpkg and lintian
# look for the copyright file; lintian reads its overrides from the package.
install(FILES ${TEC_DIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tolvo-env-copy)
install(FILES ${TEC_DIST_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME tolvo-env-copy)
