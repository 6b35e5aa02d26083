#pragma once
// Per-class interface tables: which of an object's interfaces answers an IID.
// The first row is the object's identity (what IUnknown gives).
#include <windows.h>
#include <unknwn.h>

struct InterfaceMapEntry {
    const IID* iid;                    // null ends the table
    IUnknown* (*answer)(void* object);  // the object's interface for that IID
};

// Row helper: the Interface part of an Object.
template <class Object, class Interface>
IUnknown* AnswerInterface(void* object) {
    return static_cast<Interface*>(static_cast<Object*>(object));
}

// E_POINTER for a null output; E_NOINTERFACE (output null) when no row matches;
// otherwise AddRef through the answering interface and S_OK.
HRESULT LookupInterface(void* object, const InterfaceMapEntry* table, REFIID iid, void** out) noexcept;
