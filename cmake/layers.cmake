# One static library per folder of src/, and a build that refuses an include
# pointing up the stack; inside a layer, rooms (one folder per concern) whose
# includes between one another are declared here too.
#
# Sources are picked up by name so that a layer can grow without touching the
# build. Platform files carry their platform in the suffix: *_win32.cpp only on
# Windows, *_posix.cpp and *_linux.cpp only on Linux.
#
# Each layer compiles against an include view of its own: a folder in the build
# tree holding links to its own folder and to the folders of the layers below
# it, and nothing else. An #include "countdown/..." in a file of cli/ then
# names a file that does not exist in cli's view, and the compiler stops. No
# layer can reach one above it, so a cycle between folders cannot be built.

set(NOCTO_LAYER_VIEWS ${CMAKE_BINARY_DIR}/layer-views)

# A layer's level follows from what it depends on: 0 for none, else one above
# the highest of them. scripts/layers.py reads the same calls and derives the
# same levels.
#
# nocto_layer(NAME [DEPENDS LAYER...] [EXCLUDE FILE...])
function(nocto_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS;EXCLUDE")
  set(dir ${PROJECT_SOURCE_DIR}/src/${name})
  # A layer's files may sit in rooms, one folder per concern (see
  # nocto_room); they are all of the one layer.
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(excluded IN LISTS arg_EXCLUDE)
    list(REMOVE_ITEM sources ${dir}/${excluded})
  endforeach()
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_(posix|linux)\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win32\\.cpp$")
  endif()

  # The view: this layer and, through the layers it depends on, every layer
  # below.
  # A layer can depend only on one declared before it, so no cycle can be
  # declared.
  set(below ${name})
  set(level 0)
  foreach(dep IN LISTS arg_DEPENDS)
    get_property(dep_declared GLOBAL PROPERTY NOCTO_LAYER_LEVEL_${dep} SET)
    if(NOT dep_declared)
      message(FATAL_ERROR "layer ${name} depends on ${dep}, which is not a layer declared before it")
    endif()
    get_property(dep_below GLOBAL PROPERTY NOCTO_LAYER_BELOW_${dep})
    get_property(dep_level GLOBAL PROPERTY NOCTO_LAYER_LEVEL_${dep})
    list(APPEND below ${dep_below})
    math(EXPR above_dep "${dep_level} + 1")
    if(above_dep GREATER level)
      set(level ${above_dep})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES below)
  set_property(GLOBAL PROPERTY NOCTO_LAYER_BELOW_${name} ${below})
  set_property(GLOBAL PROPERTY NOCTO_LAYER_LEVEL_${name} ${level})

  set(view ${NOCTO_LAYER_VIEWS}/${name})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(layer IN LISTS below)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer} ${view}/${layer} SYMBOLIC)
  endforeach()

  add_library(nocto_${name} STATIC ${sources})
  # PRIVATE: a layer above gets its own, wider view, never this one's.
  target_include_directories(nocto_${name} PRIVATE ${view})
  foreach(dep IN LISTS arg_DEPENDS)
    target_link_libraries(nocto_${name} PUBLIC nocto_${dep})
  endforeach()
  # What is built on top of the whole stack (the program, the tests) sees
  # every layer.
  if(name STREQUAL "app")
    target_include_directories(nocto_${name} INTERFACE ${view})
  endif()
endfunction()

# A room: one folder of a layer that holds one concern (os/time, os/dbus, ...).
# Its files are part of the layer's library; what it declares here is which
# other rooms of the same layer its files may include. A room can depend only
# on one declared before it, so the rooms of a layer form no cycle either.
# scripts/layers.py reads these calls and checks every include between rooms
# against them (the test `layers`).
#
# nocto_room(LAYER ROOM [DEPENDS ROOM...])
function(nocto_room layer room)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPENDS")
  get_property(layer_declared GLOBAL PROPERTY NOCTO_LAYER_LEVEL_${layer} SET)
  if(NOT layer_declared)
    message(FATAL_ERROR "room ${layer}/${room}: ${layer} is not a layer declared before it")
  endif()
  if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${layer}/${room})
    message(FATAL_ERROR "room ${layer}/${room}: no such folder")
  endif()
  foreach(dep IN LISTS arg_DEPENDS)
    get_property(dep_declared GLOBAL PROPERTY NOCTO_ROOM_${layer}_${dep} SET)
    if(NOT dep_declared)
      message(FATAL_ERROR "room ${layer}/${room} depends on ${dep}, which is not a room of ${layer} declared before it")
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY NOCTO_ROOM_${layer}_${room} "${arg_DEPENDS}")
endfunction()
