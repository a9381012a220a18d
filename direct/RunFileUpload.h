#pragma once

class RunHost;

// Uploads the chosen run file to the instrument.
void UploadRunFile(RunHost& host);
