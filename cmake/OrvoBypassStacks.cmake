# The kernel-bypass stacks: the vendor's library for a stack when both its
# header and its library are found, otherwise our stand-in layer
# (source/transport/standin), which carries the same calls over kernel TCP or
# an AF_PACKET socket. A header without its library is a partial install (for
# instance the development package alone): the build says so and falls back
# to the stand-in instead of failing to configure or to link.
#
# ORVO_BYPASS_INCLUDE_DIR and ORVO_BYPASS_LIBRARY_DIR name a vendor install
# outside the compiler's default paths.
include_guard(GLOBAL)
include(CheckIncludeFileCXX)

set(ORVO_BYPASS_INCLUDE_DIR "" CACHE PATH "Directory holding the vendor's zf/ and etherfabric/ headers")
set(ORVO_BYPASS_LIBRARY_DIR "" CACHE PATH "Directory holding the vendor's onload_zf and ciul libraries")

# orvo_find_bypass_stack(<NAME> HEADER <header> LIBRARIES <name>... STANDIN <source>)
# Appends to ORVO_BYPASS_DEFINITIONS (ORVO_HAVE_<NAME>=1), ORVO_BYPASS_LIBRARIES,
# ORVO_BYPASS_INCLUDE_DIRS and ORVO_BYPASS_STANDIN_SOURCES in the caller's
# scope, and sets ORVO_HAVE_<NAME> there to whether the vendor's stack is used.
function(orvo_find_bypass_stack name)
  cmake_parse_arguments(ARG "" "HEADER;STANDIN" "LIBRARIES" ${ARGN})
  set(CMAKE_REQUIRED_QUIET ON)
  if(ORVO_BYPASS_INCLUDE_DIR)
    set(CMAKE_REQUIRED_INCLUDES ${ORVO_BYPASS_INCLUDE_DIR})
  endif()
  # Checked afresh on every configure: the directories may have changed.
  unset(ORVO_${name}_HEADER CACHE)
  check_include_file_cxx("${ARG_HEADER}" ORVO_${name}_HEADER)
  set(use_vendor OFF)
  if(ORVO_${name}_HEADER)
    find_library(ORVO_${name}_LIBRARY NAMES ${ARG_LIBRARIES} HINTS ${ORVO_BYPASS_LIBRARY_DIR})
    if(ORVO_${name}_LIBRARY)
      set(use_vendor ON)
    else()
      list(JOIN ARG_LIBRARIES " or " wanted)
      message(STATUS "${name}: ${ARG_HEADER} found but no library ${wanted}: using the stand-in layer")
    endif()
  endif()
  if(use_vendor)
    message(STATUS "${name}: using the vendor's library ${ORVO_${name}_LIBRARY}")
    list(APPEND ORVO_BYPASS_DEFINITIONS ORVO_HAVE_${name}=1)
    list(APPEND ORVO_BYPASS_LIBRARIES ${ORVO_${name}_LIBRARY})
    if(ORVO_BYPASS_INCLUDE_DIR)
      list(APPEND ORVO_BYPASS_INCLUDE_DIRS ${ORVO_BYPASS_INCLUDE_DIR})
      list(REMOVE_DUPLICATES ORVO_BYPASS_INCLUDE_DIRS)
    endif()
  else()
    list(APPEND ORVO_BYPASS_STANDIN_SOURCES ${ARG_STANDIN})
  endif()
  foreach(var DEFINITIONS LIBRARIES INCLUDE_DIRS STANDIN_SOURCES)
    set(ORVO_BYPASS_${var} ${ORVO_BYPASS_${var}} PARENT_SCOPE)
  endforeach()
  set(ORVO_HAVE_${name} ${use_vendor} PARENT_SCOPE)
endfunction()
