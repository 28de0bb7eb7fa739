/* A plain C client of the installed library: proves the header and the exports work from C. */
#include <tarvhook.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

/* Counted by CHECK across all the steps; main turns it into the exit status. */
static int failures = 0;

/* Reports a failed condition with its source text and carries on, so one run shows all failures.
   The do/while makes it a single statement that is usable after an unbraced if. */
#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                    \
            ++failures;                                                                                      \
        }                                                                                                    \
    } while (0)

/* Has to run before the other steps: it expects a pool count of 0 and the first client number, 1. */
static void storeAndMemory(void) {
    uint16_t client;
    XHandle block;
    XHandle large;
    uint8_t* bytes;

    CHECK(XGLOBALALLOC(XGLOBAL_POOLCOUNT, 0) == 0);
    client = RECORDERLOGON(16, 0, 0);
    CHECK(client == 1);

    /* The two sizes sit on either side of a boundary. At 4096 bytes the handle has a nonzero upper
       half; at 4097 the upper half is 0. */
    block = XGLOBALALLOC(TARVMEM_MOVEABLE | TARVMEM_ZEROINIT, 4096);
    large = XGLOBALALLOC(TARVMEM_MOVEABLE | TARVMEM_ZEROINIT, 4097);
    CHECK((block >> 16) != 0);
    CHECK((large >> 16) == 0 && large != 0);
    CHECK(XGLOBALSIZE(block) == 4096);
    /* Both blocks are allocated here, yet the count is 1. */
    CHECK(XGLOBALALLOC(XGLOBAL_POOLCOUNT, 0) == 1);
    bytes = (uint8_t*)XGLOBALLOCK(block);
    CHECK(bytes != NULL);
    /* CHECK does not stop the function, so a null pointer must be kept from memset. */
    if (bytes)
        memset(bytes, 0x11, 4096);
    CHECK(XGLOBALUNLOCK(block) == 0);
    CHECK(XGLOBALFREE(large) == 0);
    CHECK(XGLOBALFREE(block) == 0);
    /* Freeing returns 0 on success and the handle itself on failure, as this second free shows. */
    CHECK(XGLOBALFREE(block) == block);

    /* A client that has recorded nothing has no macros, and freeing them still returns 0. */
    CHECK(MACROCOUNT(client) == 0);
    CHECK(COPYMACRO(client, 1, client) == 0);
    CHECK(FREEMACRO(client, 0) == 0);
    CHECK(FREEMACROS(client) == 0);
}

static void platformBlocks(void) {
    /* These handles are 16 bits wide, unlike the XHandle values above, but follow the same rule
       for a second free. */
    uint16_t handle = tarvMemAlloc(TARVMEM_MOVEABLE | TARVMEM_SHARE, 32);
    char* text = (char*)tarvMemLock(handle);
    CHECK(text != NULL);
    CHECK(tarvMemSize(handle) == 32);
    /* The locked address leads back to its handle. */
    CHECK(tarvMemHandleOf(text) == handle);
    CHECK(tarvMemUnlock(handle) == 0);
    CHECK(tarvMemFree(handle) == 0);
    CHECK(tarvMemFree(handle) == handle);
}

static void commandEntry(void) {
    RecorderRequest request;
    uint16_t client = RECORDERLOGON(4, 0, 0);
    /* Leaves repeat at 0, which the first REC_PLAY below relies on. */
    memset(&request, 0, sizeof request);
    request.client = client;
    /* A nonzero start value, so that the reset to 0 further down can be seen. */
    request.kindPlayed = 9;

    CHECK(GETVARNVERSION() == 263);
    CHECK(SETMACROTIMING(750) == 750);
    CHECK(QUORLMAIN(0) == 0);
    CHECK(RECORDER(10, 0, (uintptr_t)&request) == RS_OK);
    CHECK(request.kindPlayed == 0);
    CHECK(RECORDER(REC_STOPRECORD, 0, (uintptr_t)&request) == RS_NOTRECORDING);
    request.macro = 3;
    /* Macro 3 has no slot either, but the zero repeat count is reported first. With repeat at 1
       the missing slot shows. */
    CHECK(RECORDER(REC_PLAY, 0, (uintptr_t)&request) == RS_NOREPEAT);
    request.repeat = 1;
    CHECK(RECORDER(REC_PLAY, 0, (uintptr_t)&request) == RS_NOSLOT);

    /* The upper half of the last argument holds the client number less one: client 3 would give
       0x20000. */
    CHECK(RECORDER(REC_LISTBEGIN, 1, (uint32_t)(client - 1) << 16) == RS_OK);
    CHECK(RECORDER(REC_LISTADD, 7, 0x12345678u) == RS_OK);
    CHECK(RECORDER(REC_LISTEND, 0, 0) == RS_OK);
    /* Begin, add and end together leave one macro with the client. */
    CHECK(MACROCOUNT(client) == 1);
    CHECK(FREEMACROS(client) == 0);
    CHECK(SHUTDOWNRECORDER() == 1);
}

static void macroFile(const char* path) {
    uint16_t client = RECORDERLOGON(16, 0, 0);
    uint16_t again;
    CHECK(SAVERECORDFILE(client, path) == 1);
    errno = 0;
    CHECK(SAVERECORDFILE(client, "/nonexistent/tarvex.tvm") == 0 && errno == ENOENT);
    CHECK(FREEMACROS(client) == 0);
    again = RECORDERLOGON(4, 0, 0);
    CHECK(GETRECORDFILE(again, path) == 1);
    CHECK(MACROCOUNT(again) == 0);
    CHECK(GETRECORDFILE(again, "/nonexistent/tarvex.tvm") == 0);
    CHECK(FREEMACROS(again) == 0);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: consumer macro-file-path\n");
        return 2;
    }
    /* The order matters: storeAndMemory needs a library nobody has logged on to yet. */
    storeAndMemory();
    commandEntry();
    macroFile(argv[1]);
    platformBlocks();
    if (failures)
        return 1;
    puts("consumer: all checks passed");
    return 0;
}
