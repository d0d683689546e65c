# Build settings: every value that belongs to whoever ships Kelvaro rather than to the code.
#
# Override one with -DKELVARO_NAME=value, or many with -DKELVARO_SETTINGS=FILE, where FILE holds lines of the form
# set(KELVARO_NAME "value"). The programs read them from "common/settings.h", the shipped files and the pages as
# @KELVARO_NAME@.
#
# The maker's hosts default to .example names and documentation addresses, so an unconfigured build calls no stranger.

if(KELVARO_SETTINGS)
    include(${KELVARO_SETTINGS})
endif()

# setting(NAME value...): several values make a list. The default is kept as KELVARO_DEFAULT_NAME, so that a device
# package can refuse what is still public.
function(setting name)
    set(KELVARO_DEFAULT_${name} "${ARGN}" PARENT_SCOPE)
    set_property(GLOBAL APPEND PROPERTY KELVARO_SETTINGS_NAMES ${name})
    if(NOT DEFINED KELVARO_${name})
        set(KELVARO_${name} "${ARGN}" PARENT_SCOPE)
    endif()
endfunction()

# --- Login portal ----------------------------------------------------------------------------------------------------

# Where guests are sent to log in.
setting(PORTAL_URL "https://portal.kelvaro.example/login")
# A stored portal URL that names this host is replaced by PORTAL_URL at start-up.
setting(FORMER_PORTAL_HOST "old-portal.kelvaro.example")
# The name under which guests reach the access point itself, and the name that preceded it.
setting(LOCAL_PORTAL_HOST "login.kelvaro.example")
setting(FORMER_LOCAL_PORTAL_HOST "hotspot.kelvaro.example")
# What the portal's pages send in the SECRET-KEY header.
setting(PORTAL_API_KEY "5b0c7e1a-93d4-4f26-8a7b-c1e2d3f40596")
# What /api_get_config tells the portal's pages. There are three adverts.
setting(PORTAL_ACCOUNT_ID "00000000-0000-0000-0000-000000000000")
setting(PORTAL_PAGE_URL "https://portal.kelvaro.example/welcome")
setting(PORTAL_ADVERT_URLS
    "https://content.kelvaro.example/advert-1.jpg"
    "https://content.kelvaro.example/advert-2.jpg"
    "https://content.kelvaro.example/advert-3.jpg")

# --- RADIUS and DNS --------------------------------------------------------------------------------------------------

# The maker's two RADIUS servers. A is also the filtering resolver.
setting(RADIUS_ADDRESS_A "203.0.113.10")
setting(RADIUS_ADDRESS_B "203.0.113.11")
setting(RADIUS_SECRET "plover")
# Public resolvers: the dns_server key's default and shipped value, and the pair given to a static uplink.
setting(DEFAULT_DNS_SERVER "203.0.113.54")
setting(SHIPPED_DNS_SERVER "203.0.113.53")
setting(STATIC_WAN_DNS "203.0.113.53 203.0.113.54")

# --- The maker's services --------------------------------------------------------------------------------------------

setting(CLOUD_API_URL "https://api.kelvaro.example/v1")
# The cloud console, which may read the web server's own replies across origins.
setting(CLOUD_CONSOLE_ORIGIN "http://cloud.kelvaro.example")
# The controller service. Its time page is on port 8888 of the same host.
setting(CONTROLLER_HOST "controller.kelvaro.example")
# Answers a plain HTTP request with the caller's public IPv4 address.
setting(PUBLIC_ADDRESS_URL "http://address.kelvaro.example/")
# Serves /download/quivara/ over plain HTTP.
setting(UPDATE_HOST "update.kelvaro.example")

# --- Keys and passwords: set your own before building an image -------------------------------------------------------

