# The framework as an installable CMake package, for authors who build without a checkout: the
# `authors` install component, left out of a plain `cmake --install` and of the users' archives.
#   cmake --install build --component authors --prefix PREFIX
# puts into PREFIX the headers an author includes (include/host, include/framework,
# include/gltoolkit), the framework as the static library lib/libpluginframework.a, the package
# in VEX_FRAMEWORK_PACKAGE_DESTINATION (find_package(PluginFramework): the imported target
# PluginFramework::framework and add_plugin_module()), plughost (whose `new` writes projects
# that find the package beside it), docs/authoring.md with its pictures and templates/.
# Install after building the targets pluginframework and plughost: installing builds nothing.
# A Windows (MinGW-w64) build's component is a prefix that cross-builds DLLs on its own: it adds
# the toolchain file, which takes that prefix for the libraries, and the static GLEW the
# framework links; plughost is plughost.exe, which needs nothing beside it.
include(CMakePackageConfigHelpers)

# The objects of ffglhost, compiled once for this project's modules and for the archive.
add_library(pluginframework STATIC $<TARGET_OBJECTS:ffglhost>)
target_include_directories(pluginframework INTERFACE $<BUILD_INTERFACE:${PLUGIN_FRAMEWORK_ROOT}>
  $<INSTALL_INTERFACE:include>)
target_compile_features(pluginframework INTERFACE cxx_std_17)
target_link_libraries(pluginframework INTERFACE GLEW::GLEW OpenGL::GL)
set_target_properties(pluginframework PROPERTIES EXPORT_NAME framework)

install(TARGETS pluginframework EXPORT PluginFrameworkTargets ARCHIVE DESTINATION lib
  COMPONENT authors EXCLUDE_FROM_ALL)
foreach(folder host framework gltoolkit)
  install(DIRECTORY ${PLUGIN_FRAMEWORK_ROOT}/${folder}/ DESTINATION include/${folder}
    COMPONENT authors EXCLUDE_FROM_ALL FILES_MATCHING PATTERN "*.h")
endforeach()
install(EXPORT PluginFrameworkTargets NAMESPACE PluginFramework::
  DESTINATION ${VEX_FRAMEWORK_PACKAGE_DESTINATION} COMPONENT authors EXCLUDE_FROM_ALL)
configure_file(cmake/PluginFrameworkConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/PluginFrameworkConfig.cmake @ONLY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/PluginFrameworkBasicVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
configure_file(cmake/PluginFrameworkConfigVersion.cmake.in
  ${PROJECT_BINARY_DIR}/package/PluginFrameworkConfigVersion.cmake @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/PluginFrameworkConfig.cmake
  ${PROJECT_BINARY_DIR}/package/PluginFrameworkConfigVersion.cmake
  ${PROJECT_BINARY_DIR}/package/PluginFrameworkBasicVersion.cmake cmake/PluginModule.cmake
  ${PLUGIN_FRAMEWORK_EXPORTS_DIR}/exports.map ${PLUGIN_FRAMEWORK_EXPORTS_DIR}/exports.def
  DESTINATION ${VEX_FRAMEWORK_PACKAGE_DESTINATION} COMPONENT authors EXCLUDE_FROM_ALL)
if(TARGET plughost)
  install(TARGETS plughost RUNTIME DESTINATION . COMPONENT authors EXCLUDE_FROM_ALL)
endif()
# check's dependencies check loads a module through it, found beside plughost.
if(TARGET plughost-bareload)
  install(TARGETS plughost-bareload RUNTIME DESTINATION . COMPONENT authors EXCLUDE_FROM_ALL)
endif()
install(FILES docs/authoring.md DESTINATION docs COMPONENT authors EXCLUDE_FROM_ALL)
install(DIRECTORY docs/authoring DESTINATION docs COMPONENT authors EXCLUDE_FROM_ALL)
# The templates `plughost new` writes from (built into plughost), to read or copy by hand.
install(DIRECTORY templates/ DESTINATION templates COMPONENT authors EXCLUDE_FROM_ALL)

if(MINGW)
  install(FILES cmake/mingw-w64-x86_64.cmake DESTINATION . COMPONENT authors EXCLUDE_FROM_ALL)
  # GLEW as its own CMake package (scripts/build-windows.sh builds it so), which PluginModule.cmake
  # finds in the prefix: its package files, its static library and its headers.
  if(NOT GLEW_DIR)
    message(WARNING "GLEW was not found as a CMake package: the authors' component lacks it")
  else()
    cmake_path(GET GLEW_DIR PARENT_PATH glew_prefix)
    cmake_path(GET glew_prefix PARENT_PATH glew_prefix)
    cmake_path(GET glew_prefix PARENT_PATH glew_prefix)
    install(DIRECTORY ${GLEW_DIR}/ DESTINATION lib/cmake/glew COMPONENT authors EXCLUDE_FROM_ALL)
    install(FILES ${glew_prefix}/lib/libglew32.a DESTINATION lib COMPONENT authors
      EXCLUDE_FROM_ALL)
    install(DIRECTORY ${glew_prefix}/include/GL DESTINATION include COMPONENT authors
      EXCLUDE_FROM_ALL)
  endif()
endif()
