/* libtarvhook: the macro recorder's exports, usable from C and C++.
 *
 * Window handles are the platform's 16-bit handles (0 is none). Blocks that the library hands
 * to a caller (the text of MACROTOTEXT, the list blocks posted to the main client window) are
 * platform memory blocks: read them with tarvMemLock() or through the address a message
 * carries, and free them with tarvMemFree() (tarvMemHandleOf() turns such an address back into
 * its handle). Macro blocks stay in the library's store and are reached through XHandles. */
#ifndef TARVHOOK_H
#define TARVHOOK_H

#include <stdint.h>

#ifdef __cplusplus
#define TARVHOOK_CONSTANT(name, value) inline constexpr uint16_t name = value;
#define TARVHOOK_BEGIN_EXPORTS extern "C" {
#define TARVHOOK_END_EXPORTS }
#else
#define TARVHOOK_CONSTANT(name, value) enum { name = value };
#define TARVHOOK_BEGIN_EXPORTS
#define TARVHOOK_END_EXPORTS
#endif

/* XGLOBAL memory: high word nonzero = a block in a pool, high word 0 = a standalone block. */
typedef uint32_t XHandle;

/* ---- Command entry and client protocol ---- */

/* RECORDER's parameter block. Fields keep their order and meaning; window handles are 16-bit. */
typedef struct RecorderRequest {
    uint16_t client;      /* 1..16 */
    uint16_t macro;       /* 1-based; record with 0 takes the first free slot and writes it here */
    uint16_t discard;     /* stop: nonzero throws the recording away */
    uint16_t recordFlags; /* bit 0 keys, bit 1 mouse buttons, bit 2 mouse moves */
    uint16_t speed;       /* percent of the recorded speed; 0 = no waiting */
    uint16_t noOffset;    /* nonzero: mouse coordinates as stored */
    uint16_t repeat;      /* playback passes */
    int16_t offsetX;
    int16_t offsetY;
    uint16_t showStopped; /* nonzero: box when playback ends */
    uint16_t notifyWnd;
    uint16_t notifyMsg;
    uint16_t reserved1;
    uint16_t trimClick; /* stop: drop the closing mouse moves and click */
    uint16_t reserved2;
    uint16_t kindPlayed; /* out: 1 execute list, 2 run-macro list, 3 desktop, 5 DDE script */
    uint16_t targetWnd;
    char* textBuffer; /* REC_GETEXECLINE: at least TARVHOOK_EXECLINE_SIZE bytes */
} RecorderRequest;

typedef uint16_t RecorderStatus;

TARVHOOK_CONSTANT(RS_OK, 0)
TARVHOOK_CONSTANT(RS_DISCARDED, 1)
TARVHOOK_CONSTANT(RS_BUSY, 2)
TARVHOOK_CONSTANT(RS_NOTRECORDING, 3)
TARVHOOK_CONSTANT(RS_NOMEMORY, 4)
TARVHOOK_CONSTANT(RS_NOSLOT, 5)
TARVHOOK_CONSTANT(RS_EMPTY, 6)
TARVHOOK_CONSTANT(RS_FULL, 8)
TARVHOOK_CONSTANT(RS_SYSMODAL, 9)
TARVHOOK_CONSTANT(RS_NOREPEAT, 10)
TARVHOOK_CONSTANT(RS_CANCELLED, 17)
TARVHOOK_CONSTANT(RS_EXECLIST, 18)

TARVHOOK_CONSTANT(REC_RECORD, 1)
TARVHOOK_CONSTANT(REC_STOPRECORD, 2)
TARVHOOK_CONSTANT(REC_PLAY, 3)
TARVHOOK_CONSTANT(REC_ENDPLAY, 4)
TARVHOOK_CONSTANT(REC_PAUSEPROMPT, 5)
TARVHOOK_CONSTANT(REC_GETEXECLINE, 6)
TARVHOOK_CONSTANT(REC_LISTBEGIN, 7)
TARVHOOK_CONSTANT(REC_LISTADD, 8)
TARVHOOK_CONSTANT(REC_LISTEND, 9)

/* REC_GETEXECLINE copies at most this many bytes, the terminating NUL included. */
TARVHOOK_CONSTANT(TARVHOOK_EXECLINE_SIZE, 256)
/* Size of the blocks posted with WM_RECORDER_EXECUTE and WM_RECORDER_RUNMACRO. */
TARVHOOK_CONSTANT(TARVHOOK_LISTBLOCK_SIZE, 4096)