# The peer link's protocol id and key (64 hexadecimal digits), the same on every access point and on the controller.
# This key is the lab's; a device package refuses to build with it.
setting(PEER_PROTOCOL_ID "0x1122334455667788")
set(lab_peer_key "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
setting(PEER_PRIVATE_KEY ${lab_peer_key})
# The second line of the publisher's signify public key. Without one no downloaded firmware is flashed.
setting(UPDATE_PUBLIC_KEY "")
# The administrator's first password, as the MD5 digest of "admin:REALM:PASSWORD".
setting(ADMIN_REALM "cloud.kelvaro.example")
setting(ADMIN_DIGEST "9c4e2a7b61d08f35e2c7a90b4d16f8e3")
# Root's entry in /etc/shadow, as "openssl passwd -1" prints it.
setting(ROOT_PASSWORD_ENTRY [[$1$Qw7uXk2N$hR5mPz0bLc9vGtYa3sWdEf]])
setting(STAFF_PASSPHRASE "plumtreegold")
# A file with the HTTPS listener's PKCS#8 key and then its certificate. Without one the build makes a self-signed pair.
setting(HTTPS_PEM_FILE "")

# --- Walled garden ---------------------------------------------------------------------------------------------------

# Opened at every boot: the maker's service hosts and the certificate and content-delivery hosts they use.
setting(BUILTIN_GARDEN_ADDRESSES
    203.0.113.101 203.0.113.102 203.0.113.103 203.0.113.104 203.0.113.105 203.0.113.106 203.0.113.107
    203.0.113.108 203.0.113.109 203.0.113.110 203.0.113.111 203.0.113.112 203.0.113.113 203.0.113.114
    203.0.113.115 203.0.113.116 203.0.113.117 203.0.113.118 203.0.113.119)

# Always open, so that a guest's browser can check the portal's certificate before the login.
setting(CERTIFICATE_AUTHORITY_PATTERNS
    *.digicert.com digicert.com *.sectigo.com sectigo.com *.globalsign.com globalsign.com
    *.usertrust.com usertrust.com *.lencr.org *.amazontrust.com)

# The groups that the administration page and the controller service can switch on. A pattern is a host name,
# "*.DOMAIN" for every host under a domain, or "NAME.*" for a name under any ending. Keep them short: the page can save
# 4091 characters, the administrator's own 1000 included.
setting(GARDEN_SHARED_CDN "*.akamaihd.net")
setting(GARDEN_FACEBOOK
    facebook.com *.facebook.com facebook.net *.facebook.net *.fbcdn.net maps.googleapis.com
    ${KELVARO_GARDEN_SHARED_CDN})
setting(GARDEN_GOOGLE
    google.com www.google.com www.google.* clients1.google.com accounts.youtube.com accounts.google.*
    ssl.gstatic.com ssl.google-analytics.com *.googleusercontent.com ${KELVARO_GARDEN_SHARED_CDN})
setting(GARDEN_INSTAGRAM
    instagram.com *.instagram.com api.instagram.com static.cdninstagram.com www.facebook.com
    connect.facebook.net ${KELVARO_GARDEN_SHARED_CDN})
setting(GARDEN_LINKEDIN
    linkedin.com www.linkedin.com platform.linkedin.com licdn.com *.licdn.com ${KELVARO_GARDEN_SHARED_CDN})
setting(GARDEN_PAYPAL paypal.com *.paypal.com paypalobjects.com *.paypalobjects.com *.paypal.*)
setting(GARDEN_TWITTER twitter.com api.twitter.com *.twimg.com ${KELVARO_GARDEN_SHARED_CDN})
setting(GARDEN_VKONTAKTE vk.com *.vk.com vk.me *.vk.me ${KELVARO_GARDEN_SHARED_CDN})
setting(GARDEN_YOUTUBE
    youtube.com *.youtube.com *.doubleclick.net *.googlesyndication.com *.googlevideo.com *.ytimg.com)
# The maker's own group, as shipped in /etc/whitelist.txt and as the page saves it. A configuration push writes only
# the first two: every host under the login portal's domain, and under the maker's.
setting(GARDEN_KELVARO
    *.portal.kelvaro.example *.kelvaro.example cloud.kelvaro.example api.kelvaro.example content.kelvaro.example
    ${KELVARO_FORMER_PORTAL_HOST} 203.0.113.12 portal.kelvaro.example *.cdn.example)

# --- Administration page ---------------------------------------------------------------------------------------------

# While the redirect URL holds one of these names, the page saves the walled garden with the maker's group.
setting(MAKER_PORTAL_DOMAINS portal.kelvaro.example cloud.kelvaro.example ${KELVARO_FORMER_PORTAL_HOST})
# The resolver pairs behind the page's "GoogleDNS" and "OpenDNS" choices.
setting(GOOGLE_DNS 8.8.8.8 8.8.4.4)
setting(OPEN_DNS 208.67.222.222 208.67.220.220)

# --- Device ----------------------------------------------------------------------------------------------------------

# Shown as the model when the kernel names none.
setting(DEFAULT_MODEL "Generic access point")
# Follows the distribution's name and release in /etc/openwrt_release and /etc/os-release.
setting(EDITION "Hotspot")
