#pragma once
// The Win32 half of documentation under the mouse: textDocument/hover for the position the mouse
// rests on, its answer handed on only while the mouse still rests there in the same document,
// unedited since it was asked.
// Never waits; a newer rest, a move away or typing drops (and cancels) what is pending.

#include "docsync/DocumentSync.h"
#include "host/NppHost.h"

#include <cstdint>
#include <functional>
#include <string>

class HoverRequests {
public:
    // at: where the tip goes (the start of the name the answer covers), text: what it says.
    using Show = std::function<void(intptr_t at, const std::string& text)>;

    HoverRequests(const NppHost& host, DocumentSync& sync) : host_(host), sync_(sync) {}
    ~HoverRequests() { drop(); }
    HoverRequests(const HoverRequests&) = delete;
    HoverRequests& operator=(const HoverRequests&) = delete;

    // The mouse rests on a byte position of the current document. False when gopls cannot be
    // asked (nothing is pending then).
    bool ask(intptr_t position, Show show);
    void drop();

private:
    void answered(const AskedAt& asked, int version, const IncomingMessage& answer, const Show& show);

    NppHost host_;
    DocumentSync& sync_;
    int64_t pendingId_ = 0;
    AskedAt pending_;
};
