// IKsObject, the kernel-streaming object interface of a capture filter, for
// the filters that hand out a device handle and the code that asks for it.
// mingw-w64's ksproxy.h declares it only for code built on the SDK's
// streams.h, whose include guard it tests; this layer has no such header, so
// the guard is raised just for this one include.
#pragma once

#include <windows.h>
#include <ks.h>

#ifndef __STREAMS__
#define __STREAMS__
#include <ksproxy.h>
#undef __STREAMS__
#else
#include <ksproxy.h>
#endif
