#pragma once
// The module's registration system (module/registration_system.h) over the
// registry model: the class's registry script is the module's own
// (resources/PelmoHelper.rgs) run by the registrar, the type library's
// functions write what their pages say they write (registry_model_rows.h),
// and the program that calls is a regsvr32 of the module file's bitness.
#include <string>

#include "module/registration_system.h"
#include "platform/registry_model.h"
#include "platform/registry_model_rows.h"
#include "platform/registry_names.h"
#include "registrar/replacement_map.h"
#include "registrar/run_script.h"
#include "registrar/shared_class_keys.h"

// The module's identity and its script, read from their one source each.
struct ModuleFacts {
    std::u16string script;  // the registry script's text
    std::u16string clsid;   // {...}
    std::u16string iid;
    std::u16string libid;
};

class ModelRegistrationSystem {
public:
    // The module file `path` of `bits` registers into `model`, whose type
    // library functions follow `views`.
    ModelRegistrationSystem(platform::RegistryModel& model, const ModuleFacts& facts, const std::u16string& path,
                            unsigned bits, platform::TypeLibraryViews views)
        : model_(model), facts_(facts), path_(path), bits_(bits), views_(views) {
        model_.SetCallerBits(bits);
    }

    platform::Registry& Registry() { return model_; }

    std::size_t ClassCount() { return 1; }
    bool ClassId(std::size_t, char16_t* text) {
        facts_.clsid.copy(text, kGuidTextUnits - 1);
        text[kGuidTextUnits - 1] = 0;
        return facts_.clsid.size() == kGuidTextUnits - 1;
    }
    HResult RegisterClass(std::size_t, ScriptMode mode, SharedClassKeys shared) {
        ReplacementMap map;
        (void)map.Add(u"Module", path_);
        SharedClassKeysKept sharedKept(model_);
        platform::Registry& registry =
            shared == SharedClassKeys::Keep ? static_cast<platform::Registry&>(sharedKept) : model_;
        return RunScript(facts_.script.c_str(), map, mode, registry);
    }
    bool NamesModuleFile(const char16_t* server) { return platform::NamesEqualIgnoringCase(server, path_.c_str()); }
    std::uint32_t OtherRegistryView() {
        if (model_.SystemBits() == 32) return 0;
        return bits_ == 64 ? platform::kKeyWow64_32 : platform::kKeyWow64_64;
    }

    HResult LoadTypeLibrary() { return kResultOk; }
    HResult TypeLibraryNames(TypeLibraryName& name) {
        facts_.libid.copy(name.libid, kGuidTextUnits - 1);
        name.libid[kGuidTextUnits - 1] = 0;
        std::u16string(u"1.0").copy(name.version, 3);
        name.version[3] = 0;
        name.locale[0] = u'0';
        name.locale[1] = 0;
        name.platform = bits_ == 64 ? u"win64" : u"win32";
        return kResultOk;
    }
    // The library's two types: the class, then its dual interface.
    HResult TypeLibraryTypeCount(std::size_t& count) {
        count = 2;
        return kResultOk;
    }
    HResult TypeLibraryInterface(std::size_t index, char16_t* iid) {
        if (index == 0) return kResultFalse;
        facts_.iid.copy(iid, kGuidTextUnits - 1);
        iid[kGuidTextUnits - 1] = 0;
        return kResultOk;
    }
    // RegisterTypeLibForUser exists on every Windows the product supports, and in wine.
    HResult RegisterTypeLibrary(RegistrationScope scope) {
        const std::u16string helpDirectory = path_.substr(0, path_.rfind(u'\\') + 1);
        return HResultFromWin32(platform::ModelRegisterTypeLib(model_, Library(), path_, helpDirectory, bits_,
                                                               scope == RegistrationScope::User, views_));
    }
    void UnregisterTypeLibrary(RegistrationScope scope) {
        (void)platform::ModelUnRegisterTypeLib(model_, Library(), bits_, scope == RegistrationScope::User, views_);
    }

private:
    platform::TypeLibraryFacts Library() const {
        platform::TypeLibraryFacts library;
        library.libid = facts_.libid;
        library.name = u"PelmoHelper 1.0 Type Library";
        library.interfaces.push_back({facts_.iid, u"IPelmoBtn", u"{00020424-0000-0000-C000-000000000046}"});
        return library;
    }

    platform::RegistryModel& model_;
    const ModuleFacts& facts_;
    std::u16string path_;
    unsigned bits_;
    platform::TypeLibraryViews views_;
};
