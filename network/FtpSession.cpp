#include "FrmMain.h"

bool TMainForm::ConnectFtp(FtpClient&) { return false; }
bool TMainForm::FtpUploadFile(FtpClient&, MyFtpProgress&, bool, int, const QString&, const QString&) { return false; }
bool TMainForm::FtpDownloadFile(FtpClient&, MyFtpProgress&, int, const QString&, const QString&) { return false; }
bool TMainForm::EraseWait(FtpClient&, bool, const QString&, const QString&, bool, bool) { return false; }
QString TMainForm::FtpConnectFailText(int) { return {}; }
void TMainForm::LogConnectionState(FtpClient&) {}
