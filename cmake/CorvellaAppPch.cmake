# Qt's headers are most of what an application source costs to compile (a view test: about 11 of its
# 28 s are the Qt Quick, Qml and Core headers). The application library gets a precompiled header of
# its own; the test and benchmark programs that link it share one, built once.
set(CORVELLA_APP_PCH_HEADERS
    <QObject> <QString> <QStringList> <QVariant> <QVariantMap> <QVariantList> <QPointer> <QTimer>
    <QDateTime> <QJsonDocument> <QJsonObject> <QJsonArray> <QUrl> <QHash> <QSet>
    <QGuiApplication> <QQmlEngine> <QQmlComponent> <QQmlContext> <QQuickItem> <QQuickWindow>
    <QtQml/qqmlregistration.h>
    <algorithm> <functional> <memory> <optional> <string> <vector>)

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

# corvella_share_app_precompiled_headers(<folder>...): every program under the folders that links
# the application library and has no precompiled header of its own reuses the shared one. Called
# once every target exists. QtTest's header is left out: it includes more or less depending on
# which Qt modules a program links, and a precompiled header is refused where such a macro differs.
function(corvella_share_app_precompiled_headers)
    # An executable, so that the header is compiled as position-independent executable code like
    # the programs that reuse it (GCC refuses a header built with other -fpie/-fpic settings).
    set(source ${CMAKE_BINARY_DIR}/corvella_app_test_pch.cpp)
    if(NOT EXISTS ${source})
        file(WRITE ${source} "int main() { return 0; }\n")
    endif()
    add_executable(corvella_app_test_pch ${source})
    target_link_libraries(corvella_app_test_pch PRIVATE corvella_app)
    target_precompile_headers(corvella_app_test_pch PRIVATE ${CORVELLA_APP_PCH_HEADERS})
    foreach(dir ${ARGN})
        corvella_targets_below(${dir} targets)
        foreach(target ${targets})
            get_target_property(type ${target} TYPE)
            if(NOT type STREQUAL "EXECUTABLE" OR target STREQUAL "corvella_app_test_pch")
                continue()
            endif()
            get_target_property(own ${target} PRECOMPILE_HEADERS)
            get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
            get_target_property(libraries ${target} LINK_LIBRARIES)
            if(own OR reused OR NOT "corvella_app" IN_LIST libraries)
                continue()
            endif()
            target_precompile_headers(${target} REUSE_FROM corvella_app_test_pch)
        endforeach()
    endforeach()
endfunction()
