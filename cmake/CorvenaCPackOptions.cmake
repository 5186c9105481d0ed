# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE). The splatting plug-in is
# a module without a soname, which CPack's shlibs step would warn of in every run: none of the
# host libraries' names is missing.
set(CMAKE_SUPPRESS_DEVELOPER_WARNINGS ON)
