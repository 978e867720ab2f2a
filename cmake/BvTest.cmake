# bv_add_test_folder(<name> LIBS <libs...>)
# Builds every *.cpp directly in the calling test folder (subfolders may hold helper
# programs that the folder builds itself) into one GoogleTest program and
# registers it as one CTest target named after the folder.
find_package(GTest REQUIRED)
function(bv_add_test_folder name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  add_test(NAME ${name} COMMAND ${name}_tests --gtest_brief=1)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 900)
  endif()
  if(BV_SANITIZE MATCHES "thread")
    # ThreadSanitizer runs the same work several times slower.
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 4")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "BV_BACKEND=headless;BV_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(BV_SANITIZE)
    # What the system libraries keep or share behind the sanitizers' backs is
    # suppressed for every folder alike; the programs the tests start inherit it.
    # ThreadSanitizer keeps the longest history it can, so that the earlier side of a
    # report still has its stack: a library's suppression can only match a stack.
    set(supp ${CMAKE_SOURCE_DIR}/tests/sanitizers)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${supp}/lsan.supp:print_suppressions=0"
      "TSAN_OPTIONS=suppressions=${supp}/tsan.supp:second_deadlock_stack=1:history_size=7"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
endfunction()
