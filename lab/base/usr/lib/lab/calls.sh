# shellcheck shell=bash
# For stand-ins written in shell. The format is that of calls.py.

record() {
    local IFS=$'\037'
    printf '%s\036' "$*" >>/lab/calls
}

refuse() {
    echo "$*" >&2
    exit 1
}
