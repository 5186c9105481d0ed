# Debian packages of the build: `cmake --build build --target package` writes
#   corvena_VERSION_ARCH.deb      the programs, host libraries, plug-in, examples, man pages,
#                                 desktop entry, icon and MIME types (component runtime)
#   corvena-dev_VERSION_ARCH.deb  headers and the CMake package plug-ins build against
#                                 (component development)
# installed under /usr; the build's layout (lib/TRIPLET, its plug-in folder) is the package's.
set(CORVENA_PACKAGE_MAINTAINER "Corvena maintainers <maintainers@corvena.invalid>" CACHE STRING
  "Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvena)
set(CPACK_PACKAGE_VENDOR "Corvena")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${CORVENA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The build tree's binaries carry debug information; a package's do not.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME corvena)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION science)
# Dependencies from the libraries the programs, libraries and plug-in link (dpkg-shlibdeps).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# A shlibs file for the host libraries; the ldconfig trigger for /usr/lib/TRIPLET, which Debian
# asks for (CPack's own postinst and postrm call ldconfig too).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_LIST_DIR}/debian/triggers")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "density pictures of node-link graph drawings
A desktop viewer of graph files (GraphML, GEXF, GML, Pajek, edge lists and
CSV tables) whose splatting plug-in counts the drawing's edges per pixel,
smooths and normalises the counts and shows them through a colour scale or
as a lit relief; a headless renderer that writes the same pictures as PNG
files, and a generator of clustered random graphs.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME corvena-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The headers and CMake package of exactly this build's libraries, and what its
# CorvenaConfig.cmake finds: Qt 5 Widgets and OpenGL, GLEW, OpenGL.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "corvena (= ${CPACK_PACKAGE_VERSION}), qtbase5-dev, libqt5opengl5-dev, libglew-dev, libgl-dev, libopengl-dev")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "density pictures of node-link graph drawings - development files
Headers of the host libraries and the CMake package (find_package(Corvena))
that interactor plug-ins built outside the source tree link against.")

set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/CorvenaCPackOptions.cmake")

include(CPack)
