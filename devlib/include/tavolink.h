/*
 * Tavolink: the device library that drives the network recording boxes.
 *
 * Conventions of every export:
 * - Plain C, one library instance per process. Exports are meant to be called
 *   from one host thread; the library's own worker threads run beside it.
 * - Arguments are 32-bit integers, pointers to caller-owned buffers and
 *   zero-terminated UTF-8 strings. Strings and records are copied in and out;
 *   the library never hands the caller memory to free.
 * - Results: 0 (or a count or an index) for success, a small negative number
 *   for failure. No export throws, waits on the network or calls back into
 *   the host: what happens later is queued as a tq_event (tq_get_event_async).
 * - Channels are addressed by their global index (0 .. tq_get_ch_num() - 1);
 *   tq_open(i) returns i, and that index is the channel "handle".
 * - The common channel check used by most channel exports: -1 when the index
 *   is negative or not below the channel count, or the channel is not open.
 */
#ifndef TAVOLINK_H
#define TAVOLINK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Records                                                                  */
/* ------------------------------------------------------------------------ */

/* One event for the host (16 bytes). channel is the global channel index, or
 * the board number for TQEV_NETDEV_* events (0 for TQEV_NETDEV_CONNREQFAIL). */
typedef struct tq_event {
  int32_t code; /* a TQEV_ code */
  int32_t channel;
  int32_t param;
  int32_t param2;
} tq_event;

/* A connection request from a box with an unknown serial (68 bytes). */
typedef struct tq_connreq_info {
  char serial[32];  /* at most 31 characters */
  char address[32]; /* dotted address of the sender */
  int32_t port;     /* sender's UDP port */
} tq_connreq_info;

/* A call-log note sent by a box (504 bytes). */
typedef struct tq_calllognote_info {
  int32_t channel; /* global channel index */
  char session_id[100];
  char note[400];
} tq_calllognote_info;

/* One received SMS part (392 bytes). */
typedef struct tq_recv_smsinfo {
  int32_t channel;
  char sender[30];    /* at most 29 characters */
  char timestamp[30]; /* as the box sent it, at most 19 characters */
  char text[300];     /* at most 298 characters */
  char reserved[12];  /* empty text */
  int32_t box_value;
  int32_t is_part;     /* 1 when one part of a longer message */
  int32_t part_count;  /* 0 when single */
  int32_t part_number; /* 0 when single */
} tq_recv_smsinfo;

/* One SMS delivery status report (52 bytes). */
typedef struct tq_sms_ssr_info {
  int32_t channel;
  int32_t reference;
  uint8_t data1[30]; /* record bytes 32-61 as the box sent them */
  uint8_t data2[14]; /* record bytes 18-31 as the box sent them */
} tq_sms_ssr_info;

/* A list of prompt files (13,004 bytes). */
#define TQ_MAX_INDEX_FILES 50
typedef struct tq_index_files {
  char names[TQ_MAX_INDEX_FILES][260];
  int32_t count;
} tq_index_files;

/* Options of tq_record_set. */
typedef struct tq_record_options {
  const char* terminate_digits; /* NULL clears them */
  int32_t max_time_ms;          /* 0 = no limit */
  int32_t prerecord_ms;         /* above 1000 becomes 1000 */
} tq_record_options;

/* VOX thresholds of a channel, exchanged by tq_getvox and tq_setvox. */
typedef struct tq_vox_params {
  float on_level_db;
  float off_level_db;
  uint16_t run_on_ms;
} tq_vox_params;

/* One user-log entry handed over by the web-monitor client (40 bytes). */
typedef struct tq_webmon_userlog {
  char text[32]; /* at most 31 characters */
  int32_t flag;
  int32_t number;
} tq_webmon_userlog;

/* An application timer; owned by the host from tq_timer_open to tq_timer_close. */
typedef struct tq_timer tq_timer;

/* ------------------------------------------------------------------------ */
/* Codes                                                                    */
/* ------------------------------------------------------------------------ */

