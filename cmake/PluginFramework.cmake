# The framework every module of this interface is built on, for this project and for an author's:
# the object library `ffglhost` (the host entry, the framework classes and the GL toolkit, with
# GLEW and OpenGL) and add_plugin_module() (cmake/PluginModule.cmake). Every path here is the
# framework's own, so the file works the same included from this project or reached through an
# author's add_subdirectory. The installed package (cmake/FrameworkPackage.cmake) holds the same
# objects as a static library.
include_guard(GLOBAL)

set(PLUGIN_FRAMEWORK_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." CACHE INTERNAL "")
cmake_path(NORMAL_PATH PLUGIN_FRAMEWORK_ROOT)

set(PLUGIN_FRAMEWORK_LIBRARY ffglhost CACHE INTERNAL "")
set(PLUGIN_FRAMEWORK_EXPORTS_DIR "${PLUGIN_FRAMEWORK_ROOT}/host" CACHE INTERNAL "")
include(${CMAKE_CURRENT_LIST_DIR}/PluginModule.cmake)

add_library(ffglhost OBJECT
  ${PLUGIN_FRAMEWORK_ROOT}/host/PlugMain.cpp
  ${PLUGIN_FRAMEWORK_ROOT}/host/PluginInfo.cpp
  ${PLUGIN_FRAMEWORK_ROOT}/host/HostLog.cpp
  ${PLUGIN_FRAMEWORK_ROOT}/host/GLEntryPoints.cpp
  ${PLUGIN_FRAMEWORK_ROOT}/framework/CFFGLPluginManager.cpp
  ${PLUGIN_FRAMEWORK_ROOT}/framework/CFFGLPlugin.cpp
  ${PLUGIN_FRAMEWORK_ROOT}/gltoolkit/ScopedBindings.cpp
  ${PLUGIN_FRAMEWORK_ROOT}/gltoolkit/ShaderProgram.cpp
  ${PLUGIN_FRAMEWORK_ROOT}/gltoolkit/ScreenQuad.cpp
)
if(WIN32)
  target_sources(ffglhost PRIVATE ${PLUGIN_FRAMEWORK_ROOT}/host/ModuleEntry.cpp)
endif()
target_include_directories(ffglhost PUBLIC ${PLUGIN_FRAMEWORK_ROOT})
target_compile_features(ffglhost PUBLIC cxx_std_17)
target_link_libraries(ffglhost PUBLIC GLEW::GLEW OpenGL::GL)
set_target_properties(ffglhost PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
