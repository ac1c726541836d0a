# One line per test executable:
#   ombrix_add_test(NAME unit_foo SOURCES a.cpp b.cpp LIBS ombrix_core [LABELS unit])
find_package(GTest REQUIRED)
include(GoogleTest)

function(ombrix_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    gtest_discover_tests(${T_NAME}
        PROPERTIES LABELS "${T_LABELS}"
        ENVIRONMENT "OMBRIX_BUILD_DIR=${PROJECT_BINARY_DIR};OMBRIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        DISCOVERY_TIMEOUT 60)
endfunction()
