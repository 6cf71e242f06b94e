#include <initguid.h>

#include "page_uids.h"
