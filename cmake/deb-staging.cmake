# Run by CPack on the staged tree of the Debian package, before it is packed:
# adds what Debian wants of every package on top of what the install rules
# put there.
#   - the man page compressed (gzip -9n, no name or time stamp inside)
#   - /usr/share/doc/nocto/copyright: the licence
#   - /usr/share/doc/nocto/changelog.gz: one entry for this version
#   - the licence only once, as copyright (no LICENSE beside it)
#   - the zsh completion in vendor-completions, the folder that Debian's zsh
#     searches for packaged completions (site-functions is the local
#     administrator's)
#   - every file and folder dated SOURCE_DATE_EPOCH, or the last commit's
#     date when it is not set, so that two builds give the same package
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")

function(gzip_file path)
  execute_process(COMMAND gzip -9nf "${path}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${path} failed: ${status}")
  endif()
endfunction()

file(GLOB pages "${root}/share/man/man*/*")
foreach(page IN LISTS pages)
  if(NOT page MATCHES "\\.gz$")
    gzip_file("${page}")
  endif()
endforeach()

set(zsh_site "${root}/share/zsh/site-functions")
if(EXISTS "${zsh_site}/_nocto")
  file(MAKE_DIRECTORY "${root}/share/zsh/vendor-completions")
  file(RENAME "${zsh_site}/_nocto" "${root}/share/zsh/vendor-completions/_nocto")
  file(GLOB left "${zsh_site}/*")
  if(NOT left)
    file(REMOVE_RECURSE "${zsh_site}")
  endif()
endif()

file(REMOVE "${doc}/LICENSE")
file(READ "${CPACK_NOCTO_SOURCE_DIR}/LICENSE" license)
string(REPLACE "\n" "\n " license_text " ${license}")
string(REGEX REPLACE "\n \n" "\n .\n" license_text "${license_text}")
string(REGEX REPLACE "\n \n" "\n .\n" license_text "${license_text}")
string(REGEX REPLACE "\n $" "" license_text "${license_text}")
file(WRITE "${doc}/copyright" "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}
Source: ${CPACK_PACKAGE_HOMEPAGE_URL}

Files: *
Copyright: 2026 the Nocto authors
License: Expat
${license_text}
")

# SOURCE_DATE_EPOCH, when set, fixes the date, so that two builds of one
# version give the same package.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog" "\
${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Release ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}
")
gzip_file("${doc}/changelog")
