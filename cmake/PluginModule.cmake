# add_plugin_module() and the libraries every module links through the framework (GLEW and
# OpenGL), shared by the framework's source tree (cmake/PluginFramework.cmake) and its installed
# CMake package (PluginFrameworkConfig.cmake). Before including this file, each names the target
# that holds the framework, PLUGIN_FRAMEWORK_LIBRARY, and the folder of its exports.map and
# exports.def, PLUGIN_FRAMEWORK_EXPORTS_DIR (cache entries, so that the function sees them from
# whichever folder of the build calls it).
include_guard(GLOBAL)

if(MINGW)
  # Hosts load a module into their own process, where no GLEW DLL is to be found: it is linked in.
  set(GLEW_USE_STATIC_LIBS ON)
endif()
find_package(OpenGL REQUIRED)
find_package(GLEW REQUIRED)
# Imported targets belong to the folder that found them; the modules linking the framework may
# sit in any folder of the build (an author's project above the framework's).
foreach(target GLEW::GLEW OpenGL::GL)
  get_target_property(global ${target} IMPORTED_GLOBAL)
  if(NOT global)
    set_target_properties(${target} PROPERTIES IMPORTED_GLOBAL TRUE)
  endif()
endforeach()

# add_plugin_module(NAME SOURCES... [EXPORTS file] [DEF file]): a loadable module named NAME
# plus the platform suffix (no "lib"), exporting only the two entry points (or what the given
# version script, or .def file on Windows, lists) and with every symbol it uses resolved at link.
function(add_plugin_module name)
  cmake_parse_arguments(ARG "" "EXPORTS;DEF" "SOURCES" ${ARGN})
  if(NOT ARG_EXPORTS)
    set(ARG_EXPORTS ${PLUGIN_FRAMEWORK_EXPORTS_DIR}/exports.map)
  endif()
  if(NOT ARG_DEF)
    set(ARG_DEF ${PLUGIN_FRAMEWORK_EXPORTS_DIR}/exports.def)
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  get_target_property(type ${PLUGIN_FRAMEWORK_LIBRARY} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    # Nothing in a module calls the entry points (nor DllMain): the linker would leave their
    # objects in the archive, and the module would export nothing. All of it goes in.
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${PLUGIN_FRAMEWORK_LIBRARY}>")
  else()
    target_link_libraries(${name} PRIVATE ${PLUGIN_FRAMEWORK_LIBRARY})
  endif()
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
