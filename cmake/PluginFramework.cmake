# The framework every module of this interface is built on, for this project and for an author's:
# the object library `ffglhost` (the host entry, the framework classes and the GL toolkit, with
# GLEW and OpenGL) and add_plugin_module(). Every path here is the framework's own, so the file
# works the same included from this project or reached through an author's add_subdirectory.
include_guard(GLOBAL)

set(PLUGIN_FRAMEWORK_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." CACHE INTERNAL "")
cmake_path(NORMAL_PATH PLUGIN_FRAMEWORK_ROOT)

if(MINGW)
  # Hosts load a module into their own process, where no GLEW DLL is to be found: it is linked in.
  set(GLEW_USE_STATIC_LIBS ON)
endif()
find_package(OpenGL REQUIRED)
find_package(GLEW REQUIRED)
# Imported targets belong to the folder that found them; the modules linking the framework may
# sit in any folder of the build (an author's project above this one).
foreach(target GLEW::GLEW OpenGL::GL)
  get_target_property(global ${target} IMPORTED_GLOBAL)
  if(NOT global)
    set_target_properties(${target} PROPERTIES IMPORTED_GLOBAL TRUE)
  endif()
endforeach()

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

# add_plugin_module(NAME SOURCES... [EXPORTS file] [DEF file]): a loadable module named NAME
# plus the platform suffix (no "lib"), exporting only the two entry points (or what the given
# version script, or .def file on Windows, lists) and with every symbol it uses resolved at link.
function(add_plugin_module name)
  cmake_parse_arguments(ARG "" "EXPORTS;DEF" "SOURCES" ${ARGN})
  if(NOT ARG_EXPORTS)
    set(ARG_EXPORTS ${PLUGIN_FRAMEWORK_ROOT}/host/exports.map)
  endif()
  if(NOT ARG_DEF)
    set(ARG_DEF ${PLUGIN_FRAMEWORK_ROOT}/host/exports.def)
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ffglhost)
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON LINK_DEPENDS ${ARG_EXPORTS})
  if(WIN32)
    target_sources(${name} PRIVATE ${ARG_DEF})
  else()
    target_link_options(${name} PRIVATE -Wl,--version-script=${ARG_EXPORTS} -Wl,--no-undefined)
  endif()
  if(MINGW)
    # libgcc, libstdc++ and winpthread go into the DLL, which then imports system DLLs only.
    target_link_options(${name} PRIVATE -static)
  endif()
endfunction()
