# What `cmake --install` and the packages put where.
#
# Linux: the program, its man page, the completions for bash, zsh and fish in
# the directories where those shells look for them, and the README and LICENSE
# under share/doc/nocto. Windows: nocto.exe, LICENSE and README side by side at
# the root, the layout of the release zip.

if(WIN32)
  install(TARGETS nocto RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  return()
endif()

install(TARGETS nocto RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/nocto.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/completions/nocto.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME nocto)
install(FILES ${PROJECT_SOURCE_DIR}/completions/_nocto
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES ${PROJECT_SOURCE_DIR}/completions/nocto.fish
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
