# Helpers shared by every folder of the project.

set(ENGINE_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
    $<$<COMPILE_LANGUAGE:CXX>:-Wno-invalid-offsetof>)

# Test code is built without optimisation and with line tables only: it is most of the build's compile
# time, and the engine libraries it tests keep the build type's flags. The test support library that
# makes the shared precompiled header takes the same flags, so that every test can use the header.
set(ENGINE_TEST_COMPILE_OPTIONS -O0 -g1)
set(ENGINE_TEST_UNITY_BATCH 8)

# The flags every engine library compiles with beyond the build's own: a precompiled header is used
# only where they match the ones it was made with.
function(engine_library_flags name)
  target_compile_options(${name} PRIVATE ${ENGINE_WARNINGS})
  # Position-independent for the shared test library; calls inside the engine stay direct and inlinable.
  if(CMAKE_POSITION_INDEPENDENT_CODE)
    target_compile_options(${name} PRIVATE -fno-semantic-interposition)
  endif()
  # SDL's flags define _REENTRANT in some libraries; every library defines it so that all match.
  target_compile_definitions(${name} PRIVATE _REENTRANT)
endfunction()

# The standard library's headers the engine's sources include most, precompiled for the libraries and
# the tests.
set(ENGINE_STD_PCH_HEADERS
    <algorithm> <array> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <limits>
    <memory> <mutex> <string> <string_view> <type_traits> <utility> <vector>)

# engine_precompiled_header(<name> <headers>...): a library that only makes the precompiled header the
# engine libraries reuse (engine_library).
function(engine_precompiled_header name)
  set(stub ${CMAKE_BINARY_DIR}/${name}.cpp)
  file(WRITE ${stub} "// The precompiled header's own source.\n")
  add_library(${name} STATIC ${stub})
  engine_library_flags(${name})
  target_precompile_headers(${name} PRIVATE ${ARGN})
  set_property(GLOBAL PROPERTY ENGINE_PRECOMPILED_HEADER ${name})
endfunction()

# engine_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library per source folder; includes are rooted at the repository top ("core/log/Console.h").
function(engine_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  engine_library_flags(${name})
  get_property(pch GLOBAL PROPERTY ENGINE_PRECOMPILED_HEADER)
  if(pch)
    target_precompile_headers(${name} REUSE_FROM ${pch})
  endif()
  set_property(GLOBAL APPEND PROPERTY ENGINE_ALL_LIBRARIES ${name})
  # The shared test library links the same outside libraries from the top folder: their imported
  # targets must be seen there.
  foreach(dep IN LISTS ARG_DEPS ARG_PRIVATE_DEPS)
    if(TARGET ${dep})
      get_target_property(imported ${dep} IMPORTED)
      get_target_property(global ${dep} IMPORTED_GLOBAL)
      get_target_property(home ${dep} SOURCE_DIR)
      if(imported AND NOT global AND home STREQUAL CMAKE_CURRENT_SOURCE_DIR)
        set_target_properties(${dep} PROPERTIES IMPORTED_GLOBAL TRUE)
      endif()
    endif()
  endforeach()
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# engine_shared_library(<name>): one shared library of the objects of every engine library, linked with
# what they link outside the engine. Made once every engine library exists.
function(engine_shared_library name)
  get_property(libraries GLOBAL PROPERTY ENGINE_ALL_LIBRARIES)
  add_library(${name} SHARED)
  set(external)
  foreach(library IN LISTS libraries)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${library}>)
    target_include_directories(${name} PUBLIC $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
    get_target_property(deps ${library} LINK_LIBRARIES)
    foreach(dep IN LISTS deps)
      if(dep AND NOT dep IN_LIST libraries)
        list(APPEND external ${dep})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES external)
  target_link_libraries(${name} PUBLIC ${external})
  # Every symbol the engine needs is resolved when the library is linked, not when a test starts.
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  set_property(GLOBAL PROPERTY ENGINE_SHARED_LIBRARY ${name})
endfunction()

# engine_link_engine(<target> <scope> <libraries...>): links the libraries, the engine's ones through the
# shared library where it exists (never both, or a program holds two copies of every global).
function(engine_link_engine target scope)
  get_property(shared GLOBAL PROPERTY ENGINE_SHARED_LIBRARY)
  get_property(libraries GLOBAL PROPERTY ENGINE_ALL_LIBRARIES)
  set(mapped)
  foreach(dep IN LISTS ARGN)
    if(shared AND dep IN_LIST libraries)
      list(APPEND mapped ${shared})
    else()
      list(APPEND mapped ${dep})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES mapped)
  target_link_libraries(${target} ${scope} ${mapped})
endfunction()

# engine_test(<name> SOURCES ... DEPS ... [LABELS ...] [RESOURCE_LOCK <name>])
# One GoogleTest executable per source folder, registered test by test with CTest.
function(engine_test name)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ENGINE_WARNINGS} ${ENGINE_TEST_COMPILE_OPTIONS})
  engine_link_engine(${name} PRIVATE ${ARG_DEPS})
  target_link_libraries(${name} PRIVATE engine_testsupport GTest::gtest GTest::gmock)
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
  # The compiler's default (position-independent executables), as the shared header was made with.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  # WORKING_DIRECTORY and TIMEOUT are keywords of gtest_discover_tests itself: only test properties go
  # after PROPERTIES. A test's waits for a program end at its budget (tests/support/TestDeadline.h, 600 s),
  # well inside the limit of a GL test; other tests wait for nothing outside.
  if("gl" IN_LIST ARG_LABELS)
    set(props TIMEOUT 900)
    # llvmpipe starts a rasteriser thread per core in every context: tests side by side share the cores.
    set(env ENVIRONMENT LP_NUM_THREADS=2)
  else()
    set(props TIMEOUT 300)
    set(env)
  endif()
  list(APPEND props ${env})
  # Tests that share something outside their own folders (a machine-wide name) run one at a time.
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 60
                       PROPERTIES ${props})
  # The labels go on the discovered tests from a script of their own that ctest reads after the
  # discovery's: passed as discovery properties, a second label became a property's name and was lost.
  if(ARG_LABELS)
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_file}
         "foreach(test IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${ARG_LABELS}\")\nendforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
  # The whole program in one process (label "whole"): its tests must give the same results after one
  # another, in any order (tools/run-tests shuffles them), as each alone.
  add_test(NAME ${name}.whole COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name}.whole PROPERTIES LABELS "whole;${ARG_LABELS}" TIMEOUT 3600 ${env})
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${name}.whole PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
endfunction()
