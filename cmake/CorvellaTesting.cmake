include(GoogleTest)

# A test program's own code, under the sanitizers, is checked for everything the engine is except a
# null or misaligned pointer behind each member access. At -O0 those two checks are written out at
# every access of every GoogleTest macro and fixture, and took 15-30 % of a suite's compile time. The
# engine's code keeps both, and a null pointer a test dereferences still stops it (SIGSEGV, reported
# by the address sanitizer with its stack).
function(corvella_test_sanitizer_options target)
    if(CORVELLA_SANITIZE)
        target_compile_options(${target} PRIVATE -fno-sanitize=alignment,null)
    endif()
endfunction()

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
    corvella_test_sanitizer_options(corvella_test_pch)
    target_precompile_headers(corvella_test_pch PRIVATE
        <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> ${CORVELLA_JSON_INSTANCES_HEADER}
        <string> <string_view> <vector> <optional> <expected> <memory> <functional> <filesystem> <map>)
endfunction()

# One CTest case per test of <target> that <filter> selects, each with these properties. A
# DISABLED_ test is a child program another test of the suite starts itself: every filter leaves it
# out, so it is no CTest case.
function(corvella_discover_cases target filter label timeout environment run_serial)
    if(NOT timeout)
        set(timeout 120)
    endif()
    set(props LABELS ${label} TIMEOUT ${timeout})
    if(environment)
        list(APPEND props ENVIRONMENT "${environment}")
    endif()
    if(run_serial)
        list(APPEND props RUN_SERIAL ON)
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "${filter}"
        PROPERTIES ${props})
endfunction()

# corvella_add_test(NAME storage_tests LABEL storage SOURCES a_test.cpp ... [LIBS extra...] [OWN_FLAGS]
#                   [SEPARATE] [RUN_SERIAL] [TIMEOUT seconds] [ENVIRONMENT VAR=value ...]
#                   [COSTS Suite.Case=seconds ...]
#                   [CASES LABEL net SUITES Suite ... [TIMEOUT seconds] [ENVIRONMENT ...] [RUN_SERIAL]] ...)
# One GoogleTest executable; every TEST becomes a CTest case carrying LABEL. OWN_FLAGS: the target is
# compiled with other code-generation flags (Qt's -fPIC) and cannot share the precompiled header.
# COSTS: the seconds of the suite's long cases in a full run on two cores, given to CTest as their COST
# so that it starts them among the first where a new build has no timing history (started last, a
# long case leaves one slot working alone at the end).
# CASES: the cases of the named test suites carry that group's label, timeout, environment and serial
# flag instead of the program's; every suite no group names carries the program's. Suites of unlike
# cases (unit, storage, against the peers) so share one program, whose files pay once for the
# templates they all instantiate, and one link.
function(corvella_add_test)
    # The arguments up to the first CASES are the program's; each CASES starts a group of its own.
    set(own "")
    set(groups 0)
    foreach(argument IN LISTS ARGN)
        if(argument STREQUAL "CASES")
            math(EXPR groups "${groups} + 1")
            set(group_${groups} "")
        elseif(groups EQUAL 0)
            list(APPEND own "${argument}")
        else()
            list(APPEND group_${groups} "${argument}")
        endif()
    endforeach()
    cmake_parse_arguments(T "OWN_FLAGS;SEPARATE;RUN_SERIAL" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT;COSTS"
                          ${own})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    corvella_test_sanitizer_options(${T_NAME})
    if(NOT T_OWN_FLAGS)
        corvella_test_precompiled_headers()
        target_precompile_headers(${T_NAME} REUSE_FROM corvella_test_pch)
        # A suite's files compiled together, thirty-two at a time: the coroutine and fixture templates
        # they share are instantiated once per batch instead of once per file, which halves the
        # suites' compile time. SEPARATE keeps a suite's files apart where their names collide.
        list(LENGTH T_SOURCES count)
        if(NOT T_SEPARATE AND count GREATER 1)
            set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 32)
            # A fixture in a file's anonymous namespace is right for that file, included or not.
            target_compile_options(${T_NAME} PRIVATE -Wno-subobject-linkage)
        elseif(T_SEPARATE)
            # Also where a build compiles every other target's files together (CMAKE_UNITY_BUILD).
            set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD OFF)
        endif()
    endif()
    # The groups' filters, and what the program's own cases leave out: a suite's cases, those of its
    # instantiations (Prefix/Suite.Case/0) and of its types (Suite/0.Case).
    set(named "")
    set(left_out "")
    set(group 0)
    while(group LESS groups)
        math(EXPR group "${group} + 1")
        cmake_parse_arguments(G "RUN_SERIAL" "LABEL;TIMEOUT" "SUITES;ENVIRONMENT" ${group_${group}})
        if(NOT G_LABEL OR NOT G_SUITES OR G_UNPARSED_ARGUMENTS)
            message(FATAL_ERROR "${T_NAME}: a CASES group takes LABEL, SUITES and optionally TIMEOUT, "
                                "ENVIRONMENT, RUN_SERIAL (${group_${group}})")
        endif()
        set(patterns "")
        foreach(suite IN LISTS G_SUITES)
            if(suite IN_LIST named)
                message(FATAL_ERROR "${T_NAME}: suite ${suite} is named by two CASES groups")
            endif()
            list(APPEND named ${suite})
            list(APPEND patterns "${suite}.*" "${suite}/*.*" "*/${suite}.*" "*/${suite}/*.*")
        endforeach()
        list(APPEND left_out ${patterns})
        list(JOIN patterns ":" patterns)
        corvella_discover_cases(${T_NAME} "${patterns}-*.DISABLED_*" "${G_LABEL}" "${G_TIMEOUT}"
                                "${G_ENVIRONMENT}" "${G_RUN_SERIAL}")
    endwhile()
    list(PREPEND left_out "*.DISABLED_*")
    list(JOIN left_out ":" left_out)
    corvella_discover_cases(${T_NAME} "-${left_out}" "${T_LABEL}" "${T_TIMEOUT}" "${T_ENVIRONMENT}"
                            "${T_RUN_SERIAL}")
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