/* Channel types. 2 and 4 are accepted without handling of their own. */
#define TQ_CHTYPE_TRUNK 1
#define TQ_CHTYPE_RECORD 3
#define TQ_CHTYPE_MOBILE 5
#define TQ_CHTYPE_TTS 6

/* Line states (tq_get_ch_state) and trunk call states. */
#define TQ_CST_OFFHOOK 1
#define TQ_CST_ONHOOK 2
#define TQ_CST_RINGING 3
#define TQ_CST_OFFLINE 4
#define TQ_CST_UNAVAILABLE 11
#define TQ_CST_IDLE 12
#define TQ_CST_OFFERED 13
#define TQ_CST_CONNECTED 14
#define TQ_CST_DISCONNECTED 15
#define TQ_CST_DIALING 16
#define TQ_CST_DROPPING 19
#define TQ_CST_DROPPED 20

/* Causes of TQEV_NETDEV_LOGINFAIL (param). 8: refused with the box's text. */
#define TQ_LOGINFAIL_NOUSER 2
#define TQ_LOGINFAIL_PASSWORD 3
#define TQ_LOGINFAIL_CONNFULL 4
#define TQ_LOGINFAIL_TIMEOUT 5
#define TQ_LOGINFAIL_RESOLVE 7

/* Kinds of TQEV_MONITOR_CID (param). */
#define TQ_CID_FSK 1
#define TQ_CID_DTMF 2

/* Board parameters (tq_get_bd_param / tq_set_bd_param). */
#define TQ_BDPARAM_VERSION 9
#define TQ_BDPARAM_IPADDR 14
#define TQ_BDPARAM_CHCOUNT 15
#define TQ_BDPARAM_HOLDER_IP 16
#define TQ_BDPARAM_HOLDER_PORT 17
#define TQ_BDPARAM_APPMODE 1102
#define TQ_BDPARAM_WEBENABLE 1107
#define TQ_BDPARAM_CHANNEL_NOTIFY 1108
#define TQ_BDPARAM_ENABLE 1109

/* Channel parameters (tq_get_ch_param / tq_set_ch_param). Codes 2221-2233
 * are read-only values without names (mobile status, SIM flag, last SMS
 * reference, fields of the last SMS taken). */
#define TQ_CHPARAM_STATUS 2101
#define TQ_CHPARAM_NUMBER 2102
#define TQ_CHPARAM_LINENAME 2103
#define TQ_CHPARAM_AGENTNAME 2104
#define TQ_CHPARAM_APPLY 2105
#define TQ_CHPARAM_LEVEL 2106
#define TQ_CHPARAM_RECPAUSE 2201
#define TQ_CHPARAM_TAKEVOICE 2202
#define TQ_CHPARAM_NOTEACK 2224

/* Record and play formats: the low 12 bits select the codec. */
#define TQ_RECFMT_PCM16 0
#define TQ_RECFMT_ALAW 1
#define TQ_RECFMT_ULAW 2
#define TQ_RECFMT_OKIADPCM 3 /* headerless files and buffers only */
#define TQ_RECFMT_MSADPCM 6
#define TQ_RECFMT_GSM610 7
#define TQ_RECFLAG_AGC 0x2000  /* automatic gain, channels of type 3 only */
#define TQ_RECFLAG_VLOG 0x4000 /* call-information chunk in the wave header */

