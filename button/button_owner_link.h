#pragma once
// The product's private link between the button and its owner component.
// Past the three IUnknown methods, both interfaces carry plain virtual member
// functions rather than COM methods: they have no STDMETHODCALLTYPE, so on x86
// they use the member-function calling convention (thiscall) of the owner
// component's compiler, and they answer truth values, not HRESULTs.
#include <windows.h>
#include <unknwn.h>

// {C4E1B7A2-5F39-4D86-A0C3-91B2E7D4F058}: here once for the button and for
// the programs that play the owner component (tests, the COM fuzzer).
inline constexpr IID IID_IButtonOwnerLink = {0xC4E1B7A2, 0x5F39, 0x4D86, {0xA0, 0xC3, 0x91, 0xB2, 0xE7, 0xD4, 0xF0, 0x58}};

// What the owner hands out: the button reads only the first member.
struct ButtonOwnerRecord {
    HWND window;
};

// The owner's interface as the button uses it: IUnknown, then one method in the
// fourth slot that returns the owner's record.
struct IButtonOwner : public IUnknown {
    virtual ButtonOwnerRecord* GetOwnerRecord() = 0;
};

struct IButtonOwnerLink : public IUnknown {
    // Keeps one reference on the owner and takes the window from its record; 1.
    virtual BOOL AttachOwner(IButtonOwner* owner) = 0;
    // Gives the owner's reference back; the window stays; 1.
    virtual BOOL DetachOwner() = 0;
    // Reserved for the owner component; always 0.
    virtual BOOL OwnerRequest(DWORD value) = 0;
};
