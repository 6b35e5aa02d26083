#pragma once
// The COM fuzzer's steps: one call (or a few) on the module's surface each,
// named by a word and six numbers, checked against the model as they run.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/com/com_fuzz_model.h"

namespace com_fuzz {

struct Step {
    std::string op;
    std::uint32_t a[6] = {};
};

// A step as a line of a sequence file: "DEPTH OP A B C D E F".
std::string StepLine(const Step& step, int depth);

struct StepLineRecord {
    int depth = 0;
    Step step;
};

// Plays one step (an unknown word does nothing), then checks the counts.
// `inside`: when replaying, the deeper lines to play inside the box an exec opens.
void RunStep(const Step& step, const std::vector<StepLineRecord>* inside = nullptr);

// The steps on the module, its class object, buttons and sites
// (com_fuzz_steps_objects.cpp); RunStep dispatches to them by word.
void DoGetClassObject(const Step& step);    // getclass
void DoFactoryAddRef(const Step& step);     // faddref
void DoFactoryRelease(const Step& step);    // frelease
void DoFactoryQi(const Step& step);         // fqi
void DoLockServer(const Step& step);        // lockserver
void DoCreate(const Step& step);            // create
void DoAggregate(const Step& step);         // aggregate
void DoInnerProbe(const Step& step);        // inner
void DoCanUnload(const Step& step);         // canunload
void DoFreeLibraries(const Step& step);     // freelibs
void DoReload(const Step& step);            // reload
void DoQi(const Step& step);                // qi
void DoAddRefButton(const Step& step);      // addref
void DoReleaseButton(const Step& step);     // release
void DoNewSite(const Step& step);           // newsite
void DoSetSite(const Step& step);           // setsite
void DoSiteRelease(const Step& step);       // siterelease
void DoGetSite(const Step& step);           // getsite

// SetSite through `withSite` on button `buttonIndex` (-1: the null site), and
// DetachOwner through `link`, the model kept in step: what the steps, the
// foreign objects' callbacks and a host's teardown call.
void SetSiteOn(IUnknown* withSite, int buttonIndex, int siteIndex, const char* where);
void DetachOn(IUnknown* link, int buttonIndex, const char* where);

}  // namespace com_fuzz