/* Event codes. The spellings are part of the interface. */
#define TQEV_RING 0
#define TQEV_TIMEREXP 3
#define TQEV_VOXON 4
#define TQEV_VOXOFF 5
#define TQEV_DTMF 8
#define TQEV_STATION_OFFHOOK 9
#define TQEV_STATION_ONHOOK 10
#define TQEV_RING_OFF 11
#define TQEV_DROP 12
#define TQEV_STATION_FLASH 13
#define TQEV_OFFHOOK 23
#define TQEV_LINE_RESET 24
#define TQEV_RING_DISAPPEAR 25
#define TQEV_STREAM_ERROR 26
#define TQEV_DTMF_VERIFY 27
#define TQEV_CID_VERIFY 28
#define TQEV_POLARITY_REVERSE 29
#define TQEV_USERDEFINE 30
#define TQEV_MONITOR_OFFHOOK 50
#define TQEV_MONITOR_ONHOOK 51
#define TQEV_MONITOR_RING 52
#define TQEV_MONITOR_RING_OFF 53
#define TQEV_MONITOR_ONLINE 54
#define TQEV_MONITOR_OFFLINE 55
#define TQEV_MONITOR_FLASH 56
#define TQEV_MONITOR_CID 57
#define TQEV_MONITOR_RING_DISAPPEAR 58
#define TQEV_CHFLAG_ON 85
#define TQEV_CHFLAG_OFF 86
#define TQEV_SYNCPARAM_RESP 87
#define TQEV_MESSAGE_KEY 88
#define TQEV_INTENTION_KEY 89
#define TQEV_INVALIDNUM_KEY 90
#define TQEV_PLAYEND 100
#define TQEV_RECORDEND 101
#define TQEV_DIALEND 102
#define TQEV_CALLEND 104
#define TQEV_NEWDEVICE 105
#define TQEV_DEVICEOUT 106
#define TQEV_NETDEV_CONNECTED 107
#define TQEV_NETDEV_DISCCONN 108
#define TQEV_NETDEV_LOGINFAIL 109
#define TQEV_NETDEV_CONNREQFAIL 110
#define TQEV_NETDEV_LOGOUT_FINISHED 111
#define TQEV_TTSPLAY_START 112
#define TQEV_TTSPLAY_END 113
#define TQEV_SNEDSMS_RESP 114
#define TQEV_SENDSMS_END 115
#define TQEV_SENDSMS_PROCEDURE 116
#define TQEV_RECVSMS_INDICATOR 117
#define TQEV_READSMS_ACK 118
#define TQEV_RECVSMS_INFO 119
#define TQEV_DELSMS_ACK 120
#define TQEV_SIMCARD_NOT_INSERTED 121
#define TQEV_SENDSMS_STATUS_REPORT 122
#define TQEV_TTSPLAY_NOPLAY_ALERT 123
#define TQEV_ADD3RDPARTY_RESP 124
#define TQEV_ADD3RDPARTY_END 125
#define TQEV_ADD3RDPARTY_PROCEDURE 126
#define TQEV_EDITCALLLOGNOTE 127
#define TQEV_DIAL_ACK 128
#define TQEV_OFFERED 200
#define TQEV_CONNECTED 201
#define TQEV_DISCONNECTED 202
#define TQEV_DROPCALL 203
#define TQEV_RELEASECALL 204
#define TQEV_UNAVAILABLE 205
#define TQEV_LOCALBLOCK 206
#define TQEV_REMOTEBLOCK 207
#define TQEV_RESTART 208
#define TQEV_ANSWERED 209
#define TQEV_ALERTING 211
#define TQEV_CID 212
#define TQEV_MOBILE_STATE17 213
#define TQEV_MAKECALL 214

/* Buffer size that the two translation exports need. */
#define TQ_EVENT_TEXT_SIZE 64

/* ------------------------------------------------------------------------ */
/* Library frame                                                            */
/* ------------------------------------------------------------------------ */

/* Path of "tavo.ini" for the next tq_init (at most 259 characters). Its
 * folder also holds LibLogs/, the library's daily log. -1 for NULL or a
 * longer path (nothing changes), else 0. */
int tq_set_cfgfile(const char* path);
/* Starts the library: reads "tavo.ini", numbers the channels, starts the
 * worker threads. 0 started; -1 the event queue could not be created; -2 a
 * socket did not bind; -3 the configuration yields no channel. Once it got
 * past creating the event queue, a further call returns 0 and does nothing
 * until tq_release. app_code 1001, 1002, 1005, 1008, 1009 or 1011 selects the
 * application mode sent to the boxes (1, 2, 5, 8, 9, 11); any other gives 6. */
int tq_init(int reserved, int app_code);
/* Stops every thread and frees what tq_init built; 0, also when not started.
 * Afterwards every export fails as before tq_init until the next tq_init. */
