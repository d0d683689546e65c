/* The hooks that need dnsmasq's own declarations. insert-hooks copies this file into its source. */
#pragma once

#include "kelvaro-resolver.h"

/* iptables needs root, for its lock file as much as for the kernel, so the server changes neither user nor group. */
static inline void kelvaro_stay_root(void) {
    daemon->username = NULL;
    daemon->groupname = NULL;
    daemon->group_set = 1;
}

/* The server's own name buffer has followed the aliases by now, so the name is taken from the question again. */
static inline void kelvaro_on_record(struct dns_header* header, size_t size, int question_type, const void* address) {
    char name[2 * MAXDNAME + 1]; /* Every character may come out escaped. */
    unsigned char* question = (unsigned char*)(header + 1);

    if (question_type == T_A && extract_name(header, size, &question, name, 1, 4)) {
        kelvaro_resolver_answer(name, address);
    }
}
