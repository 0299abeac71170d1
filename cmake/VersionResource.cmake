# add_version_resource(TARGET DESCRIPTION): on Windows, compiles a version resource into the
# target (file and product version, product name, description, company, copyright) from
# cmake/VersionInfo.rc.in; an executable also gets cmake/Utf8.manifest, so that its file names,
# arguments and texts are UTF-8 (any name works, not only the ANSI code page's). Elsewhere it
# does nothing.
function(add_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(VEX_RC_FILETYPE VFT_APP)
    set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
  else()
    set(VEX_RC_FILETYPE VFT_DLL)
    set(suffix ${CMAKE_SHARED_MODULE_SUFFIX})
  endif()
  set(VEX_RC_NAME ${target})
  set(VEX_RC_FILE ${target}${suffix})
  set(VEX_RC_DESCRIPTION "${description}")
  set(script ${PROJECT_BINARY_DIR}/generated/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in ${script} @ONLY)
  if(type STREQUAL "EXECUTABLE")
    # 1 is CREATEPROCESS_MANIFEST_RESOURCE_ID, 24 RT_MANIFEST.
    file(APPEND ${script} "1 24 \"${PROJECT_SOURCE_DIR}/cmake/Utf8.manifest\"\n")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/Utf8.manifest)
  endif()
  target_sources(${target} PRIVATE ${script})
endfunction()
