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
    friend BOOL CritCheckIn(const CCritSec* pcCrit);
    CRITICAL_SECTION m_CritSec;
};

// TRUE when the calling thread holds the section. The owner field carries
// the owning thread's id (declared as a HANDLE by the platform).
inline BOOL CritCheckIn(const CCritSec* pcCrit) {
    return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pcCrit->m_CritSec.OwningThread)) == GetCurrentThreadId();
}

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

// A Win32 event owned for the lifetime of the object; manual-reset or
// auto-reset as constructed. The handle is null when creation failed.
class CAMEvent {
public:
    explicit CAMEvent(BOOL fManualReset = FALSE) { m_hEvent = CreateEvent(nullptr, fManualReset, FALSE, nullptr); }
    ~CAMEvent() {
        if (m_hEvent != nullptr) CloseHandle(m_hEvent);
    }
    CAMEvent(const CAMEvent&) = delete;
    CAMEvent& operator=(const CAMEvent&) = delete;

    operator HANDLE() const { return m_hEvent; }
    void Set() { SetEvent(m_hEvent); }
    void Reset() { ResetEvent(m_hEvent); }
    BOOL Wait(DWORD dwTimeout = INFINITE) { return WaitForSingleObject(m_hEvent, dwTimeout) == WAIT_OBJECT_0; }
    BOOL Check() { return Wait(0); }

private:
    HANDLE m_hEvent;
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
