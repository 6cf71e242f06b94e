// A stand-in for the renderer's configuration interface that answers from
// fixed values and records every call in order.
#pragma once

#include "ZeloFilter.h"
#include "counted_object.h"

#include <oleauto.h>

#include <string>
#include <vector>

// Each method of the configuration interface first records itself through Log, then answers. The
// getters, apart from the current size, read the public fields, which a test may change before it
// connects a page. The setters record their arguments but leave those fields alone, so a later
// getter still gives the preset values. Tests usually drop the calls made while connecting, act on
// the page, then compare what Calls returns.
class FakeRenderConfig : public com_test::CountedObject<IZeloRenderConfig> {
public:
    STDMETHODIMP GetCurrentZeloSize(LONG* width, LONG* height) override {
        // The size is constant and differs from the custom 800 by 600, so a page that mixed up the
        // two would show it.
        Log("GetCurrentZeloSize");
        *width = 640;
        *height = 480;
        return S_OK;
    }
    STDMETHODIMP GetDefaultZeloSize(LONG* szType) override {
        Log("GetDefaultZeloSize");
        *szType = m_SizeType;
        return S_OK;
    }
    STDMETHODIMP GetDefaultFPS(LONG* fps) override {
        Log("GetDefaultFPS");
        *fps = m_Fps;
        return S_OK;
    }
    STDMETHODIMP GetCustomSize(LONG* use_custom_size, LONG* width, LONG* height) override {
        Log("GetCustomSize");
        *use_custom_size = m_UseCustomSize;
        *width = m_Width;
        *height = m_Height;
        return S_OK;
    }
    STDMETHODIMP GetResizeParam(LONG* interlaced, LONG* keep_aspect) override {
        Log("GetResizeParam");
        *interlaced = m_Interlaced;
        *keep_aspect = m_KeepAspect;
        return S_OK;
    }
    STDMETHODIMP SetDefaultZeloSize(LONG szType) override {
        Log("SetDefaultZeloSize(" + std::to_string(szType) + ")");
        return m_SetResult;
    }
    STDMETHODIMP SetDefaultFPS(LONG fps) override {
        Log("SetDefaultFPS(" + std::to_string(fps) + ")");
        return m_SetResult;
    }
    STDMETHODIMP SetCustomSize(LONG use_custom_size, LONG width, LONG height) override {
        // Tests compare this text exactly, without spaces: 0, 800 and 600 give
        // "SetCustomSize(0,800,600)".
        Log("SetCustomSize(" + std::to_string(use_custom_size) + "," + std::to_string(width) + "," +
            std::to_string(height) + ")");
        return m_SetResult;
    }
    STDMETHODIMP SendFrameToDriverEx(unsigned char*, LONG, LONG) override {
        Log("SendFrameToDriverEx");
        return E_NOTIMPL;
    }
    STDMETHODIMP SetResizeParam(LONG interlaced, LONG keep_aspect) override {
        Log("SetResizeParam(" + std::to_string(interlaced) + "," + std::to_string(keep_aspect) + ")");
        return m_SetResult;
    }
    STDMETHODIMP SetZeloDeviceName(BSTR devName) override {
        Log("SetZeloDeviceName");
        // Copied, because the caller owns the BSTR and may free it after the call; the log entry
        // leaves the name out.
        m_DeviceNames.emplace_back(devName, SysStringLen(devName));
        return m_SetResult;
    }

    // Calls whose names start with prefix ("Get", "Set"), in order.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> calls;
        // A call shorter than prefix simply does not match, and an empty prefix matches every
        // call.
        for (const std::string& call : m_Calls)
            if (call.compare(0, prefix.size(), prefix) == 0) calls.push_back(call);
        return calls;
    }
    void ClearCalls() {
        m_Calls.clear();
        m_DeviceNames.clear();
    }

    LONG m_SizeType = 3;
    LONG m_Fps = 30;
    LONG m_Interlaced = 0;
    LONG m_KeepAspect = 1;
    LONG m_UseCustomSize = 0;
    LONG m_Width = 800;
    LONG m_Height = 600;
    // Returned by the setters after logging, so a call made to fail is still recorded.
    HRESULT m_SetResult = S_OK;
    std::vector<std::string> m_Calls;
    std::vector<std::wstring> m_DeviceNames;

private:
    void Log(const std::string& call) { m_Calls.push_back(call); }
};

// An object that the settings page cannot configure.
class PlainObject : public com_test::CountedObject<IUnknown> {};
