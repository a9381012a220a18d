/*
 * Checks FtpDialogue, which records one FTP control connection as CommandSent and ReplyReceived
 * feed it text in the order it travels. SetRecording turns on the session log that SessionLog
 * returns, and StartOperation clears the replies that ReplyTo, LastReply and LastReplyNegative
 * report. The tests expect a PASS argument to be masked even when the command arrives split, and a
 * preliminary or multi-line reply to give way to the final line.
 */
#include "platform/ftp/FtpDialogue.h"

#include <gtest/gtest.h>

namespace {

TEST(FtpDialogue, SessionLogNeverHoldsThePassword)
{
    FtpDialogue dialogue;
    dialogue.SetRecording(true);
    dialogue.ReplyReceived("220 Device FTP server ready.\r\n");
    dialogue.CommandSent("USER admin\r\n");
    dialogue.ReplyReceived("331 Username ok, send password.\r\n");
    // Masking has to wait for the line end: neither half of the split password may appear, and the
    // two pieces together give one "PASS ****" line.
    dialogue.CommandSent("PASS sec");  // a command may arrive in pieces
    dialogue.CommandSent("ret1\r\n");
    dialogue.ReplyReceived("230 Login successful.\r\n");
    // The command word is matched without regard to case and logged as "PASS". A bare "PASS" is
    // masked too, while "PASSIVE" only shares its first letters and is kept as sent.
    dialogue.CommandSent("pass other2\r\n");
    dialogue.CommandSent("PASS\r\n");
    dialogue.CommandSent("PASSIVE x\r\n");  // not the password command
    const QString log = dialogue.SessionLog();
    EXPECT_EQ(log, QStringLiteral("220 Device FTP server ready.\r\nUSER admin\r\n331 Username ok, send password.\r\n"
                                  "PASS ****\r\n230 Login successful.\r\nPASS ****\r\nPASS ****\r\nPASSIVE x\r\n"));
    EXPECT_FALSE(log.contains(QStringLiteral("secret1")));
    EXPECT_FALSE(log.contains(QStringLiteral("ret1")));
}

TEST(FtpDialogue, RecordsNothingUnlessAskedTo)
{
    FtpDialogue dialogue;
    dialogue.CommandSent("USER admin\r\n");
    dialogue.ReplyReceived("331 Username ok\r\n");
    EXPECT_TRUE(dialogue.SessionLog().isEmpty());
    // The last reply is kept even with recording off, without its line end.
    EXPECT_EQ(dialogue.LastReply(), QByteArray("331 Username ok"));
}

TEST(FtpDialogue, PairsFinalRepliesWithTheirCommands)
{
    FtpDialogue dialogue;
    dialogue.StartOperation();
    dialogue.CommandSent("DELE /bin/BootImage.bin\r\n");
    dialogue.ReplyReceived("550 Access is denied\r\n");
    dialogue.CommandSent("CWD bin\r\n");
    dialogue.ReplyReceived("250 \"/bin\" is the current directory.\r\n");
    dialogue.CommandSent("STOR Up.bin\r\n");
    dialogue.ReplyReceived("150 File status okay.\r\n");
    // 150 is preliminary, so ReplyTo("STOR") later gives the 226 that follows it.
    dialogue.ReplyReceived("226 Transfer complete.\r\n");
    dialogue.CommandSent("FEAT\r\n");
    // Only the closing "211 End FEAT." line of this multi-line reply is paired with FEAT.
    dialogue.ReplyReceived("211-Features supported:\r\n MDTM\r\n211 End FEAT.\r\n");
    EXPECT_EQ(dialogue.ReplyTo("DELE"), QByteArray("550 Access is denied"));
    EXPECT_EQ(dialogue.ReplyTo("STOR"), QByteArray("226 Transfer complete."));
    EXPECT_EQ(dialogue.ReplyTo("FEAT"), QByteArray("211 End FEAT."));
    EXPECT_TRUE(dialogue.ReplyTo("RETR").isEmpty());
    EXPECT_EQ(dialogue.LastReply(), QByteArray("211 End FEAT."));
    EXPECT_FALSE(dialogue.LastReplyNegative());

    dialogue.StartOperation();
    EXPECT_TRUE(dialogue.ReplyTo("DELE").isEmpty());
    EXPECT_TRUE(dialogue.LastReply().isEmpty());
    dialogue.CommandSent("STOR Up.bin\r\n");
    dialogue.ReplyReceived("426 Connection closed; transfer aborted.\r\n");
    EXPECT_TRUE(dialogue.LastReplyNegative());
}

} // namespace
