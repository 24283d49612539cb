# Run by CPack on the staged files before it makes the .deb. Debian keeps the
# programs of a package in section games in /usr/games rather than /usr/bin
# (all but the match server);
# from there they find their data the same way (../share/pucklane).
set(_root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(CPACK_GENERATOR STREQUAL "DEB" AND IS_DIRECTORY "${_root}/bin")
  file(RENAME "${_root}/bin" "${_root}/games")
  # The match server is no game: it stays in /usr/bin, where its unit runs it.
  if(EXISTS "${_root}/games/pucklane-server")
    file(MAKE_DIRECTORY "${_root}/bin")
    file(RENAME "${_root}/games/pucklane-server" "${_root}/bin/pucklane-server")
  endif()
endif()