/* Messages. lParam of EXECUTE and RUNMACRO is the address of a locked shareable block of
 * TARVHOOK_LISTBLOCK_SIZE bytes: NUL-terminated strings ended by an empty one. The receiver owns
 * it: tarvMemFree(tarvMemHandleOf((void*)lParam)). */
TARVHOOK_CONSTANT(WM_RECORDER_NOTIFY, 0x0464)
TARVHOOK_CONSTANT(WM_RECORDER_HOTKEY, 0x05FD)
TARVHOOK_CONSTANT(WM_RECORDER_HOTCLICK, 0x05FF)
TARVHOOK_CONSTANT(WM_RECORDER_EXECUTE, 0x0611)
TARVHOOK_CONSTANT(WM_RECORDER_RUNMACRO, 0x0614)
TARVHOOK_CONSTANT(WM_RECORDER_WINDOWCREATED, 0x0618)
TARVHOOK_CONSTANT(WM_RECORDER_WINDOWDESTROYED, 0x0619)
TARVHOOK_CONSTANT(WM_RECORDER_DESKTOP, 0x061D)
TARVHOOK_CONSTANT(WM_RECORDER_LISTREADY, 0x0625)
TARVHOOK_CONSTANT(WM_RECORDER_KEYACTIVITY, 0x0626)
TARVHOOK_CONSTANT(WM_RECORDER_PAUSESTATE, 0x0628)
TARVHOOK_CONSTANT(WM_RECORDER_TIMEDPAUSE, 0x07E8)

/* ---- Macro store and XGLOBAL memory ---- */

TARVHOOK_CONSTANT(XGLOBAL_POOLCOUNT, 0xFFFF) /* flags that, with size 0, ask for the pool count */
TARVHOOK_CONSTANT(TARVMEM_MOVEABLE, 0x0002)
TARVHOOK_CONSTANT(TARVMEM_ZEROINIT, 0x0040)
TARVHOOK_CONSTANT(TARVMEM_SHARE, 0x2000)

/* ---- Macro text language ---- */

/* TEXTTOMACRO's result codes. */
TARVHOOK_CONSTANT(TTM_OK, 0)
TARVHOOK_CONSTANT(TTM_NOMEMORY, 4)
TARVHOOK_CONSTANT(TTM_FAILED, 5) /* no slot, no memory for the stored copy, or an unknown client */
TARVHOOK_CONSTANT(TTM_TOOMANYRECORDS, 8)
TARVHOOK_CONSTANT(TTM_NOTKEYWORD, 14)
TARVHOOK_CONSTANT(TTM_BADARGUMENT, 16)

TARVHOOK_BEGIN_EXPORTS

/* The third argument is the address of a RecorderRequest, or for REC_LISTBEGIN and REC_LISTADD
 * the double word those commands take. */
RecorderStatus RECORDER(uint16_t command, uint16_t argument, uintptr_t request);
/* Makes the window the main client window; returns it. */
uint16_t QUORLMAIN(uint16_t window);
/* 263 */
uint16_t GETVARNVERSION(void);
/* Stores the timing value the text compiler uses; returns it. */
uint16_t SETMACROTIMING(uint16_t value);
/* Removes the recording and playback hooks; returns 1. */
uint16_t SHUTDOWNRECORDER(void);
/* Run when the library unloads: removes every hook it installed; returns 1. */
uint16_t WEP(uint16_t ignored);

/* Returns the client number 1..16, or 0 when all entries are in use or no memory is left. */
uint16_t RECORDERLOGON(uint16_t count, uint16_t window, uint16_t ignored);
/* Always 0. Numbers out of range or an empty slot change nothing. */
uint16_t FREEMACRO(uint16_t client, uint16_t macro);
/* Always 0. Frees every macro of the client and its entry. */
uint16_t FREEMACROS(uint16_t client);
uint32_t MACROCOUNT(uint16_t client);
/* The macro number of the copy, or 0 when the source slot is empty or no slot can be made. */
uint16_t COPYMACRO(uint16_t sourceClient, uint16_t sourceMacro, uint16_t destinationClient);

