// Locking primitives of the base-class layer.
#pragma once

#include <windows.h>

// A critical section that the thread holding it may enter again.
class CCritSec {
public:
    CCritSec() { InitializeCriticalSection(&m_CritSec); }
    ~CCritSec() { DeleteCriticalSection(&m_CritSec); }
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;

    void Lock() { EnterCriticalSection(&m_CritSec); }
    void Unlock() { LeaveCriticalSection(&m_CritSec); }

private:
    CRITICAL_SECTION m_CritSec;
};

// Holds a CCritSec for the lifetime of the scope.
class CAutoLock {
public:
    explicit CAutoLock(CCritSec* plock) : m_pLock(plock) { m_pLock->Lock(); }
    ~CAutoLock() { m_pLock->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* const m_pLock;
};

// The HRESULT of a Win32 error code (ERROR_SUCCESS gives S_OK).
inline HRESULT HResultFromWin32(LONG lError) { return HRESULT_FROM_WIN32(static_cast<DWORD>(lError)); }

// The HRESULT of the calling thread's last Win32 error, after a call that
// reported failure. A failed call that left no error code still gives a
// failure, never S_OK.
inline HRESULT HResultFromLastError() {
    const DWORD dwError = GetLastError();
    return dwError == ERROR_SUCCESS ? E_FAIL : HResultFromWin32(static_cast<LONG>(dwError));
}
