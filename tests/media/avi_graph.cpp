/*
 * Builds a DirectShow chain of file source, AVI splitter and renderer through direct pin
 * connections. The calls share one HRESULT and each runs only while it holds success, so the
 * caller gets the first failure. The order matters: the source must load its file before it offers
 * an output pin, and the splitter creates its output pins once its input is connected.
 */
#include "avi_graph.h"

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace {

// The first pin of the filter in the given direction.
HRESULT FindPin(IBaseFilter* pFilter, PIN_DIRECTION direction, IPin** ppPin) {
    ComPtr<IEnumPins> pins;
    HRESULT hr = pFilter->EnumPins(&pins);
    if (FAILED(hr)) return hr;
    ComPtr<IPin> pin;
    // Each pass drops the pin of the pass before; Detach later hands the found pin's reference to
    // the caller, who must release it.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION dir;
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == direction) {
            *ppPin = pin.Detach();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT ConnectFilters(IGraphBuilder* pGraph, IBaseFilter* pFrom, IBaseFilter* pTo) {
    ComPtr<IPin> out, in;
    HRESULT hr = FindPin(pFrom, PINDIR_OUTPUT, &out);
    if (SUCCEEDED(hr)) hr = FindPin(pTo, PINDIR_INPUT, &in);
    // ConnectDirect inserts no converter between the pins, so filters without a common media type
    // fail here.
    if (SUCCEEDED(hr)) hr = pGraph->ConnectDirect(out.Get(), in.Get(), nullptr);
    return hr;
}

} // namespace

HRESULT AddAviPlayback(IGraphBuilder* pGraph, const wchar_t* pPath, IBaseFilter* pRenderer) {
    if (pGraph == nullptr || pPath == nullptr || pRenderer == nullptr) return E_POINTER;
    ComPtr<IBaseFilter> source, splitter;
    HRESULT hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(source.GetAddressOf()));
    ComPtr<IFileSourceFilter> file;
    if (SUCCEEDED(hr)) hr = source.As(&file);
    if (SUCCEEDED(hr)) hr = file->Load(pPath, nullptr);
    if (SUCCEEDED(hr)) hr = pGraph->AddFilter(source.Get(), L"File Source");
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(splitter.GetAddressOf()));
    }
    if (SUCCEEDED(hr)) hr = pGraph->AddFilter(splitter.Get(), L"AVI Splitter");
    if (SUCCEEDED(hr)) hr = ConnectFilters(pGraph, source.Get(), splitter.Get());
    if (SUCCEEDED(hr)) hr = ConnectFilters(pGraph, splitter.Get(), pRenderer);
    return hr;
}
