# How every target of ours is built.

add_library(kelvaro_options INTERFACE)
target_include_directories(kelvaro_options INTERFACE
    ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/daemon ${PROJECT_BINARY_DIR})
target_compile_definitions(kelvaro_options INTERFACE _FILE_OFFSET_BITS=64)
target_compile_options(kelvaro_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wcast-align -Wnon-virtual-dtor -Werror
    -Wno-missing-field-initializers -Wno-psabi -ffunction-sections -fdata-sections)
# The device's compiler and C library are not those that we test with, and a new warning must not cost an image.
if(KELVARO_DEVICE_PACKAGE)
    target_compile_options(kelvaro_options INTERFACE -Wno-error)
endif()
target_link_options(kelvaro_options INTERFACE -Wl,--gc-sections -Wl,--as-needed)

# kelvaro_library(NAME SOURCES file... [USES library...]) makes the library kelvaro::NAME.
# Each folder is one library and names the folders it may call, so a call that points the wrong way fails to link.
function(kelvaro_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES")
    add_library(kelvaro_${name} STATIC ${arg_SOURCES})
    add_library(kelvaro::${name} ALIAS kelvaro_${name})
    target_link_libraries(kelvaro_${name} PUBLIC kelvaro_options ${arg_USES})
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "mips")
        # The device's C library gives a thread 128 kB of stack, where this machine's gives 8 MB.
        target_compile_options(kelvaro_${name} PRIVATE -Wstack-usage=20480)
    endif()
endfunction()
