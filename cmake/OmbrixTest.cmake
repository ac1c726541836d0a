# One line per test executable:
#   ombrix_add_test(NAME unit_foo SOURCES a.cpp b.cpp LIBS ombrix_core [LABELS unit])
find_package(GTest REQUIRED)
include(GoogleTest)

function(ombrix_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    # gtest_discover_tests loses all but the first item of a list-valued property, so a test has
    # one label; "ctest -L" takes a regular expression: "net-threads" answers -L net and -L threads.
    list(LENGTH T_LABELS count)
    if(count GREATER 1)
        message(FATAL_ERROR "${T_NAME}: one label only (join words with '-')")
    endif()
    gtest_discover_tests(${T_NAME} PROPERTIES LABELS "${T_LABELS}" DISCOVERY_TIMEOUT 60)
endfunction()
