#pragma once
// The thread's message loop for tests of parts that hand their work to it (message-only windows,
// timers): dispatches what waits until done() holds or the bound passes, never spinning.

#include <windows.h>

#include <functional>

bool pumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs);
