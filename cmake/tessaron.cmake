# Helpers that keep each library folder's CMakeLists.txt to a few lines.
#
# tessaron_library(NAME DEPS ... [PRIVATE_DEPS ...] [TEST_DEPS ...] [TEST_LOCK FILTER]) builds libs/NAME into the static library tessaron_NAME
# from every *.cpp below the folder except the *_test.cpp files and those in testing/ folders, and
# one test executable tessaron_NAME_tests from the *_test.cpp files. What testing/ folders hold (fakes,
# test servers, scenes) becomes tessaron_NAME_testing, linked only into tests and bench tools. Test suites whose name ends in "Integration" start real
# services and are labelled integration; all others are labelled unit.
#
# Each integration test starts its own services, privately, so nothing they share forbids running
# them side by side. What does is time: a real sound server fed by a starved client drops audio
# that no counter reports, and the program's window has readiness limits. So the integration tests
# that play or capture sound or open the program's window run one at a time, under the
# machine_sound_libraries lock, each holding half of the default eight test slots so that the
# tests beside it leave the sound server and the program's threads cores of their own. The
# integration tests matching PARALLEL_INTEGRATION (a gtest filter) need neither a sound server nor
# a quiet machine, and run beside anything.

# Unit tests whose suites match TEST_LOCK (a gtest filter) take the lock "machine_sound_libraries"
# and run one at a time: they load the machine's sound libraries, and the first libjack client to
# open JACK's metadata database creates it in /dev/shm, where a second one attaching meanwhile makes
# Berkeley DB print to the terminal.
function(tessaron_register_tests target)
  cmake_parse_arguments(ARG "" "TEST_LOCK;PARALLEL_INTEGRATION" "" ${ARGN})
  set(environment "")
  if(TESSARON_SANITIZE STREQUAL "thread")
    set(environment ENVIRONMENT "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan_system_libraries.supp")
  elseif(TESSARON_SANITIZE STREQUAL "address")
    set(environment ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan_system_libraries.supp")
  endif()
  if(ARG_TEST_LOCK)
    gtest_discover_tests(${target}
      TEST_FILTER "${ARG_TEST_LOCK}-*Integration.*"
      PROPERTIES LABELS unit TIMEOUT 300 RESOURCE_LOCK machine_sound_libraries ${environment}
      DISCOVERY_TIMEOUT 60)
    set(unlocked "*-*Integration.*:${ARG_TEST_LOCK}")
  else()
    set(unlocked "-*Integration.*")
  endif()
  gtest_discover_tests(${target}
    TEST_FILTER "${unlocked}"
    PROPERTIES LABELS unit TIMEOUT 300 ${environment}
    DISCOVERY_TIMEOUT 60)
  if(ARG_PARALLEL_INTEGRATION)
    gtest_discover_tests(${target}
      TEST_FILTER "${ARG_PARALLEL_INTEGRATION}"
      PROPERTIES LABELS integration TIMEOUT 600 ${environment}
      DISCOVERY_TIMEOUT 60)
    set(sounding "*Integration.*-${ARG_PARALLEL_INTEGRATION}")
  else()
    set(sounding "*Integration.*")
  endif()
  gtest_discover_tests(${target}
    TEST_FILTER "${sounding}"
    PROPERTIES LABELS integration TIMEOUT 600 RESOURCE_LOCK machine_sound_libraries PROCESSORS 4 ${environment}
    DISCOVERY_TIMEOUT 60)
endfunction()

function(tessaron_library name)
  cmake_parse_arguments(ARG "" "TEST_LOCK" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(sources ${all_sources})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  set(testing_sources ${sources})
  list(FILTER sources EXCLUDE REGEX "/testing/")
  list(FILTER testing_sources INCLUDE REGEX "/testing/")
  set(tests ${all_sources})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")

  set(target tessaron_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/libs)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/libs)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  add_library(tessaron::${name} ALIAS ${target})
  set_property(GLOBAL APPEND PROPERTY TESSARON_LIBRARIES ${target})

  if(testing_sources)
    add_library(${target}_testing STATIC ${testing_sources})
    target_link_libraries(${target}_testing PUBLIC ${target})
  else()
    add_library(${target}_testing INTERFACE)
    target_link_libraries(${target}_testing INTERFACE ${target})
  endif()
  add_library(tessaron::${name}_testing ALIAS ${target}_testing)
  set_property(GLOBAL APPEND PROPERTY TESSARON_TESTING_LIBRARIES ${target}_testing)

  if(tests)
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${target} ${target}_testing ${ARG_TEST_DEPS} GTest::gtest GTest::gmock
      GTest::gtest_main)
    target_compile_definitions(${target}_tests PRIVATE
      TESSARON_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      TESSARON_BINARY_DIR="${CMAKE_BINARY_DIR}")
    tessaron_register_tests(${target}_tests TEST_LOCK "${ARG_TEST_LOCK}")
  endif()
endfunction()
