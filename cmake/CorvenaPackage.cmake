# Exported package so that plug-ins built outside this tree can
#   find_package(Corvena) and link Corvena::core, Corvena::ogl, Corvena::gui.
include(CMakePackageConfigHelpers)
set(CORVENA_CMAKE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Corvena")

install(EXPORT CorvenaTargets NAMESPACE Corvena:: DESTINATION "${CORVENA_CMAKE_INSTALL_DIR}"
  COMPONENT development)
export(EXPORT CorvenaTargets NAMESPACE Corvena:: FILE "${CMAKE_BINARY_DIR}/CorvenaTargets.cmake")

configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/CorvenaConfig.cmake.in"
  "${CMAKE_BINARY_DIR}/CorvenaConfig.cmake"
  INSTALL_DESTINATION "${CORVENA_CMAKE_INSTALL_DIR}"
  PATH_VARS CORVENA_PLUGIN_INSTALL_DIR)
write_basic_package_version_file("${CMAKE_BINARY_DIR}/CorvenaConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_BINARY_DIR}/CorvenaConfig.cmake" "${CMAKE_BINARY_DIR}/CorvenaConfigVersion.cmake"
  DESTINATION "${CORVENA_CMAKE_INSTALL_DIR}" COMPONENT development)
