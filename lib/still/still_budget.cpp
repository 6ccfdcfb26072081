/*
 * Keeps the stills holding pictures in a doubly linked list, oldest to newest, with heldTotal as
 * the sum of their heldBytes, all under the budget's lock. admit and touch move a still to the
 * newest end through unlink and then linkNewest. giveUpWhileOver walks from the oldest end until
 * the total fits.
 */
#include "still/still_budget.h"

namespace oxm {

void StillBudget::unlink(HeldPicture* still) {
    // An unlisted still is left alone, so release and admit may pass one that was never listed.
    if (!still->listed) return;
    (still->older != nullptr ? still->older->newer : oldest) = still->newer;
    (still->newer != nullptr ? still->newer->older : newest) = still->older;
    still->older = still->newer = nullptr;
    still->listed = false;
    heldTotal -= still->heldBytes;
    still->heldBytes = 0;
}

void StillBudget::linkNewest(HeldPicture* still) {
    still->older = newest;
    still->newer = nullptr;
    (newest != nullptr ? newest->newer : oldest) = still;
    newest = still;
    still->listed = true;
    heldTotal += still->heldBytes;
}

void StillBudget::giveUpWhileOver(const HeldPicture* keep) {
    HeldPicture* candidate = oldest;
    while (heldTotal > budget && candidate != nullptr) {
        // Taken first because unlink clears the candidate's links.
        HeldPicture* next = candidate->newer;
        // A still being read fails tryGiveUp and stays listed, so the total may stay over budget.
        if (candidate != keep && candidate->tryGiveUp()) unlink(candidate);
        candidate = next;
    }
}

void StillBudget::admit(HeldPicture* still, uint64_t bytes) {
    Hook hook = nullptr;
    void* context = nullptr;
    {
        platform::LockGuard guard(lock);
        hook = admitHook;
        context = admitContext;
    }
    // Runs outside the lock.
    if (hook != nullptr) hook(context);
    platform::LockGuard guard(lock);
    unlink(still);
    still->heldBytes = bytes;
    linkNewest(still);
    giveUpWhileOver(still);
}

void StillBudget::touch(HeldPicture* still) {
    platform::LockGuard guard(lock);
    if (!still->listed) return;
    // unlink zeroes heldBytes, so it is saved and restored to keep the total unchanged.
    const uint64_t bytes = still->heldBytes;
    unlink(still);
    still->heldBytes = bytes;
    linkNewest(still);
}

void StillBudget::release(HeldPicture* still) {
    platform::LockGuard guard(lock);
    unlink(still);
}

void StillBudget::trim() {
    platform::LockGuard guard(lock);
    giveUpWhileOver(newest);
}

uint64_t StillBudget::held() {
    platform::LockGuard guard(lock);
    return heldTotal;
}

void StillBudget::setAdmitHook(Hook hook, void* context) {
    platform::LockGuard guard(lock);
    admitHook = hook;
    admitContext = context;
}

uint64_t stillBudgetOf(const char* text) {
    if (text == nullptr || *text == '\0') return kDefaultStillBudget;
    uint64_t bytes = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9') return kDefaultStillBudget;
        const uint64_t digit = static_cast<uint64_t>(*at - '0');
        // For "18446744073709551616", bytes 1844674407370955161 exceeds 1844674407370955160,
        // giving the default.
        if (bytes > (UINT64_MAX - digit) / 10) return kDefaultStillBudget;
        bytes = bytes * 10 + digit;
    }
    return bytes;
}

}  // namespace oxm
