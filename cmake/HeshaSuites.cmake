# Run by ctest (see hesha_add_suites in Hesha.cmake): lists a GoogleTest
# program's suites and writes one ctest test per suite to SUITES_FILE.
#
# Each suite runs in a process of its own with --gtest_filter=Suite.*: under
# the sanitizers a process's start and its leak check at exit cost more than
# most cases, so one process a case spent most of the suite's time starting.
# Every case still runs, and a failing one is named in the test's output
# ("[  FAILED  ] Suite.Case").
#
# Inputs: SUITES_EXE, SUITES_DIR (working directory), SUITES_FILE,
# SUITES_ENVIRONMENT (a list), SUITES_TIMEOUT and SUITES_COST (may be empty),
# SUITES_SHIPPED (the suites labelled "shipped"; a list, may be empty).

execute_process(
  COMMAND "${SUITES_EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${SUITES_DIR}"
  TIMEOUT 120
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${SUITES_EXE} failed (${result}):\n${listing}")
endif()

# Suites and their enabled cases, in the program's order.
set(suites "")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} 0)
  elseif(line MATCHES "^  ([^ ]+)" AND DEFINED suite)
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
    endif()
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  set(cases ${cases_${suite}})
  set(name "${suite}.*")
  string(APPEND script "add_test([==[${name}]==] [==[${SUITES_EXE}]==] [==[--gtest_filter=${suite}.*]==])\n")
  # A suite's time-out grows with its cases; its cost (bigger suites start
  # first) too, unless the caller gave its own.
  set(timeout "${SUITES_TIMEOUT}")
  if(NOT timeout)
    math(EXPR timeout "300 + 60 * (${cases} - 1)")
    if(cases EQUAL 0)
      set(timeout 300)
    endif()
  endif()
  set(cost "${SUITES_COST}")
  if(NOT cost)
    set(cost ${cases})
  endif()
  string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${SUITES_DIR}]==]"
         " TIMEOUT ${timeout} COST ${cost} ENVIRONMENT [==[${SUITES_ENVIRONMENT}]==])\n")
  if(cases EQUAL 0)
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
  endif()
  list(FIND SUITES_SHIPPED "${suite}" shipped)  # not IN_LIST: ctest reads this under the old policies
  if(NOT shipped EQUAL -1)
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES LABELS shipped)\n")
  endif()
endforeach()
file(WRITE "${SUITES_FILE}" "${script}")
