#include "app/FrmMain.h"

#include "ui_FrmMain.h"

void TMainForm::btnVerifyClick()
{
    VerifyDevice(JobFromControls());
}

VerifyResult TMainForm::VerifyDevice(const UploadJob& job)
{
    VerifyPassed = false;
    const VerifyResult result = Verify(*this, job, {UserVerify, QString()}, familyWorkflows());
    showRefusal(result.refused);
    VerifyPassed = result.passed;
    closeIfTerminationRequested();
    return result;
}
