/* Dalvero: the wave library.
 *
 * Plays one sound file at a time on the default output device, with a polled
 * play state, and records the default input device as A-law into a wave file.
 * Plain functions with one global state; no start call is needed. The audio
 * device comes from the platform audio layer (KELVANE_AUDIO: "alsa[:device]",
 * "null" or "file:DIR").
 */
#ifndef KELVANE_DALVERO_H
#define KELVANE_DALVERO_H

#ifdef __cplusplus
extern "C" {
#endif

/* Clears the play state. 0. */
int my_init(void);

/* Starts playing `path` and returns at once. A name ending in ".wav" (any
 * case) is read as a RIFF wave file (PCM 8/16 bit, A-law, mu-law, and the
 * recorder's Microsoft ADPCM and GSM 06.10 layouts); any other file is raw
 * A-law at 8000 samples per second. A-law is the system's own: G.711 with the
 * sign bit reversed. 0 started; -1 a file is
 * playing; -2 the file cannot be loaded (missing, unreadable, no "data"
 * chunk, a coding that cannot be played) or the output device cannot be
 * opened. `reserved`: pass 0. */
int my_play_file_async(const char* path, int reserved);

/* 1 while a file plays, 0 when idle. */
int my_play_state(void);

/* Stops the sound (if any) and frees the player. 0. */
int my_play_terminate(void);

/* Starts recording the default input device into `path` as an A-law wave
 * file (8000 samples per second, mono; the system's A-law, as above). The
 * header counts the audio as it is written (a file left by a crash reads to
 * its end) and is completed by my_rec_terminate. 0 started; -1 already
 * recording, the input device cannot be opened or the file cannot be created. */
int my_rec_file_async(const char* path, int reserved);

/* Stops recording and completes the file's header. 0. */
int my_rec_terminate(void);

#ifdef __cplusplus
}
#endif

#endif /* KELVANE_DALVERO_H */
