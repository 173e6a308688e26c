message(STATUS "files=${CPACK_PACKAGE_FILES}")
