// bcryptprimitives.dll for the test prefixes only: Go 1.22 and later take their random numbers
// from ProcessPrng in this DLL and stop at start when it is missing, which it is in Wine 8.0
// (Windows 10 and Wine 9 ship it). This one fills the buffer from advapi32's RtlGenRandom
// (exported as SystemFunction036). tools/wine-prefix.sh builds it and copies it into the prefix; it
// is never part of a package.
#include <windows.h>

BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

__declspec(dllexport) BOOL WINAPI ProcessPrng(PBYTE data, SIZE_T length) {
    while (length > 0) {
        const ULONG part = length > 0x10000000 ? 0x10000000 : (ULONG)length;
        if (!SystemFunction036(data, part)) return FALSE;
        data += part;
        length -= part;
    }
    return TRUE;  // like Windows's own, it does not fail
}
