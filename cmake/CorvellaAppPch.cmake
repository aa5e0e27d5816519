# Qt's headers are most of what an application source costs to compile (a view test: about 11 of its
# 28 s are the Qt Quick, Qml and Core headers). The application library gets a precompiled header of
# its own; the test and benchmark programs that link it share one, built once.
set(CORVELLA_APP_PCH_HEADERS
    <QObject> <QString> <QStringList> <QVariant> <QVariantMap> <QVariantList> <QPointer> <QTimer>
    <QDateTime> <QJsonDocument> <QJsonObject> <QJsonArray> <QUrl> <QHash> <QSet>
    <QGuiApplication> <QQmlEngine> <QQmlComponent> <QQmlContext> <QQuickItem> <QQuickWindow>
    <QtQml/qqmlregistration.h>
    <algorithm> <functional> <memory> <optional> <string> <vector>)

# A test program includes more: QtTest brings the whole of QtCore (about 540 headers, most of a
# view test's parse), and the test harness nlohmann/json. Neither depends on which Qt modules a
# program links, so they join the shared headers; QtTest's own headers do depend on that and stay
# out. Programs that link the model or the platform layer without the application share a second
# header without the Qt Quick ones.
set(CORVELLA_APP_TEST_PCH_HEADERS ${CORVELLA_APP_PCH_HEADERS} <QtCore/QtCore> <nlohmann/json.hpp>
    ${CORVELLA_JSON_INSTANCES_HEADER})
set(CORVELLA_MODEL_TEST_PCH_HEADERS
    <QtCore/QtCore> <nlohmann/json.hpp> ${CORVELLA_JSON_INSTANCES_HEADER}
    <algorithm> <functional> <memory> <optional> <string> <vector>)

# In a debug build the shared headers declare nlohmann/json's members and every program that reuses
# one links their one copy (CorvellaJsonInstances.h): the application's own libraries use no
# nlohmann/json, and a program reaches the engine's copy only through the C interface's library,
# which exports nothing else.
if(CORVELLA_JSON_INSTANCES_SOURCE)
    add_library(corvella_json_instances STATIC ${CORVELLA_JSON_INSTANCES_SOURCE})
    target_link_libraries(corvella_json_instances PUBLIC nlohmann_json::nlohmann_json)
endif()

# What a folder and the folders below it define.
function(corvella_targets_below dir out)
    get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        corvella_targets_below(${sub} more)
        list(APPEND found ${more})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# A program, compiled only for its precompiled header, that links `library`: as an executable, so
# that the header is compiled as position-independent executable code like the programs that reuse
# it (GCC refuses a header built with other -fpie/-fpic settings).
function(corvella_precompiled_headers_program name library)
    set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
    if(NOT EXISTS ${source})
        file(WRITE ${source} "int main() { return 0; }\n")
    endif()
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${library} nlohmann_json::nlohmann_json)
    target_precompile_headers(${name} PRIVATE ${ARGN})
endfunction()

# corvella_share_app_precompiled_headers(<folder>...): every program under the folders that links
# the application library, the model or the platform layer and has no precompiled header of its own
# reuses the shared one that fits it. Called once every target exists.
function(corvella_share_app_precompiled_headers)
    corvella_precompiled_headers_program(corvella_app_test_pch corvella_app ${CORVELLA_APP_TEST_PCH_HEADERS})
    corvella_precompiled_headers_program(corvella_model_test_pch corvella_model ${CORVELLA_MODEL_TEST_PCH_HEADERS})
    foreach(dir ${ARGN})
        corvella_targets_below(${dir} targets)
        foreach(target ${targets})
            get_target_property(type ${target} TYPE)
            if(NOT type STREQUAL "EXECUTABLE" OR target MATCHES "^corvella_(app|model)_test_pch$")
                continue()
            endif()
            get_target_property(own ${target} PRECOMPILE_HEADERS)
            get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
            if(own OR reused)
                continue()
            endif()
            get_target_property(libraries ${target} LINK_LIBRARIES)
            if("corvella_app" IN_LIST libraries)
                target_precompile_headers(${target} REUSE_FROM corvella_app_test_pch)
            elseif("corvella_model" IN_LIST libraries OR "corvella_platform" IN_LIST libraries)
                target_precompile_headers(${target} REUSE_FROM corvella_model_test_pch)
            else()
                continue()
            endif()
            if(TARGET corvella_json_instances)
                target_link_libraries(${target} PRIVATE corvella_json_instances)
            endif()
            # A test program's classes are moc'd into its own files, so the moc file of its own that
            # automoc adds holds nothing; with the shared header it took five seconds to compile.
            get_target_property(automoc ${target} AUTOMOC)
            if(automoc)
                get_target_property(binary ${target} BINARY_DIR)
                set_source_files_properties(${binary}/${target}_autogen/mocs_compilation.cpp
                    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            endif()
        endforeach()
    endforeach()
endfunction()
