find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

# hesha_library(NAME SOURCES... [DEPS libs...])
# A library whose headers are included by path from the project root
# ("platform/base/run_loop.h", "src/Network/Account.h").
function(hesha_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# hesha_test(NAME SOURCES... DEPS libs...)
# One test program per library; each GoogleTest case becomes a ctest test.
function(hesha_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} hesha_test_support GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "HESHA_RESOURCES=${PROJECT_SOURCE_DIR}/resources;HESHA_GENERATED=${CMAKE_BINARY_DIR}/generated")
endfunction()
include(GoogleTest)
