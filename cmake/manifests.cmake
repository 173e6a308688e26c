# Run by CPack after it has made the Windows zip: writes the winget and scoop
# manifests for that zip next to it, from the templates in packaging/, the
# version, the zip's SHA-256 and the download URL base (the cache variable
# NOCTO_DOWNLOAD_URL_BASE, where "{version}" stands for the version).
#   <package dir>/winget/Nocto.Nocto{,.installer,.locale.en-US}.yaml
#   <package dir>/scoop/nocto.json
set(zip "")
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  if(file MATCHES "\\.zip$")
    set(zip "${file}")
  endif()
endforeach()
if(zip STREQUAL "")
  return()
endif()

# The zip is still in CPack's staging area here; the manifests go where the
# zip itself is about to be copied.
set(out "${CPACK_PACKAGE_DIRECTORY}")
if(out STREQUAL "")
  get_filename_component(out "${zip}" DIRECTORY)
endif()
get_filename_component(zip_name "${zip}" NAME)
file(SHA256 "${zip}" SHA256)
string(TOUPPER "${SHA256}" SHA256_UPPER)
set(VERSION "${CPACK_PACKAGE_VERSION}")
set(DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
set(HOMEPAGE "${CPACK_PACKAGE_HOMEPAGE_URL}")
string(REPLACE "{version}" "${VERSION}" url_base "${CPACK_NOCTO_DOWNLOAD_URL_BASE}")
string(REGEX REPLACE "/+$" "" url_base "${url_base}")
set(URL "${url_base}/${zip_name}")
# scoop's autoupdate: the same address for a later version, which scoop writes
# in for $version; the hash comes from the SHA256SUMS published beside the zip.
string(REPLACE "{version}" "$version" autoupdate_base "${CPACK_NOCTO_DOWNLOAD_URL_BASE}")
string(REGEX REPLACE "/+$" "" autoupdate_base "${autoupdate_base}")
string(REPLACE "${VERSION}" "$version" autoupdate_zip "${zip_name}")
set(AUTOUPDATE_URL "${autoupdate_base}/${autoupdate_zip}")

set(templates "${CPACK_NOCTO_SOURCE_DIR}/packaging")
foreach(name Nocto.Nocto.yaml Nocto.Nocto.installer.yaml Nocto.Nocto.locale.en-US.yaml)
  configure_file("${templates}/winget/${name}.in" "${out}/winget/${name}" @ONLY)
endforeach()
configure_file("${templates}/scoop/nocto.json.in" "${out}/scoop/nocto.json" @ONLY)
message(STATUS "Manifests for ${zip_name}: ${out}/winget, ${out}/scoop")
