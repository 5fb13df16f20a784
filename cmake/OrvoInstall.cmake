# Installs the shared library, the three public headers and a CMake package
# so that applications can use find_package(OrvoSecuritiesAPI).
include(CMakePackageConfigHelpers)

set(ORVO_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OrvoSecuritiesAPI)

install(TARGETS OrvoSecuritiesAPI
  EXPORT OrvoSecuritiesAPITargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT OrvoSecuritiesAPITargets
  NAMESPACE OrvoSecuritiesAPI::
  DESTINATION ${ORVO_CMAKE_INSTALL_DIR})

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
  DESTINATION ${ORVO_CMAKE_INSTALL_DIR})
