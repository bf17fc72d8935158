// Tool output -> the output window's text. Input: the output's bytes (see FuzzInput.h).

#include "FuzzInput.h"

#include "output/LineEnds.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring output = fuzzinput::units(data, size);
    std::wstring text = output;
    convertLineEnds(text);

    // Every LF has a CR before it, and the text ends in CR LF.
    FUZZ_CHECK(fuzzinput::endsWith(text, L"\r\n"));
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n') FUZZ_CHECK(i > 0 && text[i - 1] == L'\r');
    }

    // Taking away the CR put before each LF, and the CR LF added at the end, gives the output back.
    std::wstring restored;
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == L'\r' && text[i + 1] == L'\n') continue;
        restored.push_back(text[i]);
    }
    FUZZ_CHECK(restored == output);
    return 0;
}
