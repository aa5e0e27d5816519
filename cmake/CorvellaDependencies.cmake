# Every outside library the engine links, found once here so each module's
# CMakeLists only names targets.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
# nlohmann/json's basic_json, parser and serializer compiled once instead of in every batch that uses
# them (CorvellaJsonInstances.h says how): the precompiled headers that carry nlohmann/json add the
# header, the engine's lowest floor and corvella_json_instances compile the source. Only in the debug
# builds (the default and asan presets), where the build's time is the compiler's: the release
# build, whose benchmarks measure the program as it ships, keeps compiling the library where it is
# used, free to inline all of it.
set(CORVELLA_JSON_INSTANCES_HEADER "")
set(CORVELLA_JSON_INSTANCES_SOURCE "")
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(CORVELLA_JSON_INSTANCES_HEADER ${CMAKE_CURRENT_LIST_DIR}/CorvellaJsonInstances.h)
    set(CORVELLA_JSON_INSTANCES_SOURCE ${CMAKE_CURRENT_LIST_DIR}/CorvellaJsonInstances.cpp)
endif()
find_package(date CONFIG REQUIRED)
find_package(fmt REQUIRED)
# GoogleTest only where suites are built: the program alone builds without it.
if(CORVELLA_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
find_package(ICU REQUIRED COMPONENTS uc i18n data)
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)

find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(corvella_asio INTERFACE)
target_include_directories(corvella_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
# Asio picks aligned_alloc or operator new for its handler memory by whether the standard library's
# configuration was read before its own; a file that includes Asio first then allocates one way and
# another frees the other way once the two are inlined (the sanitizers' alloc-dealloc-mismatch).
# operator new everywhere.
target_compile_definitions(corvella_asio INTERFACE ASIO_NO_DEPRECATED ASIO_DISABLE_STD_ALIGNED_ALLOC)
target_link_libraries(corvella_asio INTERFACE Threads::Threads OpenSSL::SSL OpenSSL::Crypto)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Asio 1.22 looks only for the coroutine TS (<experimental/coroutine>) under clang, so it hides
    # co_await support from clang with C++20 <coroutine>; its std coroutine detection is correct.
    target_compile_definitions(corvella_asio INTERFACE ASIO_HAS_CO_AWAIT=1)
endif()

if(CORVELLA_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()