int tq_release(void);
/* Board count; -1 before tq_init. */
int tq_get_bd_num(void);
/* Channel count; -1 before tq_init, 0 when tq_init did not finish running. */
int tq_get_ch_num(void);
/* Opens channel `index` and returns it (the channel's handle); -1 before
 * tq_init or for an index out of range. */
int tq_open(int index);
/* Closes an open channel; 0; -1 before tq_init or for an index out of range. */
int tq_close(int index);
/* The channel's type (TQ_CHTYPE_); 0, or -1 (check failed or NULL). */
int tq_get_ch_type(int handle, int* type);
/* The channel's 0-based index within its box, or -1. */
int tq_get_ch_index(int handle);

/* ------------------------------------------------------------------------ */
/* Events                                                                   */
/* ------------------------------------------------------------------------ */

/* Takes the oldest event (the queue holds 1023); 0, or -1 when none is
 * queued or the library is not started. Never waits. On -1 the record is
 * left as it was. */
int tq_get_event_async(tq_event* event);
/* Queues an event of the host's own: -1 when the channel check of the
 * event's channel fails; else 0, also when the queue was full and the event
 * was dropped. */
int tq_put_event(const tq_event* event);
/* One line of text for the event into `text` (TQ_EVENT_TEXT_SIZE bytes);
 * 0, or -1 for a NULL argument. */
int tq_translate_event(const tq_event* event, char* text);
/* The event's TQEV_ name as one line into `text` (TQ_EVENT_TEXT_SIZE bytes);
 * 0, or -1 for a NULL argument. */
int tq_translate_eventname(const tq_event* event, char* text);

/* ------------------------------------------------------------------------ */
/* Box link                                                                 */
/* ------------------------------------------------------------------------ */

/* Takes the oldest connection request of an unknown box (after
 * TQEV_NETDEV_CONNREQFAIL); 0, or -1 for NULL or none queued. */
int tq_get_connreqinfo(tq_connreq_info* info);
/* Takes the oldest call-log note (after TQEV_EDITCALLLOGNOTE); 0; -1 none
 * queued; -3 NULL. */
int tq_get_editcalllognote_info(tq_calllognote_info* info);

/* ------------------------------------------------------------------------ */
/* Caller ID                                                                */
/* ------------------------------------------------------------------------ */

/* Caller number of a channel of type 1, 3 or 5 into `text` (64 bytes). */
int tq_get_callerid(int handle, char* text);
/* selector 0: caller number, 1: second caller number (types 1 and 3); -2 for
 * another selector. */
int tq_get_callerid2(int handle, char* text, int selector);
/* Called number of a channel of type 1, 3 or 5 into `text` (32 bytes). */
int tq_get_calleeid(int handle, char* text);
/* kind 1: caller-ID verify text, kind 2: DTMF verify text, into `text` (128
 * bytes); -1 check failed; -2 NULL or another kind. */
int tq_get_ch_verifyinfo(int channel, int kind, char* text);

/* ------------------------------------------------------------------------ */
/* SMS and text-to-speech                                                   */
/* ------------------------------------------------------------------------ */

/* Sends an SMS on a mobile channel. flags: 0x40 8-bit text; 0x01-0x0f text
 * already UCS-2 in hexadecimal; 0x10 UCS-2 parts of 268 digits; 0x20 ask for
 * a status report. -1 check; -2 NULL; -3 number empty or over 19 characters;
 * -4 empty text; -5 text too long. */
int tq_send_sms_async(int channel, const char* number, const char* text, int reference, int flags);
int tq_query_sms_async(int channel, int reserved);
int tq_read_sms_async(int channel, int storage_index, int reserved);
int tq_del_sms_async(int channel, int storage_index, int reserved);
/* Takes the oldest received SMS into the library's record of the last SMS
 * (read through channel parameters 2225-2233); 0 or -1. */
