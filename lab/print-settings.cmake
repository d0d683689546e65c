# Prints every build setting's default as NAME=value.
include(${CMAKE_CURRENT_LIST_DIR}/../settings.cmake)

get_cmake_property(names VARIABLES)
list(FILTER names INCLUDE REGEX "^KELVARO_")
foreach(name ${names})
    message("${name}=${${name}}")
endforeach()
