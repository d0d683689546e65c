# Stops the build for a setting that would otherwise show as wrong only on the device.

function(require_setting name pattern expectation)
    if(NOT KELVARO_${name} MATCHES "^${pattern}$")
        message(FATAL_ERROR "KELVARO_${name} must be ${expectation}.")
    endif()
endfunction()

string(REPEAT "[0-9a-f]" 32 md5_digits)
string(REPEAT "[+/0-9A-Za-z]" 54 key_digits)
string(REPEAT "[^'\n]" 8 eight_characters)

require_setting(ADMIN_DIGEST "${md5_digits}" "32 lower-case hexadecimal digits")
require_setting(ROOT_PASSWORD_ENTRY "[$][$./0-9A-Za-z]+" "a password hash as 'openssl passwd -1' prints it")
require_setting(STAFF_PASSPHRASE "${eight_characters}[^'\n]*" "at least 8 characters, none of them a single quote")
require_setting(UPDATE_PUBLIC_KEY "(RW${key_digits})?" "empty, or the second line of a signify public key")
require_setting(EDITION "[-.0-9A-Za-z]+" "one word")

string(TOLOWER "${KELVARO_PEER_PRIVATE_KEY}" peer_key)
if(KELVARO_DEVICE_PACKAGE AND peer_key STREQUAL lab_peer_key)
    message(FATAL_ERROR "KELVARO_PEER_PRIVATE_KEY is the lab's, which anyone can read: see docs/building-an-image.md.")
endif()
