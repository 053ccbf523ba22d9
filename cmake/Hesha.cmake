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

# The test programs with suites labelled "shipped" (hesha_test's SHIPPED):
# those whose code under test runs otherwise without the sanitizers, which
# `./hesha test` also builds optimised and runs there.
add_custom_target(hesha_shipped_tests)

# hesha_add_suites(TARGET [TIMEOUT s] [COST c] [ENVIRONMENT VAR=value...] [SHIPPED Suite...])
# Each GoogleTest suite of the program becomes a ctest test named "Suite.*",
# run in a process of its own (cmake/HeshaSuites.cmake). The suites are
# listed when ctest starts, again whenever the program is rebuilt. Those
# named in SHIPPED carry the label "shipped".
function(hesha_add_suites target)
  cmake_parse_arguments(ARG "" "TIMEOUT;COST" "ENVIRONMENT;SHIPPED" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"set(SUITES_EXE [==[$<TARGET_FILE:${target}>]==])
set(SUITES_FILE [==[${base}_tests.cmake]==])
if(EXISTS \"\${SUITES_EXE}\")
  if(NOT EXISTS \"\${SUITES_FILE}\" OR NOT \"\${SUITES_FILE}\" IS_NEWER_THAN \"\${SUITES_EXE}\"
     OR NOT \"\${SUITES_FILE}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    set(SUITES_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
    set(SUITES_ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])
    set(SUITES_TIMEOUT [==[${ARG_TIMEOUT}]==])
    set(SUITES_COST [==[${ARG_COST}]==])
    set(SUITES_SHIPPED [==[${ARG_SHIPPED}]==])
    include([==[${PROJECT_SOURCE_DIR}/cmake/HeshaSuites.cmake]==])
  endif()
  include(\"\${SUITES_FILE}\")
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
  if(ARG_SHIPPED)
    add_dependencies(hesha_shipped_tests ${target})
  endif()
endfunction()

# hesha_test(NAME SOURCES... DEPS libs... [SHIPPED Suite...])
# One test program per library; each of its GoogleTest suites is a ctest test.
# SHIPPED names the suites that test code the sanitizer build compiles
# otherwise (a limit the sanitizers switch off): they run in the optimised
# build too.
function(hesha_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;SHIPPED" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} hesha_test_support GTest::gmock)
  hesha_add_suites(${name}
    ENVIRONMENT "HESHA_RESOURCES=${PROJECT_SOURCE_DIR}/resources" "HESHA_GENERATED=${CMAKE_BINARY_DIR}/generated"
    SHIPPED ${ARG_SHIPPED})
endfunction()

# hesha_fuzzer(NAME SOURCES... DEPS libs... [RUNS n])
# A fuzz target (fuzz_NAME): its sources define LLVMFuzzerTestOneInput, its
# seeds are tests/fuzz/corpus/NAME/. Built for libFuzzer when HESHA_FUZZ is
# on; otherwise with the replay driver, and ctest runs it over its seeds and
# RUNS (default 2000) inputs mutated from them with a fixed seed.
function(hesha_fuzzer name)
  cmake_parse_arguments(ARG "" "RUNS" "SOURCES;DEPS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  set(corpus ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  if(HESHA_FUZZ)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    if(NOT ARG_RUNS)
      set(ARG_RUNS 2000)
    endif()
    target_link_libraries(fuzz_${name} PRIVATE hesha_fuzz_replay)
    add_test(NAME fuzz.${name} COMMAND fuzz_${name} -runs=${ARG_RUNS} -seed=1 ${corpus}
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(fuzz.${name} PROPERTIES
      ENVIRONMENT "HESHA_RESOURCES=${PROJECT_SOURCE_DIR}/resources;HESHA_GENERATED=${CMAKE_BINARY_DIR}/generated")
  endif()
endfunction()
