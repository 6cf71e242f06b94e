// IKsObject, the kernel-streaming object interface of a capture filter.
// mingw-w64's ksproxy.h declares it only for code built on the SDK's
// streams.h, whose include guard it tests; our base classes have no such
// header, so the guard is raised just for this one include.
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
