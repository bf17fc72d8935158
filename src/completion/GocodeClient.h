#pragma once
// The gocode client: finds gocode.exe through PATH and GOPATH, runs one request for a file and a
// byte offset, and parses the answer into candidates. It keeps no state between requests.

#include "process/ExecutableSearch.h"

#include <string>
#include <vector>

// One completion candidate: the first three fields of an answer line.
struct Candidate {
    std::wstring kind;
    std::wstring name;
    std::wstring type;
};

// The child's working directory and time limit for every request.
constexpr wchar_t kGocodeWorkingDirectory[] = L"C:\\";
constexpr unsigned kGocodeTimeLimitMs = 2000;

// PATH for "gocode.exe", then GOPATH for "bin\gocode.exe" (absolute entries only, findFileOnPathList);
// an empty text when neither finds it.
std::wstring locateGocode();

// gocodePath (quoted when it holds a blank) -f="csv" -in="filePath" autocomplete offset
std::wstring gocodeCommandLine(const std::wstring& gocodePath, const std::wstring& filePath, int offset);

class gocodeQuery {
public:
    explicit gocodeQuery(const std::wstring& gocodePath) : gocodePath_(gocodePath) {}

    // True when gocode started, ended within the limit and its output was read, whatever its exit
    // code; the parsed candidates are then appended. False appends nothing.
    bool run(const std::wstring& filePath, int offset, std::vector<Candidate>& candidates) const;

    // Appends the candidates of one answer: LF-separated lines of three or four ",,"-separated
    // fields (the fourth is gocode's package path and is dropped). Other lines, and gocode's own
    // PANIC report, are skipped. Nothing is trimmed.
    static void parseCandidates(const std::wstring& text, std::vector<Candidate>& candidates);

private:
    std::wstring gocodePath_;
};
