# Included by CPack when it packs (CPACK_PROJECT_CONFIG_FILE). Every date in a
# package comes from SOURCE_DATE_EPOCH: the files' and folders' times in the
# archives and the changelog's date. When it is not set, the date of the last
# commit of the source tree stands in for it, so that packing the same build
# twice gives the same bytes. Outside a git checkout the current time is used.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND git -C "${CPACK_NOCTO_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE commit_time
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET
    RESULT_VARIABLE status)
  if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
  endif()
endif()
