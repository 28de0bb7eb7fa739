// The data-exchange callback export. The library is a client only: a server that sends it a
// transaction of its own gets 0.
#include "recorder/tarvhook.h"

uint32_t DDECALLBACK(uint16_t, uint16_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return 0;
}
