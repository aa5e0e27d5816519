include(GoogleTest)

# GoogleTest, GoogleMock and nlohmann/json cost about three seconds to parse in every test file, more
# than most tests themselves; one precompiled header, built once, serves every test executable.
# Created on first use so that it sees the same compile options as the tests.
function(corvella_test_precompiled_headers)
    if(TARGET corvella_test_pch)
        return()
    endif()
    # An executable, so that the header is compiled as position-independent executable code like
    # the tests that reuse it (GCC refuses a header built with other -fpie/-fpic settings).
    set(source ${CMAKE_BINARY_DIR}/corvella_test_pch.cpp)
    file(WRITE ${source} "int main() { return 0; }\n")
    add_executable(corvella_test_pch ${source})
    # The engine library brings the definitions every engine test is compiled with (GCC refuses a
    # header built under other macro definitions), and its lowest floor the JSON members that the
    # header declares in a debug build (CorvellaJsonInstances.h).
    target_link_libraries(corvella_test_pch PRIVATE corvella_core GTest::gtest GTest::gmock)
    target_precompile_headers(corvella_test_pch PRIVATE
        <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> ${CORVELLA_JSON_INSTANCES_HEADER}
        <string> <string_view> <vector> <optional> <expected> <memory> <functional> <filesystem> <map>)
endfunction()

# corvella_add_test(NAME storage_tests LABEL storage SOURCES a_test.cpp ... [LIBS extra...] [OWN_FLAGS]
#                   [SEPARATE] [RUN_SERIAL] [COSTS Suite.Case=seconds ...])
# One GoogleTest executable; every TEST becomes a CTest case carrying LABEL. OWN_FLAGS: the target is
# compiled with other code-generation flags (Qt's -fPIC) and cannot share the precompiled header.
# COSTS: the seconds of the suite's long cases in a full run on two cores, given to CTest as their COST
# so that it starts them among the first where a new build has no timing history (started last, a
# long case leaves one slot working alone at the end).
function(corvella_add_test)
    cmake_parse_arguments(T "OWN_FLAGS;SEPARATE;RUN_SERIAL" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT;COSTS"
                          ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    if(NOT T_OWN_FLAGS)
        corvella_test_precompiled_headers()
        target_precompile_headers(${T_NAME} REUSE_FROM corvella_test_pch)
        # A suite's files compiled together, sixteen at a time: the coroutine and fixture templates
        # they share are instantiated once per batch instead of once per file, which halves the
        # suites' compile time. SEPARATE keeps a suite's files apart where their names collide.
        list(LENGTH T_SOURCES count)
        if(NOT T_SEPARATE AND count GREATER 1)
            set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
            # A fixture in a file's anonymous namespace is right for that file, included or not.
            target_compile_options(${T_NAME} PRIVATE -Wno-subobject-linkage)
        elseif(T_SEPARATE)
            # Also where a build compiles every other target's files together (CMAKE_UNITY_BUILD).
            set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD OFF)
        endif()
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set(props LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
    if(T_ENVIRONMENT)
        list(APPEND props ENVIRONMENT "${T_ENVIRONMENT}")
    endif()
    if(T_RUN_SERIAL)
        list(APPEND props RUN_SERIAL ON)
    endif()
    # A DISABLED_ test is a child program another test of the suite starts itself: no CTest case.
    gtest_discover_tests(${T_NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "-*.DISABLED_*"
        PROPERTIES ${props})
    if(T_COSTS)
        # The cases exist only once CTest has read the discovered list: the costs follow it, in a
        # script CTest reads after that list (a name it does not hold is passed over).
        set(costs "")
        foreach(cost IN LISTS T_COSTS)
            string(REPLACE "=" ";" cost "${cost}")
            list(GET cost 0 name)
            list(GET cost 1 seconds)
            string(APPEND costs "set_tests_properties([=[${name}]=] PROPERTIES COST ${seconds})\n")
        endforeach()
        set(script "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_costs.cmake")
        file(WRITE "${script}" "${costs}")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
    endif()
endfunction()

# corvella_test_classes(<target>): a program of several Qt Test classes, one per file, each behind a
# function its main names (Corvella/tests/support/TestClasses.h); every CTest case names its class.
# Moc'd in its own files; where a build compiles a target's files together, each file's helpers
# and class sit in a namespace of the file's own, whose fixtures from an anonymous namespace are
# right for that file, included or not.
function(corvella_test_classes target)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()
