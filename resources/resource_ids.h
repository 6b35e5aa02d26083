#pragma once
// Resource identifiers of the module; shared by the resource script and the code.
#define IDR_MESSAGE_TABLE 101
#define IDR_REGISTRY_SCRIPT 201
#define IDS_PROJNAME 100