int tq_get_recv_smsinfo(void);
/* Takes the oldest received SMS into `info`; 0; -1 none; -3 NULL. */
int tq_get_smsinfo_async(tq_recv_smsinfo* info);
/* Takes the oldest status report; 0; -1 none; -3 NULL. */
int tq_get_sms_ssr(tq_sms_ssr_info* info);
/* Hexadecimal UCS-2 text to text (at most 300 bytes with the zero); 0 or -1. */
int tq_convert_unicode_to_gb2132(char* text, const char* hex);
/* Speaks `text` (at most 1000 characters) on a channel of type 6; -1 check;
 * -2 NULL; -3 too long; -4 not a speech channel. */
int tq_ttsplay_async(int channel, const char* text, int reserved);
int tq_ttsplay_terminate(int channel);

/* ------------------------------------------------------------------------ */
/* Call control, parameters and information                                 */
/* ------------------------------------------------------------------------ */

int tq_answercall(int channel, int reserved);
int tq_dial_async(int channel, const char* digits);
int tq_dropcall(int channel, int reserved);
int tq_makecall(int channel, const char* number, int reserved);
int tq_makecall_async(int channel, const char* number, int reserved); /* -1 always */
int tq_addparty_for_3pconf(int channel, const char* number, int reserved);
int tq_scroute(int channel, int other_channel, int value, int reserved);
int tq_scroute_voice(int channel, int other_channel, int value, int reserved); /* -1 always */
int tq_scunroute(int channel);
/* `listener` hears `channel`: -1 a channel check failed; -2 an index beyond
 * the channels started; -3 the listener is playing. tq_unlisten: the channel
 * hears nothing (-1, -2 as above). */
int tq_listen(int channel, int listener);
int tq_unlisten(int channel);
int tq_sethook_async(int channel, int hook);
int tq_ring_station_async(int channel, int reserved);         /* -1 always */
int tq_stop_ring_sync(int channel);                           /* -1 always */
int tq_gen_station_callerid(int channel, const char* number); /* -1 always */
int tq_flush_digits(int channel);
int tq_allocat_voicedevice(int channel);
int tq_free_voicedevice(int channel);
int tq_set_hookthreshold(int channel, int reserved, int value);
int tq_get_hookthreshold(int channel, int reserved, int* value);
/* Board parameter `code` (TQ_BDPARAM_) into `out`: an int32 or a text of up
 * to 100 bytes. -1 board out of range; -2 NULL; -3 unknown code. */
int tq_get_bd_param(int board, int code, void* out);
/* `value` points to an int32. -1 NULL or board out of range; -2 unknown code. */
int tq_set_bd_param(int board, int code, const void* value);
/* Channel parameter `code` into `out`: an int32, or a text for 2226 and 2227
 * (30 bytes), 2228 (300 bytes) and 2229 (10 bytes). -2 channel out of range;
 * -3 NULL or unknown code. */
int tq_get_ch_param(int channel, int code, void* out);
/* `value` points to an int32 or a text, by code; the channel need not be
 * open. -2 channel out of range; -3 NULL or unknown code. */
int tq_set_ch_param(int channel, int code, const void* value);
/* The box's serial text from its login reply. -1 board; -2 NULL. */
int tq_get_bd_sernum(int board, char* text);
int tq_get_bd_verinfo(int board, int kind, int form, char* text);
int tq_get_ch_state(int handle, int* state);
int tq_get_ch_voltage(int channel, short* voltage);
int tq_get_errmsg(int channel, char* text);
int tq_get_system_errmsg(char* text);
/* form 1: int32 0x70001 into `out`; any other form: the version text. */
int tq_get_sdk_verinfo(int form, void* out);
int tq_get_drivername(char* text);
/* Box command 16: `type` 100..255 (else -3), at most 31 bytes of `data`;
 * -2 NULL data or a negative length. */
int tq_send_ch_client_msg(int channel, int type, const char* data, int length);
/* Copies `length` bytes (a multiple of 160, at most 1600) of the channel's
 * A-law voice, oldest first. -10 while fewer are held. */
int tq_take_voicedata(int channel, char* buffer, int length);
int tq_write_callinfo(const char* path, const void* record); /* -1 always */
/* Decrypts 48 hexadecimal digits (read up to the terminator) into 24 bytes
 * of `out`; -1 for a wrong guard or NULL. */
