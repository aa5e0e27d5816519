# In the debug build, the application's test and benchmark programs load the application as one
# shared library instead of each carrying it: about a hundred programs of 49 MB each were four of
# the build folder's six gigabytes, and each link copied the whole application again. The program
# itself, and every program of the release build (whose benchmarks measure what ships), keep the
# static libraries.
set(CORVELLA_APP_PARTS corvella_app corvella_appplugin corvella_model corvella_platform)

# corvella_share_app_library(<folder>...): makes corvella_app_shared and has every program under the
# folders that links the application library link it instead. A program of the model alone keeps
# its static libraries: it would otherwise load Qt Quick and the web engine each time it starts,
# and the model's suites start one process per case. Called once every target exists, after the
# precompiled headers are shared (which look for corvella_app among a program's libraries).
function(corvella_share_app_library)
    set(source ${CMAKE_BINARY_DIR}/corvella_app_shared.cpp)
    if(NOT EXISTS ${source})
        file(WRITE ${source} "// The application's libraries, whole, in one shared library for the tests.\n")
    endif()
    add_library(corvella_app_shared SHARED ${source})
    # Every object of every part, not only those something in the library calls: the programs call
    # the rest. The QML module's resources and cached byte code come along as the parts' objects.
    # Each archive is named once, ahead of everything: the parts name each other on the link line
    # again, and a whole archive read twice defines everything twice.
    set(archives)
    foreach(part ${CORVELLA_APP_PARTS})
        list(APPEND archives $<TARGET_FILE:${part}>)
    endforeach()
    target_link_options(corvella_app_shared PRIVATE
        "LINKER:--whole-archive" ${archives} "LINKER:--no-whole-archive")
    target_link_libraries(corvella_app_shared PRIVATE ${CORVELLA_APP_PARTS})
    # What a program needs to compile against the parts and to start: their headers and definitions,
    # and the shared libraries they link publicly. The static engine bindings (corvella_ffi) are in
    # the library already; the programs get their headers only, so no second copy of them is linked.
    target_include_directories(corvella_app_shared INTERFACE
        ${PROJECT_SOURCE_DIR}/Corvella ${PROJECT_SOURCE_DIR}/ffi/include)
    target_compile_definitions(corvella_app_shared INTERFACE QT_NO_EMIT)
    target_link_libraries(corvella_app_shared INTERFACE corvella_engine_contract Threads::Threads
        Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Qml Qt6::Quick Qt6::QuickControls2 Qt6::DBus Qt6::Network
        Qt6::PrintSupport Qt6::WebEngineQuick Qt6::WebEngineCore Qt6::WebChannel)

    set(programs corvella_app_test_pch)
    foreach(dir ${ARGN})
        corvella_targets_below(${dir} targets)
        list(APPEND programs ${targets})
    endforeach()
    foreach(target ${programs})
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "EXECUTABLE")
            continue()
        endif()
        get_target_property(libraries ${target} LINK_LIBRARIES)
        if(NOT libraries)
            continue()
        endif()
        set(kept)
        set(uses_app FALSE)
        foreach(library ${libraries})
            if(NOT library IN_LIST CORVELLA_APP_PARTS)
                list(APPEND kept ${library})
            elseif(library MATCHES "^corvella_app")
                set(uses_app TRUE)
            endif()
        endforeach()
        if(uses_app)
            set_property(TARGET ${target} PROPERTY LINK_LIBRARIES corvella_app_shared ${kept})
            # The engine the program names (scripted or the real one's test variant) provides the
            # library's C entries: kept as needed although the program itself calls none of them.
            target_link_options(${target} PRIVATE "LINKER:--no-as-needed")
        endif()
    endforeach()
endfunction()
