// tarvex_bench_events DIR COUNT             writes COUNT events into DIR/tarvex.bin
// tarvex_bench_events DIR --once COMMAND T...  one Once event per moment T (seconds since the
//                                              epoch, a whole minute) running COMMAND
#include "bench/support/bench_events.h"

#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIR COUNT | DIR --once COMMAND MOMENT...\n", argv[0]);
        return 2;
    }
    tarv::CBaseData data;
    if (std::strcmp(argv[2], "--once") == 0) {
        if (argc < 5) {
            std::fprintf(stderr, "%s: --once needs a command and at least one moment\n", argv[0]);
            return 2;
        }
        std::vector<std::time_t> moments;
        for (int i = 4; i < argc; ++i)
            moments.push_back(static_cast<std::time_t>(std::strtoll(argv[i], nullptr, 10)));
        tarv::bench::addOnceEvents(data, moments, argv[3]);
    } else {
        tarv::bench::addManyEvents(data, std::atoi(argv[2]));
    }
    data.m_bModified = 1;
    tarv::EventFile file(data, argv[1]);
    if (tarv::Status saved = file.SaveAll(); !saved) {
        std::fprintf(stderr, "%s: %s\n", argv[0], saved.error().message.c_str());
        return 1;
    }
    return 0;
}
