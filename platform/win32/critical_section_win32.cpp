// Critical sections as the system has them: recursive by nature.
#include "sync.h"

namespace oxm {
namespace platform {

CriticalSection::CriticalSection() { InitializeCriticalSection(&section); }

CriticalSection::~CriticalSection() { DeleteCriticalSection(&section); }

void CriticalSection::enter() { EnterCriticalSection(&section); }

bool CriticalSection::tryEnter() { return TryEnterCriticalSection(&section) != 0; }

void CriticalSection::leave() { LeaveCriticalSection(&section); }

// The shortest sleep the system offers.
void pause() { Sleep(1); }

}  // namespace platform
}  // namespace oxm
