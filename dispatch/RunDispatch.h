#pragma once

#include "direct/AdapterFlash.h"
#include "direct/RunFileUpload.h"
#include "network/UploadRun.h"
#include "network/Verification.h"

#include <functional>

class RunHost;
struct UploadJob;

// The family workflows a job can go to. Tests put recorders in their place.
struct FamilyWorkflows {
    std::function<void(RunHost&, const UploadJob&, const ChainedRuns&, UploadOutcome&)> uploadViaFtp = UploadViaFtp;
    std::function<void(RunHost&, const UploadJob&)> flashViaAdapter = FlashViaAdapter;
    std::function<void(RunHost&, const UploadJob&)> uploadRunFile = UploadRunFile;
};

// Why a run or a verification did not start; each reason has shown its error box.
enum class Refusal {
    None,
    MissingFile,     // the job's file is no existing file
    InvalidAddress,  // a network model's device address is not a whole address
};

struct RunResult {
    Refusal refused = Refusal::None;
    // What the network run told (an upload that succeeded, a converted archive).
    UploadOutcome upload;
    // Why the verification after the reset could not start (the job's file gone meanwhile).
    Refusal verificationRefused = Refusal::None;
};

struct VerifyResult {
    Refusal refused = Refusal::None;
    // The device answered as asked.
    bool passed = false;
};

// What "&Begin" does: the file must exist and a network device's address be whole; the run's view is
// reset and the run framed in the run log; the job goes to its model's family workflow, and an
// exception that leaves the workflow ends the run as a failed one. The network run's nested restore
// and its verification after the reset come back through RunJob and Verify.
RunResult RunJob(RunHost& host, const UploadJob& job, const FamilyWorkflows& workflows = {});

// RunJob after its file check, for a file that the caller has just checked (a build's output).
RunResult RunJobOnCheckedFile(RunHost& host, const UploadJob& job, const FamilyWorkflows& workflows = {});

// What "&Verify" does: the file must exist; a model outside the network family runs its job as
// "&Begin" does; a network device's address must be whole, then its information is read and shown.
VerifyResult Verify(RunHost& host, const UploadJob& job, const VerificationRequest& request,
                    const FamilyWorkflows& workflows = {});
