# Helpers shared by every folder of the project.

set(ENGINE_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
    $<$<COMPILE_LANGUAGE:CXX>:-Wno-invalid-offsetof>)

# Test code is built without optimisation and with line tables only: it is most of the build's compile
# time, and the engine libraries it tests keep the build type's flags. The test support library that
# makes the shared precompiled header takes the same flags, so that every test can use the header.
set(ENGINE_TEST_COMPILE_OPTIONS -O0 -g1)
set(ENGINE_TEST_UNITY_BATCH 8)

# engine_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library per source folder; includes are rooted at the repository top ("core/log/Console.h").
function(engine_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ENGINE_WARNINGS})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# engine_test(<name> SOURCES ... DEPS ... [LABELS ...] [RESOURCE_LOCK <name>])
# One GoogleTest executable per source folder, registered test by test with CTest.
function(engine_test name)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ENGINE_WARNINGS} ${ENGINE_TEST_COMPILE_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} engine_testsupport GTest::gtest GTest::gmock)
  # An executable with the script packages installs them at start, as the program does.
  if("${ARG_DEPS}" MATCHES "engine_bindings")
    target_link_libraries(${name} PRIVATE engine_test_script_packages)
  endif()
  # Every test source includes GoogleTest: all executables share the test library's precompiled
  # header (one copy of about 100 MB per build instead of one per executable).
  # SDL's flags define _REENTRANT in half the executables; a header is used only where the macros it
  # was built with match, so every test defines it.
  target_compile_definitions(${name} PRIVATE _REENTRANT)
  target_precompile_headers(${name} REUSE_FROM engine_testsupport)
  # Test sources are compiled in batches: each batch parses the engine headers once.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ENGINE_TEST_UNITY_BATCH})
  # WORKING_DIRECTORY and TIMEOUT are keywords of gtest_discover_tests itself: only test properties go
  # after PROPERTIES.
  set(props TIMEOUT 120)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  # Tests that share something outside their own folders (a machine-wide name) run one at a time.
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 60
                       PROPERTIES ${props})
endfunction()
