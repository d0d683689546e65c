# Sets https_pair to the file with the HTTPS listener's key and certificate: the one given, or else a self-signed pair
# that is made once for each build directory. Its key is ECDSA P-256: every guest's first HTTPS request before login
# costs the device's one core a signature, and one of RSA-4096 costs it about 190 times as much.

if(KELVARO_HTTPS_PEM_FILE)
    set(https_pair ${KELVARO_HTTPS_PEM_FILE})
    return()
endif()

set(https_pair ${CMAKE_CURRENT_BINARY_DIR}/${KELVARO_LOCAL_PORTAL_HOST}.p256.pem)
if(NOT EXISTS ${https_pair})
    find_program(OPENSSL_PROGRAM openssl REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    execute_process(
        COMMAND ${OPENSSL_PROGRAM} req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout - -days 3650
            -subj /CN=${KELVARO_LOCAL_PORTAL_HOST}
            -addext subjectAltName=DNS:${KELVARO_LOCAL_PORTAL_HOST},DNS:${KELVARO_FORMER_LOCAL_PORTAL_HOST}
        OUTPUT_VARIABLE key_and_certificate ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(WRITE ${https_pair} "${key_and_certificate}")
    file(CHMOD ${https_pair} PERMISSIONS OWNER_READ OWNER_WRITE)
endif()
