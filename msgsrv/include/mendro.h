/* Mendro: the message-server library.
 *
 * Client programs log into recording channels over UDP (276-byte datagrams),
 * keep the login alive with heartbeats, receive the channel's two state values
 * every 0.6 s and send messages; one TCP client at a time may send text
 * commands. The library never calls its host: it queues events and messages
 * that the host polls. Every function returns 0 on success or a small
 * negative code; strings passed in are copied; records are copied into
 * buffers that the caller owns.
 */
#ifndef KELVANE_MENDRO_H
#define KELVANE_MENDRO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MSGSRV_MAX_CHANNELS 200
#define MSGSRV_DATA_SIZE 256

/* Event types (msgsrv_event.type). */
#define MSGSRV_EV_NONE (-1)           /* written when no event is queued */
#define MSGSRV_EV_LOGIN 1             /* a UDP client logged into the channel (again) */
#define MSGSRV_EV_LOGOUT 2            /* arg1: 1 the client logged out, -1 heartbeat time-out */
#define MSGSRV_EV_MESSAGE 3           /* a client message for the channel is queued; arg1 1 */
#define MSGSRV_EV_TCP_CONNECTED 11    /* a TCP client was accepted */
#define MSGSRV_EV_TCP_DISCONNECTED 12 /* the TCP client is gone */
#define MSGSRV_EV_TCP_DATA 13         /* TCP data is queued (channel 0); arg1 1 */

/* 16 bytes. */
typedef struct msgsrv_event {
  int32_t type;
  int32_t channel; /* 0 .. 199; 0 for TCP events */
  int32_t arg1;
  int32_t arg2; /* always 0 */
} msgsrv_event;

/* 264 bytes: one client message (event 3) or one TCP receive (event 13). */
typedef struct msgsrv_message {
  int32_t channel; /* 0 for TCP data */
  unsigned char data[MSGSRV_DATA_SIZE];
  int32_t length;
} msgsrv_message;

/* One-time set-up of the event ring, the client table and the send queue.
 * 0 (also when already initialised); -1 when the ring cannot be allocated
 * (the library then stays uninitialised). `reserved`: pass 0. */
int32_t msgsrv_init(int32_t reserved);

/* Stops both servers, frees the event ring. -1 when not initialised, else 0. */
int32_t msgsrv_release(void);

/* Channels clients may use: negative gives 0, above 200 gives 200. 0. */
int32_t msgsrv_set_chancount(int32_t count, int32_t reserved);

/* Stores the channel's authorisation code (at most 31 characters kept). A
 * channel with an empty code refuses every login. When a client holds the
 * channel and the code changes, the client gets the code-changed notice and
 * stays logged in. -1 channel outside 0 .. count-1; -2 null code; else 0. */
int32_t msgsrv_set_authcode(int32_t channel, const char* code);

/* Stores the two values that the status push sends (their low bytes).
 * -1 channel outside 0 .. count-1; else 0. */
int32_t msgsrv_set_chanst(int32_t channel, int32_t state1, int32_t state2);

/* Copies the dotted address (a 20-byte buffer, zero-terminated) and the port
 * of the channel's client; empty and 0 when none. -1 channel outside
 * 0 .. count-1; -2 a null output; else 0. */
int32_t msgsrv_get_ch_cltinfo(int32_t channel, char* address, int32_t* port, int32_t reserved1,
                              int32_t reserved2);

/* Takes the oldest event: 0. When none is queued (or before msgsrv_init),
 * writes MSGSRV_EV_NONE into its type and returns -1; -1 for a null pointer. */
int32_t msgsrv_get_event_async(msgsrv_event* event);

/* Takes the oldest queued message: 0; -1 for a null pointer or none queued. */
int32_t msgsrv_get_msg_data(msgsrv_message* message);

/* Binds a UDP socket (an empty address means every local address) and starts
 * the receive and send threads. -1 when the address is not a dotted IPv4
 * address, the port is outside 1 .. 65535, the bind fails or the server
 * already runs; else 0. */
int32_t msgsrv_startudpserver(const char* address, int32_t port);

/* Stops the UDP threads (woken and joined) and closes the socket. 0.
 * Logged-in clients stay in the table. `wait` is accepted for compatibility:
 * the threads are always woken and joined. */
int32_t msgsrv_stopudpserver(int32_t wait);

/* Listens for one TCP client at a time. -1 when the server already runs;
 * -2 when the address is empty or not a dotted IPv4 address, the port is
 * outside 1 .. 65535, or binding or listening fails; else 0. */
int32_t msgsrv_starttcpserver(const char* address, int32_t port);

/* Ends the client connection and the listener; the thread is woken and
 * joined. 0. */
int32_t msgsrv_stoptcpserver(int32_t wait);

/* Sends bytes to the TCP client. -1 null data, length <= 0 or the server not
 * started; -3 no client connected; else 0 (a failed send is not reported). */
int32_t msgsrv_send_tcp_msg(const char* data, int32_t length);

#ifdef __cplusplus
}
#endif

#endif /* KELVANE_MENDRO_H */
