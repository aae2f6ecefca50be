// The older digits form of stored passwords: eight digits per ANSI byte, random masks, and a decoder that
// refuses anything the encoder cannot have made.
#include "common/clsFilePath.h"

#include "platform/codepage.h"
#include "platform/passwordhash.h"

#include <gtest/gtest.h>

TEST(PasswordEncoding, RoundTripsThroughAnsiBytes)
{
    clsFilePath fp;
    for (const QString &pw : {QStringLiteral("a"), QStringLiteral("Pass word 123"), QStringLiteral("口令€"),
                              QStringLiteral("~!@#$%^&*()")}) {
        for (int i = 0; i < 20; ++i) { // every mask the generator may draw
            const QString enc = fp.Encode(pw);
            EXPECT_EQ(enc.size(), 8 * platform::toAnsi(pw).size()) << pw.toStdString();
            for (QChar c : enc)
                ASSERT_TRUE(c.isDigit());
            EXPECT_EQ(fp.Decode(enc), pw);
            EXPECT_EQ(fp.Decode(QStringLiteral("  ") + enc + QStringLiteral(" ")), pw);
        }
    }
}

TEST(PasswordEncoding, EmptyAndMalformedTextsGiveNothing)
{
    clsFilePath fp;
    EXPECT_EQ(fp.Encode(QString()), QString());
    EXPECT_EQ(fp.Decode(QString()), QString());
    const QString enc = fp.Encode(QStringLiteral("ab"));
    EXPECT_EQ(fp.Decode(enc.left(12)), QString());               // an unpaired character
    EXPECT_EQ(fp.Decode(QStringLiteral("00330033")), QString()); // "!" is not in the alphabet
    EXPECT_EQ(fp.Decode(QStringLiteral("0a480048")), QString());
}

TEST(PasswordHash, VerifiesOnlyTheRightPassword)
{
    const QString h = platform::hashPassword(QStringLiteral("秘密"));
    ASSERT_TRUE(platform::isPasswordHash(h));
    EXPECT_NE(h, platform::hashPassword(QStringLiteral("秘密"))); // a fresh salt each time
    EXPECT_TRUE(platform::verifyPassword(h, QStringLiteral("秘密")));
    EXPECT_FALSE(platform::verifyPassword(h, QStringLiteral("秘")));
    EXPECT_FALSE(platform::verifyPassword(QStringLiteral("12345678"), QStringLiteral("12345678")));
    EXPECT_FALSE(platform::verifyPassword(h.left(20), QStringLiteral("秘密")));
}

TEST(PasswordHash, TheProgramsHashAtTheInteractiveCostAndEveryCostIsChecked)
{
    // Tests hash at the least cost; the programs at the interactive one (64 MiB, two passes).
    platform::setHashCost(platform::HashCost::interactive);
    const QString programs = platform::hashPassword(QStringLiteral("秘密"));
    platform::setHashCost(platform::HashCost::least);
    const QString least = platform::hashPassword(QStringLiteral("秘密"));
    EXPECT_TRUE(programs.contains(QStringLiteral("$m=65536,t=2,")) && programs.startsWith(QStringLiteral("$argon2id$")))
        << programs.toStdString();
    EXPECT_FALSE(least.contains(QStringLiteral("$m=65536,"))) << least.toStdString();
    for (const QString &h : {programs, least}) {
        EXPECT_TRUE(platform::verifyPassword(h, QStringLiteral("秘密"))) << h.toStdString();
        EXPECT_FALSE(platform::verifyPassword(h, QStringLiteral("秘"))) << h.toStdString();
    }
}
