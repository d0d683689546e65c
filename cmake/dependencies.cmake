set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(OpenSSL 1.1.1 REQUIRED)

# Found by header and library, which works alike on Debian and in a cross sysroot without pkg-config.
function(kelvaro_dependency name header)
    find_path(${name}_INCLUDE_DIR ${header} PATH_SUFFIXES ${name} REQUIRED)
    add_library(system::${name} INTERFACE IMPORTED)
    target_include_directories(system::${name} INTERFACE ${${name}_INCLUDE_DIR})
    if(NOT "HEADER_ONLY" IN_LIST ARGN)
        find_library(${name}_LIBRARY ${name} REQUIRED)
        target_link_libraries(system::${name} INTERFACE ${${name}_LIBRARY})
    endif()
endfunction()

kelvaro_dependency(beast boost/beast/http/basic_parser.hpp HEADER_ONLY)
kelvaro_dependency(curl curl/curl.h)
kelvaro_dependency(iniparser iniparser.h)
kelvaro_dependency(sodium sodium.h)
