// The bytes of decoded still pictures the process holds at once. Each still
// that holds a picture is listed from the least to the most recently read;
// when the pictures held pass the budget, the least recently read still that
// no thread is reading at that moment gives up its picture, and decodes it
// again on its next read. The still just read keeps its picture even when it
// alone passes the budget.
//
// Locks: a still holds its own lock while it is read and asks the budget
// from there; the budget, under its own lock, only ever tries a listed
// still's lock without waiting (a still being read is passed over), so no
// two threads wait on each other whatever stills they read.
#ifndef OXMLIB2_STILL_STILL_BUDGET_H
#define OXMLIB2_STILL_STILL_BUDGET_H

#include <cstdint>

#include "sync.h"

namespace oxm {

// What the budget asks of a still that holds a picture. The links are the
// budget's, touched only under its lock.
class HeldPicture {
public:
    // Gives up the picture unless the still is being read at this moment:
    // true when it was given up.
    virtual bool tryGiveUp() = 0;

protected:
    ~HeldPicture() = default;

private:
    friend class StillBudget;
    HeldPicture* older = nullptr;
    HeldPicture* newer = nullptr;
    uint64_t heldBytes = 0;
    bool listed = false;
};

constexpr uint64_t kDefaultStillBudget = uint64_t(1) << 30;

class StillBudget {
public:
    explicit StillBudget(uint64_t bytes) : budget(bytes) {}
    StillBudget(const StillBudget&) = delete;
    StillBudget& operator=(const StillBudget&) = delete;

    // `still`, read just now, holds a picture of `bytes`; other stills give
    // theirs up as the budget needs. Called by the still under its own lock.
    void admit(HeldPicture* still, uint64_t bytes);
    // `still` was read just now.
    void touch(HeldPicture* still);
    // `still` holds no picture any more, or is going away.
    void release(HeldPicture* still);
    // Stills give up their pictures, the least recently read first and the
    // most recently read never, until the budget holds what is left (for a
    // read that passed over stills being read; called with no still's lock
    // held).
    void trim();

    uint64_t limit() const { return budget; }
    uint64_t held();

    // For tests: `hook(context)` runs as a still is admitted, before the
    // budget's lock is taken, so that a test can line up two threads there.
    using Hook = void (*)(void* context);
    void setAdmitHook(Hook hook, void* context);

private:
    void unlink(HeldPicture* still);
    void linkNewest(HeldPicture* still);
    // Gives up pictures, oldest first and never `keep`'s, while over budget.
    void giveUpWhileOver(const HeldPicture* keep);

    platform::CriticalSection lock;
    const uint64_t budget;
    uint64_t heldTotal = 0;
    HeldPicture* oldest = nullptr;
    HeldPicture* newest = nullptr;
    Hook admitHook = nullptr;
    void* admitContext = nullptr;
};

// The budget that `text` (OXM_STILL_CACHE_BYTES: a count of bytes in
// decimal) names; kDefaultStillBudget when it is null, empty or no count.
uint64_t stillBudgetOf(const char* text);

}  // namespace oxm

#endif
