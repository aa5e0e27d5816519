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

# How many of CTest's slots a case takes (its PROCESSORS). scripts/test gives CTest slots a processor
# (CORVELLA_COMPUTE_SLOTS of them), so that a case that computes all the time (a suite of its own
# code, a view test drawing its window) takes a processor's worth, and a case that mostly waits on a
# server, a display or a timer (against the peers, end to end, a walk: two thirds of their time idle)
# takes one: while such cases run, more of them run beside each other, and the processors stay busy
# instead of waiting with them. Cases added with add_test say theirs where their labels are set
# (PROCESSORS ${CORVELLA_COMPUTE_SLOTS} beside the labels app and unit; a case of labels e2e, walk or
# net keeps CTest's one).
#
# On many processors two slots each, and at most four more (scripts/test), are enough: the waiting
# cases fill what the computing ones leave, and each waiting case holds its own servers and display.
# On fewer than four, where that cap does not bind, two a processor left about a quarter of the
# processors idle while walks ran (two of them on a processor, each busy a third of its time): three
# slots each let three waiting cases share a processor while a computing one still has it alone.
#
# The local model's helper runs llama.cpp on half the processors it may use, at least one, and those
# threads spin while they wait for each other: beside a full machine's other work the hundred plans
# took over 300 s where alone they take 11. A case that runs the helper takes the slots of those
# processors (a processor's worth each, as every case that computes), so that where the helper has
# several threads little runs beside it, while on two processors (one thread, nothing to wait for) a
# case still does.
execute_process(COMMAND nproc OUTPUT_VARIABLE corvella_processors OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT corvella_processors MATCHES "^[0-9]+$")
    set(corvella_processors 1)
endif()
if(corvella_processors LESS 4)
    set(CORVELLA_COMPUTE_SLOTS 3)
else()
    set(CORVELLA_COMPUTE_SLOTS 2)
endif()
math(EXPR CORVELLA_LOCAL_MODEL_SLOTS "${CORVELLA_COMPUTE_SLOTS} * (${corvella_processors} / 2)")
if(CORVELLA_LOCAL_MODEL_SLOTS LESS CORVELLA_COMPUTE_SLOTS)
    set(CORVELLA_LOCAL_MODEL_SLOTS ${CORVELLA_COMPUTE_SLOTS})
endif()
function(corvella_test_weight out labels)
    set(weight ${CORVELLA_COMPUTE_SLOTS})
    foreach(light IN ITEMS net e2e walk)
        if(light IN_LIST labels)
            set(weight 1)
        endif()
    endforeach()
    set(${out} ${weight} PARENT_SCOPE)
endfunction()

# One CTest case per test of <target> that <filter> selects, each with these properties. A
# DISABLED_ test is a child program another test of the suite starts itself: every filter leaves it
# out, so it is no CTest case.
function(corvella_discover_cases target filter label timeout environment local_model)
    if(NOT timeout)
        set(timeout 120)
    endif()
    corvella_test_weight(weight "${label}")
    if(local_model)
        set(weight ${CORVELLA_LOCAL_MODEL_SLOTS})
    endif()
    set(props LABELS ${label} TIMEOUT ${timeout} PROCESSORS ${weight})
    if(environment)
        list(APPEND props ENVIRONMENT "${environment}")
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "${filter}"
        PROPERTIES ${props})
endfunction()

# corvella_add_test(NAME storage_tests LABEL storage SOURCES a_test.cpp ... [LIBS extra...] [OWN_FLAGS]
#                   [SEPARATE] [LOCAL_MODEL] [TIMEOUT seconds] [ENVIRONMENT VAR=value ...]
#                   [COSTS Suite.Case=seconds ...]
#                   [CASES LABEL net SUITES Suite ... [TIMEOUT seconds] [ENVIRONMENT ...] [LOCAL_MODEL]] ...)
# One GoogleTest executable; every TEST becomes a CTest case carrying LABEL. OWN_FLAGS: the target is
# compiled with other code-generation flags (Qt's -fPIC) and cannot share the precompiled header.
# COSTS: the seconds of the suite's long cases in a full run on two cores, given to CTest as their COST
# so that it starts them among the first where a new build has no timing history (started last, a
# long case leaves one slot working alone at the end). LOCAL_MODEL: its cases run the local model's
# helper, and take the slots its threads need (CORVELLA_LOCAL_MODEL_SLOTS above).
# CASES: the cases of the named test suites carry that group's label, timeout, environment and
# LOCAL_MODEL flag instead of the program's; every suite no group names carries the program's. Suites of unlike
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
    cmake_parse_arguments(T "OWN_FLAGS;SEPARATE;LOCAL_MODEL" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT;COSTS"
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
        cmake_parse_arguments(G "LOCAL_MODEL" "LABEL;TIMEOUT" "SUITES;ENVIRONMENT" ${group_${group}})
        if(NOT G_LABEL OR NOT G_SUITES OR G_UNPARSED_ARGUMENTS)
            message(FATAL_ERROR "${T_NAME}: a CASES group takes LABEL, SUITES and optionally TIMEOUT, "
                                "ENVIRONMENT, LOCAL_MODEL (${group_${group}})")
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
                                "${G_ENVIRONMENT}" "${G_LOCAL_MODEL}")
    endwhile()
    list(PREPEND left_out "*.DISABLED_*")
    list(JOIN left_out ":" left_out)
    corvella_discover_cases(${T_NAME} "-${left_out}" "${T_LABEL}" "${T_TIMEOUT}" "${T_ENVIRONMENT}"
                            "${T_LOCAL_MODEL}")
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
