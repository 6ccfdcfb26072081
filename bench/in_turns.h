// Ours and a peer timed in turns within one benchmark, each into its own
// destination, the order swapped every iteration so that neither always
// finds its source in the cache the other brought it to; a busy machine
// slows both alike. Sets the counters ours_us and peer_us.
#ifndef OXMLIB2_BENCH_IN_TURNS_H
#define OXMLIB2_BENCH_IN_TURNS_H

#include <benchmark/benchmark.h>

#include <chrono>

namespace oxmbench {

struct TurnTimes {
    double oursUs = 0;  // per iteration
    double peerUs = 0;
};

template <typename Ours, typename Peer>
TurnTimes timeInTurns(benchmark::State& state, Ours runOurs, Peer runPeer) {
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime{}, peerTime{};
    bool oursFirst = true;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        oursFirst ? runOurs() : runPeer();
        const Clock::time_point t1 = Clock::now();
        oursFirst ? runPeer() : runOurs();
        const Clock::time_point t2 = Clock::now();
        oursTime += oursFirst ? t1 - t0 : t2 - t1;
        peerTime += oursFirst ? t2 - t1 : t1 - t0;
        oursFirst = !oursFirst;
    }
    const double iterations = static_cast<double>(state.iterations());
    TurnTimes times;
    times.oursUs = std::chrono::duration<double, std::micro>(oursTime).count() / iterations;
    times.peerUs = std::chrono::duration<double, std::micro>(peerTime).count() / iterations;
    state.counters["ours_us"] = times.oursUs;
    state.counters["peer_us"] = times.peerUs;
    return times;
}

}  // namespace oxmbench

#endif
