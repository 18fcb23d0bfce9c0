#pragma once

// The Windows headers as every file of this folder sees them. They define a macro LoadString that
// would rename the LoadString members of the ports in some files and not in others.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#include <windows.h>
#undef LoadString
