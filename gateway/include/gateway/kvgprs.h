/* The GPRS gateway: GPRS terminals (the modems of the controllers) connect to
 * it over TCP and register their identifier; the program lists them and sends
 * and receives raw frame bytes per terminal. Plain C exports, safe to call from
 * any thread at once. The registration handshake is described in
 * docs/gprs-gateway.md. */
#ifndef LUMIVARTA_KVGPRS_H
#define LUMIVARTA_KVGPRS_H

#include <stdbool.h>

#if defined(_WIN32)
#  define KVGPRS_CALL __stdcall
#  if defined(KVGPRS_BUILDING)
#    define KVGPRS_EXPORT __declspec(dllexport)
#  else
#    define KVGPRS_EXPORT __declspec(dllimport)
#  endif
#else
#  define KVGPRS_CALL
#  define KVGPRS_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes of the caller's buffers. */
#define KVGPRS_LIST_BUFFER 10000
#define KVGPRS_RECV_BUFFER 4096

/* Starts listening on the address (dotted IPv4 or IPv6 text; empty means every
 * address) and port. True when the server listens; a second call for the same
 * address and port while it runs is true, for another address false. When
 * another process of this machine already serves that address and port, this
 * one becomes its client, and every call below goes through it. */
KVGPRS_EXPORT bool KVGPRS_CALL kvstart(const char* ip, int port);

/* Fills buffer (KVGPRS_LIST_BUFFER bytes) with the identifiers of the online
 * terminals, one per line ("\n"), zero-terminated; identifiers that do not fit
 * are left out whole. */
KVGPRS_EXPORT void KVGPRS_CALL kvlist(char* buffer);

/* Queues count bytes for the terminal. False when it is not online, when its
 * send queue is full, or when the server is not running. */
KVGPRS_EXPORT bool KVGPRS_CALL kvsend(const char* id, const unsigned char* bytes, int count);

/* Moves up to KVGPRS_RECV_BUFFER bytes received from the terminal into buffer,
 * oldest first, and returns how many; 0 when there are none or it is offline. */
KVGPRS_EXPORT int KVGPRS_CALL kvrecv(const char* id, unsigned char* buffer);

/* Stops the server and disconnects every terminal; a later kvstart starts anew. */
KVGPRS_EXPORT void KVGPRS_CALL kvstop(void);

/* The port the server listens on (useful after kvstart with port 0), or 0. */
KVGPRS_EXPORT int KVGPRS_CALL kvport(void);

/* A number for the terminal's current connection, 0 when it is offline. A
 * terminal that registers again (a modem that reconnected while its old
 * connection was still half open) is given a new number, and its old
 * connection is closed: a sender that sees the number change while it waits
 * for an answer knows the request went out on a connection that is gone. */
KVGPRS_EXPORT unsigned int KVGPRS_CALL kvconnection(const char* id);

/* Waits for the caller's turn with the terminal: one exchange (a request and
 * its answer) at a time per terminal, in the order they asked, across every
 * process that uses the gateway. The turn lasts until kvend from the same
 * thread, or timeoutMs (and a second's grace) at most; meanwhile the others'
 * kvsend and kvrecv for the terminal are refused. cancelled, when given, is
 * asked every 50 ms with context; non-zero ends the wait. False when the turn
 * was not given (cancelled, or the gateway is gone). */
KVGPRS_EXPORT bool KVGPRS_CALL kvbegin(const char* id, int timeoutMs, int (*cancelled)(void*), void* context);
KVGPRS_EXPORT void KVGPRS_CALL kvend(const char* id);

/* 0: not started; 1: this process serves the gateway; 2: it uses the gateway
 * another process on this machine serves (and takes it over when that one
 * leaves). */
KVGPRS_EXPORT int KVGPRS_CALL kvrole(void);

/* The gateway's state as lines of text (listening, clients, exchanges, one
 * line per terminal) into buffer, zero-terminated; its length, or -1 when no
 * process serves the address and port. Asks the serving process when this
 * one does not use the gateway. */
KVGPRS_EXPORT int KVGPRS_CALL kvstatus(const char* ip, int port, char* buffer, int size);

#ifdef __cplusplus
}
#endif

#endif
