# Install rules for the manual page and the shell completions, included by
# the top-level CMakeLists.txt after include(GNUInstallDirs). The binary's own
# rule (bin/tolvo_env_copy) sits beside the target in the top-level file.
#
# Each file goes where its consumer looks without any configuration:
#   man          share/man/man1/tolvo_env_copy.1
#   bash         share/bash-completion/completions/tolvo_env_copy  (loaded on
#                demand by bash-completion, which keys on the command name)
#   zsh          share/zsh/site-functions/_tolvo_env_copy
#   fish         share/fish/vendor_completions.d/tolvo_env_copy.fish
# All destinations are relative, so `cmake --install --prefix` and DESTDIR
# both apply.

set(TEC_DIST_DIR ${CMAKE_CURRENT_LIST_DIR})

install(FILES ${TEC_DIST_DIR}/man/tolvo_env_copy.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${TEC_DIST_DIR}/completions/tolvo_env_copy.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tolvo_env_copy)
install(FILES ${TEC_DIST_DIR}/completions/_tolvo_env_copy
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES ${TEC_DIST_DIR}/completions/tolvo_env_copy.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
