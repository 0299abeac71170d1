# What `cmake --install` puts into a prefix, and the archive CPack makes of it: the modules,
# plughost, README, LICENSE, INSTALL and the documentation, side by side in one folder, as a
# host's plugin folder wants the modules. `install` and `cpack` install only these targets,
# so build them first (scripts/package.sh does): the tests need not be built for a package.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS VexASCII VexGlyph LIBRARY DESTINATION . RUNTIME DESTINATION .)
if(TARGET plughost)
  install(TARGETS plughost RUNTIME DESTINATION .)
  if(TARGET plughost-bareload)
    install(TARGETS plughost-bareload RUNTIME DESTINATION .)
  endif()
endif()
install(FILES README.md DESTINATION .)
if(WIN32)
  # Windows opens a file by its extension: without one, a double-click only asks what to use.
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES INSTALL DESTINATION . RENAME INSTALL.txt)
else()
  install(FILES LICENSE INSTALL DESTINATION .)
endif()
install(DIRECTORY docs/ DESTINATION docs)

if(WIN32)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(VEX_PACKAGE_PLATFORM windows-x64)
  else()
    set(VEX_PACKAGE_PLATFORM windows-${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(CPACK_GENERATOR ZIP)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" VEX_PACKAGE_PLATFORM)
  set(CPACK_GENERATOR TGZ)
  # Release builds keep symbol tables on Linux; a package does not need them.
  set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR ${VEX_MODULE_ABOUT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${VEX_MODULE_DESCRIPTION})
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${VEX_PACKAGE_PLATFORM})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
