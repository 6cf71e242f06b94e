// Playback of an AVI file through Wine's own upstream filters: File Source
// (Async.) reading the file into the AVI Splitter, whose video output feeds
// a renderer.
#pragma once

#include <windows.h>
#include <dshow.h>

// Adds the file source for pPath and the splitter to pGraph and connects the
// source to the splitter and the splitter's first output pin to the first
// input pin of pRenderer, which is in the graph already.
HRESULT AddAviPlayback(IGraphBuilder* pGraph, const wchar_t* pPath, IBaseFilter* pRenderer);