/* Writes the client's store to the file at path: 1 when written in full, else 0 with errno set
 * to the reason (any old file at path is then left as it was). */
uint16_t SAVERECORDFILE(uint16_t client, const char* path);
/* Reads the file into the client's store, freeing the client's macros first: 1 when read, 0 when
 * the file cannot be opened, is cut short or a block cannot be allocated. */
uint16_t GETRECORDFILE(uint16_t client, const char* path);

XHandle XGLOBALALLOC(uint16_t flags, uint32_t size);
void* XGLOBALLOCK(XHandle handle);
int32_t XGLOBALUNLOCK(XHandle handle);
XHandle XGLOBALFREE(XHandle handle);
uint32_t XGLOBALSIZE(XHandle handle);

/* The macro as text. Low word: a platform memory block holding the NUL-terminated text, which
 * the caller frees with tarvMemFree(); high word 1 when the text was cut short. 0 when client is
 * 0 or no memory is left. timeThreshold 0xFFFFFFFF writes no timing lines; macro 0, or a number
 * that names no stored macro, gives an empty text. */
uint32_t MACROTOTEXT(uint16_t client, uint16_t macro, uint32_t timeThreshold, uint16_t lineWidth);
/* Compiles text into a new macro of client ids[0] and puts its number in ids[1]. The text is
 * written into, so pass a copy. For TTM_NOTKEYWORD and TTM_BADARGUMENT errorRange receives the
 * start and end (exclusive) offsets of the offending part. The last two arguments are not read. */
uint16_t TEXTTOMACRO(char* text, uint16_t* ids, uint16_t* errorRange, uint16_t reserved1, uint16_t reserved2);

/* ---- Platform memory blocks handed to the caller ---- */

uint16_t tarvMemAlloc(uint16_t flags, uint32_t size);
void* tarvMemLock(uint16_t handle);
/* The lock count left, or -1 for an unknown or unlocked block. */
int32_t tarvMemUnlock(uint16_t handle);
/* 0 on success, else the handle. */
uint16_t tarvMemFree(uint16_t handle);
uint32_t tarvMemSize(uint16_t handle);
/* The handle of the block whose first byte is at address; 0 when none starts there. */
uint16_t tarvMemHandleOf(const void* address);

/* ---- Hook procedures ----
 * The platform calls them with a hook code, a word and a pointer-sized value, as its hooks do.
 * Journal procedures: lParam is the address of a 10-byte event laid out as a macro record.
 * Keyboard: wParam the virtual key, lParam the key data. Mouse: wParam the mouse message, lParam
 * the address of the mouse hook structure (first double word: the point). Shell: wParam the
 * window. Each returns 1 to ask that the event be swallowed, where the platform can. */
intptr_t JOURNALRECORDPROC(int32_t code, uintptr_t wParam, intptr_t lParam);
intptr_t JOURNALPLAYBACKPROC(int32_t code, uintptr_t wParam, intptr_t lParam);
intptr_t KEYBOARDPROC(int32_t code, uintptr_t wParam, intptr_t lParam);
intptr_t MOUSEPROC(int32_t code, uintptr_t wParam, intptr_t lParam);
intptr_t SHELLPROC(int32_t code, uintptr_t wParam, intptr_t lParam);
/* Nonzero installs the call-window-procedure and get-message hooks, 0 removes them. */
uint16_t INSTALLMESSAGEHOOKS(uint16_t install);
intptr_t GETMSGPROC(int32_t code, uintptr_t wParam, intptr_t lParam);
intptr_t CALLWNDPROC(int32_t code, uintptr_t wParam, intptr_t lParam);
/* Called by the main client window once the seconds of WM_RECORDER_TIMEDPAUSE have passed. */
void TIMEPAUSEDONE(void);

/* ---- DDE ---- */

/* The data-exchange callback: the library is a client only and answers 0 to anything sent to it.
 * DDE macros run within REC_PLAY (kindPlayed 5), talking to servers on the D-Bus session bus. */
uint32_t DDECALLBACK(uint16_t type, uint16_t format, uint32_t conversation, uint32_t string1,
                     uint32_t string2, uint32_t data, uint32_t data1, uint32_t data2);

TARVHOOK_END_EXPORTS

#undef TARVHOOK_CONSTANT
#undef TARVHOOK_BEGIN_EXPORTS
#undef TARVHOOK_END_EXPORTS

#endif
