# Installing lays out the device's tree, at the device's own paths. Each device package is one component.

set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME kelvaro)

foreach(package kelvaro kwatch dnsmasq)
    install(CODE [[
        if("$ENV{DESTDIR}" STREQUAL "")
            message(FATAL_ERROR "Set DESTDIR: these files would make an access point of this machine.")
        endif()]] COMPONENT ${package})
endforeach()
