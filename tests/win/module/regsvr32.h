// The system's registration tool run on the module, as an installer runs it.
#pragma once

#include "com_test_support.h"
#include "module_file.h"

// Runs regsvr32 /s (and /u when bUnregister) on the module; its exit code,
// 0 on success.
inline DWORD Regsvr32(bool bUnregister) { return com_test::RunRegsvr32(ModuleFile(), bUnregister); }
