# The tests that also run against the Windows DLLs: cross-built with MinGW and run by CTest
# under wine (the toolchain file names it as the emulator). They are the Linux tests' own
# sources, those that need nothing beyond LoadedModule, GLTestContext and GLProbe's GL queries.
# Left out: shader_program_test, which reads the diagnostic channel on standard error where
# Windows has OutputDebugStringA, and the export check, which the Windows stage does with
# objdump. plughost's own tests drive the Linux binary; plughost.exe is compared with it under
# wine by scripts/stages/70-windows-plughost.sh, on the modules built here.
find_package(GTest REQUIRED CONFIG)

# Every DLL and test program goes into one folder: the programs load the DLLs from beside
# themselves (file names only), so the folder can be copied to a Windows machine and run there.
set(vex_windows_output ${PROJECT_BINARY_DIR})

add_plugin_module(FFGLTestPlugin SOURCES testplugin/TestPlugin.cpp
  DEF ${CMAKE_CURRENT_SOURCE_DIR}/testplugin/TestPlugin.def)
set_target_properties(FFGLTestPlugin PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${vex_windows_output})

# plughost's test modules of the other kinds, from the Linux tests' sources: a source (no
# inputs) and a crossfade mixer (two), so that plughost.exe's sources, mixers and chains are
# compared with the Linux plughost's.
add_plugin_module(PlughostSource SOURCES plughost/fixtures/SourcePlugin.cpp)
add_plugin_module(PlughostMixer SOURCES plughost/fixtures/MixerPlugin.cpp)
set_target_properties(PlughostSource PlughostMixer PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${vex_windows_output})
# A module that crashes in its first call: plughost.exe must name the crash at once, with no
# system dialog waiting for a person (scripts/stages/70-windows-plughost.sh).
add_library(PlughostCrashing MODULE plughost/fixtures/CrashPlugin.cpp)
target_include_directories(PlughostCrashing PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(PlughostCrashing PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY
  ${vex_windows_output})

# The probe linked with MinGW's runtime as DLLs (libstdc++-6.dll, libgcc_s_seh-1.dll) where every
# other binary links it in: it loads where those DLLs are on the path, and in no host without
# them; the Windows stage checks that plughost.exe's dependencies check names them.
add_plugin_module(PlughostProbeSharedRuntime SOURCES plughost/fixtures/ProbePlugin.cpp)
set_target_properties(PlughostProbeSharedRuntime PROPERTIES LINK_OPTIONS ""
  LIBRARY_OUTPUT_DIRECTORY ${vex_windows_output})

add_library(testsupport STATIC support/LoadedModule.cpp support/GLTestContext.cpp)
target_include_directories(testsupport PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(testsupport PUBLIC hostclient glcontext GTest::gtest)
target_compile_definitions(testsupport PRIVATE
  VEX_MODULE_PATH="$<TARGET_FILE_NAME:VexASCII>"
  VEX_GLYPH_MODULE_PATH="$<TARGET_FILE_NAME:VexGlyph>"
  TEST_PLUGIN_MODULE_PATH="$<TARGET_FILE_NAME:FFGLTestPlugin>")
add_dependencies(testsupport VexASCII VexGlyph FFGLTestPlugin)

# vex_windows_test(NAME SOURCES...): one test program, run whole as one CTest test (listing its
# cases would start wine once per case).
function(vex_windows_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE testsupport GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${vex_windows_output})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS "windows;gl")
endfunction()

vex_windows_test(render_smoke_test render_smoke_test.cpp)
vex_windows_test(dispatch_test dispatch_test.cpp)
vex_windows_test(registry_test registry_test.cpp ${PROJECT_SOURCE_DIR}/framework/CFFGLPluginManager.cpp
  ${PROJECT_SOURCE_DIR}/framework/CFFGLPlugin.cpp)
vex_windows_test(instance_base_test instance_base_test.cpp)
vex_windows_test(registration_test registration_test.cpp ${PROJECT_SOURCE_DIR}/host/PluginInfo.cpp)
vex_windows_test(gl_loading_test gl_loading_test.cpp)
vex_windows_test(module_file_test module_file_test.cpp)
vex_windows_test(gltoolkit_test gltoolkit_test.cpp)
target_link_libraries(gltoolkit_test PRIVATE ffglhost)
vex_windows_test(pixel_test pixel_test.cpp model/AsciiModel.cpp model/ClassicParts.cpp
  ${PROJECT_SOURCE_DIR}/effect/VexASCII.cpp ${PROJECT_SOURCE_DIR}/effect/AsciiShaders.cpp
  ${PROJECT_SOURCE_DIR}/effect/ClassicFrame.cpp)
target_link_libraries(pixel_test PRIVATE ffglhost)