int tq_ddd(const char* hex, char* out, int guard);

/* ------------------------------------------------------------------------ */
/* Application timers                                                       */
/* ------------------------------------------------------------------------ */

/* A one-shot timer of an open channel: when it runs out (checked every 20 ms),
 * TQEV_TIMEREXP with param = user_value. A handle names a timer, it is not
 * memory: after tq_timer_close or tq_release every call with it gives -1.
 * tq_timer_open: 0, or -1 for NULL or a failed channel check. The others:
 * 0, or -1 for an unknown handle. A timer fires once per start;
 * tq_timer_restart moves the start of a running timer to now and does not
 * start a stopped one. */
int tq_timer_open(tq_timer** handle, int channel, int user_value, int period_ms);
int tq_timer_close(tq_timer* handle);
int tq_timer_start(tq_timer* handle);
int tq_timer_stop(tq_timer* handle);
int tq_timer_restart(tq_timer* handle);
int tq_timer_change_period(tq_timer* handle, int period_ms);
/* 0, 1, 2 ... */
int tq_timer_get_unique_timer_id(void);

/* ------------------------------------------------------------------------ */
/* Recording                                                                */
/* ------------------------------------------------------------------------ */

/* Records the channel's voice from now on into a wave file in `format`
 * (TQ_RECFMT_ code 0, 1, 2, 6 or 7, with TQ_RECFLAG_AGC and TQ_RECFLAG_VLOG as
 * wanted); an existing file of that name is replaced. The file is written in
 * whole chunks (320 samples, or one block for codes 6 and 7) a few times a
 * second, each write followed by a header that counts it (a file left by a
 * crash reads to its last write, at most a second before it); the header is
 * completed at the end. When
 * the recording ends (stop, time limit) TQEV_RECORDEND follows with param 2
 * for the time limit, else 0. 0 started; -1 bad channel, NULL path, channel
 * already recording, format refused or file not created. */
int tq_record_file_async(int handle, const char* path, int format);
/* As above on the caller's thread: returns 0 once the recording has ended and
 * the file is closed; no event. */
int tq_record_file_sync(int handle, const char* path, int format);
/* As the two above, writing the coded audio with no header (codes 0-3, 6, 7). */
int tq_record_voxfile_async(int handle, const char* path, int format);
int tq_record_voxfile_sync(int handle, const char* path, int format);
/* Starts recording the channel into the caller's buffers. 0; -1 bad channel;
 * -2 recording not available; -3 already recording. */
int tq_record_buf_start(int handle, int format);
/* Fills `buffer` with the voice that follows, waiting for it: one block for
 * codes 6 and 7 (`length` must hold it), else as many bytes as fit in whole
 * pairs of samples; never more than `length` bytes. 0 filled; 1 the recording
 * stopped (stop request, time limit, unknown codec, or none running); -1 bad
 * channel or buffer, or the channel records into a file; -2 recording not
 * available or the voice could not be read. */
int tq_record_buf_sync(int handle, char* buffer, int length);
/* As tq_record_buf_sync for codes 0-3 only (others give 1), always passing the
 * audio through gain and filter; -11 when not enough voice is there yet. */
int tq_record_buf_async(int handle, char* buffer, int length);
/* Ends a buffer recording. 0; -1 bad channel; -2 recording not available. */
int tq_record_buf_finish(int handle);
/* 2 recording, 0 idle; -1 bad channel or recording not available. */
int tq_record_state(int handle);
/* Asks the recording to stop and returns at once. 0; -1. */
int tq_record_terminate(int handle);
/* Stops the recording and returns 0 once the channel is idle and its file
 * closed (TQEV_RECORDEND of an asynchronous recording is then queued); -1. */
int tq_record_terminate_sync(int handle);
/* Terminate digits, time limit and pre-record length. 0; -1 bad channel;
 * -2 NULL options; -3 invalid terminate digits. */
int tq_record_set(int handle, const tq_record_options* options);
/* Gain of the record path in dB, from the next chunk on. 0; -1; -2. */
int tq_record_set_gain(int handle, float gain_db);
int tq_record_get_gain(int handle, float* gain_db);

