/*
 * The values Tavolink takes for keys missing from "tavo.ini", and the limits
 * it holds the box list to. The host's device list reads the file with the
 * same values, so that what it shows and writes back is what the library
 * uses. Plain C constants only; no export.
 */
#ifndef TAVO_DEFAULTS_H
#define TAVO_DEFAULTS_H

/* [Network] ConnMode: 1 the library connects to each box, 2 the boxes
 * connect to the library. */
#define TAVO_CONN_MODE_PC_CONNECTS 1
#define TAVO_CONN_MODE_BOXES_CONNECT 2
#define TAVO_DEFAULT_CONN_MODE TAVO_CONN_MODE_PC_CONNECTS

/* [Network] Count is held to 0 .. TAVO_MAX_BOXES. */
#define TAVO_MAX_BOXES 100
/* Port<n> */
#define TAVO_DEFAULT_BOX_PORT 6000
/* Board<n>ChanCount; a value outside 0 .. TAVO_MAX_BOX_CHANNELS reads as
 * TAVO_MAX_BOX_CHANNELS. */
#define TAVO_DEFAULT_BOX_CHANNELS 8
#define TAVO_MAX_BOX_CHANNELS 32
/* User<n> and Password<n> */
#define TAVO_DEFAULT_LOGIN "velko"
/* Board<n>Chan<m>Type: 1 trunk, 3 recording, 5 mobile, 6 text-to-speech; 0
 * or a value above 6 reads as TAVO_DEFAULT_CHAN_TYPE. */
#define TAVO_CHAN_TYPE_RECORDING 3
#define TAVO_CHAN_TYPE_MOBILE 5
#define TAVO_DEFAULT_CHAN_TYPE TAVO_CHAN_TYPE_RECORDING
/* [LocalIP] Port */
#define TAVO_DEFAULT_LOCAL_PORT 8001

#endif /* TAVO_DEFAULTS_H */
