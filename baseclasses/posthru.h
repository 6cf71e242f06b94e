// Position pass-through: IMediaSeeking and IMediaPosition answered by the
// upstream filter, reached through the connection of one of our input pins.
// A renderer's pass-through also keeps the media time of the sample it is
// rendering and answers the current position from it.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <control.h>

#include "combase.h"
#include "wxutil.h"

class CPosPassThru : public CUnknown, public IMediaSeeking, public IMediaPosition {
public:
    // pPin is an input pin of the same filter (not counted: the filter owns
    // both). E_POINTER in phr without a pin.
    CPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin);

    DECLARE_IUNKNOWN
    // IMediaSeeking and IMediaPosition; IDispatch only as IMediaPosition's base.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMediaSeeking: each call goes to the upstream output pin's IMediaSeeking;
    // VFW_E_NOT_CONNECTED without a connection, E_NOTIMPL when upstream has none.
    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                   const GUID* pSourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double* pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

    // IDispatch of IMediaPosition, from the platform's DirectShow type library.
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // IMediaPosition: seconds, mapped onto the upstream's IMediaSeeking.
    STDMETHODIMP get_Duration(REFTIME* plength) override;
    STDMETHODIMP put_CurrentPosition(REFTIME llTime) override;
    STDMETHODIMP get_CurrentPosition(REFTIME* pllTime) override;
    STDMETHODIMP get_StopTime(REFTIME* pllTime) override;
    STDMETHODIMP put_StopTime(REFTIME llTime) override;
    STDMETHODIMP get_PrerollTime(REFTIME* pllTime) override;
    STDMETHODIMP put_PrerollTime(REFTIME llTime) override;
    STDMETHODIMP put_Rate(double dRate) override;
    STDMETHODIMP get_Rate(double* pdRate) override;
    STDMETHODIMP CanSeekForward(LONG* pCanSeekForward) override;
    STDMETHODIMP CanSeekBackward(LONG* pCanSeekBackward) override;

protected:
    // The current position in the upstream's time format when this object
    // knows it better than upstream does; S_FALSE to ask upstream.
    virtual HRESULT GetMediaTime(LONGLONG* pStartTime, LONGLONG* pEndTime);

private:
    // The upstream pin's IMediaSeeking, counted, or null with the reason.
    HRESULT GetPeerSeeking(IMediaSeeking** ppSeeking);
    // REFTIME seconds to and from the upstream's current time format.
    HRESULT ToSeconds(IMediaSeeking* pSeeking, LONGLONG llTime, REFTIME* pSeconds);
    HRESULT FromSeconds(IMediaSeeking* pSeeking, REFTIME seconds, LONGLONG* pTime);
    HRESULT GetSeconds(HRESULT (STDMETHODCALLTYPE CPosPassThru::*pGet)(LONGLONG*), REFTIME* pSeconds);
    HRESULT SetSeconds(REFTIME seconds, bool bCurrent);
    HRESULT CanSeek(DWORD dwCapability, LONG* pCanSeek);
    HRESULT GetPositionTypeInfo(ITypeInfo** ppTInfo);

    IPin* const m_pPin;
};

class CRendererPosPassThru : public CPosPassThru {
public:
    CRendererPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin);

    // The position of the sample being rendered, in 100 ns media time.
    HRESULT RegisterMediaTime(LONGLONG StartTime, LONGLONG EndTime);
    // Forgets it: the current position is upstream's again.
    HRESULT ResetMediaTime();
    // End of stream: the current position is the end of the last sample.
    HRESULT EOS();

protected:
    HRESULT GetMediaTime(LONGLONG* pStartTime, LONGLONG* pEndTime) override;

private:
    CCritSec m_PositionLock;
    LONGLONG m_StartMedia;
    LONGLONG m_EndMedia;
    BOOL m_bReset; // no media time registered
};
