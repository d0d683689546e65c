/* What dnsmasq calls: the walled garden learns addresses from DNS answers, and the daemon hears of every lease. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Before the server reads its options: hooks the walled garden's chains and loads its list. */
void kelvaro_resolver_start(void (*log)(int priority, const char* format, ...));

/* In the process that will serve, just before it does: creates the pipe for lease notices. */
void kelvaro_resolver_ready(void);

/* Before the first record of an answer, from upstream or from the cache: forgets what an unfinished one left. */
void kelvaro_resolver_answer_starts(void);

/* For each address (4 bytes) in an answer to a question of type A, from upstream or from the cache. */
void kelvaro_resolver_answer(const char* question, const void* address);

/* After the last address of an answer: what it opens goes into the firewall at once. */
void kelvaro_resolver_answered(void);

/* Before each DHCP acknowledgement, with the client's hardware address (6 bytes) and its new address (4 bytes). */
void kelvaro_resolver_lease(const void* hardware_address, const void* address);

#ifdef __cplusplus
}
#endif
