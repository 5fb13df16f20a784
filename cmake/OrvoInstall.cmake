# Installs the shared library, the three public headers, a CMake package
# (find_package(OrvoSecuritiesAPI)) and a pkg-config file (OrvoSecuritiesAPI.pc)
# in the component "library", and the counter simulator and the test program
# in the component "tools". A plain install installs both; a packager who
# wants the library alone installs with --component library.
include(CMakePackageConfigHelpers)

set(ORVO_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OrvoSecuritiesAPI)
set(ORVO_PKGCONFIG_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS OrvoSecuritiesAPI
  EXPORT OrvoSecuritiesAPITargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT library)

install(EXPORT OrvoSecuritiesAPITargets
  NAMESPACE OrvoSecuritiesAPI::
  DESTINATION ${ORVO_CMAKE_INSTALL_DIR}
  COMPONENT library)

configure_package_config_file(
  ${CMAKE_CURRENT_SOURCE_DIR}/cmake/OrvoSecuritiesAPIConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/OrvoSecuritiesAPIConfig.cmake
  INSTALL_DESTINATION ${ORVO_CMAKE_INSTALL_DIR})
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/OrvoSecuritiesAPIConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/OrvoSecuritiesAPIConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/OrvoSecuritiesAPIConfigVersion.cmake
  DESTINATION ${ORVO_CMAKE_INSTALL_DIR}
  COMPONENT library)

# The pkg-config file names its paths relative to its own directory.
file(RELATIVE_PATH ORVO_PC_PREFIX_FROM_PCDIR
  ${CMAKE_INSTALL_PREFIX}/${ORVO_PKGCONFIG_INSTALL_DIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ORVO_PC_PREFIX_FROM_PCDIR "${ORVO_PC_PREFIX_FROM_PCDIR}")
set(CMAKE_DL_LIBS_FLAG "")
if(CMAKE_DL_LIBS)
  set(CMAKE_DL_LIBS_FLAG "-l${CMAKE_DL_LIBS}")
endif()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/OrvoSecuritiesAPI.pc.in
  ${CMAKE_CURRENT_BINARY_DIR}/OrvoSecuritiesAPI.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/OrvoSecuritiesAPI.pc
  DESTINATION ${ORVO_PKGCONFIG_INSTALL_DIR}
  COMPONENT library)

# The programs find the installed library beside them.
foreach(tool counter_sim trade_probe)
  if(TARGET ${tool})
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endforeach()