/* ------------------------------------------------------------------------ */
/* Playback to the line                                                     */
/* ------------------------------------------------------------------------ */

int tq_play_file_async(int handle, const char* path, int option);
int tq_play_file_sync(int handle, const char* path, int option); /* -1 always */
int tq_play_buf_async(int handle, const char* data, int length);
int tq_play_buf_sync(int handle, const char* data, int length);
int tq_play_buf_start(int handle, int format);
int tq_play_buf_finish(int handle);
int tq_play_indexfiles_async(int handle, const tq_index_files* files, int option);
int tq_play_voxfile_async(int handle, const char* path, int option); /* -1 always */
int tq_play_voxfile_sync(int handle, const char* path, int option);  /* -1 always */
int tq_play_terminate(int handle);
/* 1 while a file or list plays, 0 idle; -1. */
int tq_play_state(int handle);
int tq_play_set(int handle, const char** terminate_digits);
int tq_play_set_gain(int handle, float gain_db);
int tq_play_get_gain(int handle, float* gain_db);
/* Prompt files that speak a decimal number, each `folder` + name + ".pcm". */
int tq_make_indexfiles_number(const char* number, tq_index_files* files, const char* folder);

/* ------------------------------------------------------------------------ */
/* PC listening and microphone talk                                         */
/* ------------------------------------------------------------------------ */

/* Listens to one channel at a time on the PC's default sound output: the box
 * streams the channel's voice, which plays about 0.5 to 1.5 s late. Moving
 * to another channel stops the old one's stream unless it is recorded or a
 * web-monitor client hears it. 0 (also for the channel already listened to,
 * and when the sound device cannot be opened: listening is then on without
 * sound); -1 check failed. */
int tq_aud_monitor_async(int handle, int reserved);
/* Ends listening; 0. */
int tq_aud_monitor_terminate(int reserved);
/* Talks into a channel's line from the PC's default sound input (64 ms
 * datagrams). A call while talking moves the talk to `channel`. 0; -2
 * channel out of range; sound-input errors (nothing is left open):
 * -10 the input is busy, -11 no input device, -14 the format is refused,
 * -15 any other failure. */
int tq_mictalk(int channel, int reserved);
/* Ends the talk; 0. */
int tq_mictalk_terminate(int reserved);

/* ------------------------------------------------------------------------ */
/* VOX thresholds                                                           */
/* ------------------------------------------------------------------------ */

/* Levels in dB of full scale: above 0 dB counts as 0 dB; the run-on counts
 * in 40 ms steps. 0; -1 check failed or NULL; -2 a level is NaN (nothing
 * changes). */
int tq_setvox(int handle, const tq_vox_params* params);
/* 0; -1 check failed or NULL. A level of 0 reads as -100 dB. */
int tq_getvox(int handle, tq_vox_params* params);

/* ------------------------------------------------------------------------ */
/* Web-monitor service                                                      */
/* ------------------------------------------------------------------------ */

/* The value tq_start_webmon must be given. */
#define TQ_WEBMON_GUARD 20120618
/* Starts the service at [WebMon] IP (or the PC's address) and Port; a client
 * is taken only from [WebMon] ClientIP (default 127.0.0.1). 0 started (or
 * waiting for a usable address); -2 socket not bound; -100 wrong guard. */
int tq_start_webmon(int guard);
int tq_set_webmon_colcount(int count);
int tq_set_webmon_colinfo(int row, int column, const char* text);
int tq_set_webmon_colwidthalgin(int column, int width, int alignment);
int tq_set_webmon_usercount(int count);
int tq_set_webmon_username(int user, const char* name, int kind, int value_b, int value_a,
                           int reserved);
int tq_set_webmon_userright(int user, const char* rights, int length);
int tq_finish_webmon_userinfo(void);
/* 0 one entry copied; -1 none; -2 NULL. */
int tq_get_webmon_userlog(tq_webmon_userlog* entry);

#ifdef __cplusplus
}
#endif

#endif /* TAVOLINK_H */
