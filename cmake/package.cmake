# Packages made with CPack from a build tree:
#   cpack -G DEB   in the Linux build tree: nocto_<version>_amd64.deb
#   cpack -G ZIP   in the Windows build tree: nocto-<version>-win64.zip, with
#                  the winget and scoop manifests for it next to it
# scripts/package.sh builds both into dist/.

# "{version}" in the URL base stands for the version being packaged, so that
# the cached value outlives a change of version.
set(NOCTO_DOWNLOAD_URL_BASE "https://example.invalid/nocto/releases/download/v{version}"
  CACHE STRING "Where the release files are published ({version}: the version); the winget and scoop manifests point there")
set(NOCTO_HOMEPAGE_URL "https://example.invalid/nocto"
  CACHE STRING "The project's home page, named in the packages and manifests")
set(NOCTO_MAINTAINER "Nocto authors <nocto@example.org>"
  CACHE STRING "Maintainer of the Debian package: a name and an address")

set(CPACK_PACKAGE_NAME nocto)
set(CPACK_PACKAGE_VENDOR "the Nocto authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${NOCTO_HOMEPAGE_URL}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
# The packages hold what the install rules install, nothing of the tests.
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # nocto.exe, LICENSE and README at the root of the zip, with no folder
  # around them.
  set(CPACK_PACKAGE_FILE_NAME "nocto-${PROJECT_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  # After the zip is made: its winget and scoop manifests, from the version
  # and the zip's SHA-256.
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/manifests.cmake)
  set(CPACK_NOCTO_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  set(CPACK_NOCTO_DOWNLOAD_URL_BASE "${NOCTO_DOWNLOAD_URL_BASE}")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NOCTO_MAINTAINER}")
  # The first line of the description is CPACK_PACKAGE_DESCRIPTION_SUMMARY.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[Nocto waits a number of minutes or until a clock time and then hibernates,
suspends, powers off or reboots the machine, ends the user's session or locks
it, through systemd-logind. A live countdown line shows the time left, and
Ctrl+C calls the action off.]=])
  # dpkg-shlibdeps finds the libraries the program links, which is libc
  # alone: the logind calls go over the program's own D-Bus client.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Debian's own layout under /usr/share/doc/nocto: copyright and changelog,
  # and the man page compressed, on top of what the install rules stage.
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb-staging.cmake)
  set(CPACK_NOCTO_SOURCE_DIR ${PROJECT_SOURCE_DIR})
endif()

include(CPack)
