#pragma once
// The two directions a registry script runs in.

enum class ScriptMode {
    Register,    // create the keys, write the values, delete what ForceRemove and Delete name
    Unregister,  // delete the values and the keys that end up empty, sparing NoRemove
};
