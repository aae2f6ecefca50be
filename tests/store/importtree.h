#pragma once
// A folder tree for the import and export tests, made on disk in a temporary folder: nested folders with
// Chinese names, texts in ANSI, UTF-16 and UTF-8, a binary, an empty file, a dot-file and a dot-folder,
// shortcut files, a pipe, a format too long for the library, and symbolic links that loop or lead to "/".
#include "platform/InternetShortcut.h"
#include "platform/ShellLink.h"
#include "platform/codepage.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace importtree {
inline QByteArray randomBytes(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<char>(gen() & 0xFF);
    return out;
}

inline QByteArray utf16le(const QString &text)
{
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// What the tree holds, for the expectations.
struct Tree
{
    QString top; // the folder to import
    QByteArray ansiText = "plain text\r\nsecond line\r\n";
    QString u16Text = QStringLiteral("中文文本 UTF-16 ok");
    QString u8Text = QStringLiteral("第一行：中文文本\r\n第二行 second\r\n");
    QByteArray binary = randomBytes(3000, 7);
    QByteArray picture = randomBytes(700, 11);
    QString linkTarget = QStringLiteral("C:\\书\\目标.doc");
    QString linkWorkDir = QStringLiteral("C:\\书");
    QString url = QStringLiteral("http://example.com/书库");
};

// top/
//   a.txt  b.bin  empty.dat  .dotfile  fifo.txt (a pipe)  link.lnk  u16.doc  u16.txt  web.url  x.torrent
//   .dotdir/d.txt   emptydir/   中文目录/{u8.txt, 子/deep.jpg, loop -> .., root -> /}
inline Tree make(const QString &base)
{
    Tree t;
    t.top = base + QStringLiteral("/top");
    const QString chinese = t.top + QStringLiteral("/中文目录");
    testsupport::writeFile(t.top + QStringLiteral("/a.txt"), t.ansiText);
    testsupport::writeFile(t.top + QStringLiteral("/b.bin"), t.binary);
    testsupport::writeFile(t.top + QStringLiteral("/empty.dat"), QByteArray());
    testsupport::writeFile(t.top + QStringLiteral("/.dotfile"), "hidden");
    testsupport::writeFile(t.top + QStringLiteral("/u16.doc"), utf16le(t.u16Text));
    testsupport::writeFile(t.top + QStringLiteral("/u16.txt"), utf16le(t.u16Text));
    testsupport::writeFile(t.top + QStringLiteral("/x.torrent"), "d8:announce");
    testsupport::writeFile(t.top + QStringLiteral("/.dotdir/d.txt"), "in a dot folder");
    testsupport::writeFile(chinese + QStringLiteral("/u8.txt"), t.u8Text.toUtf8());
    testsupport::writeFile(chinese + QStringLiteral("/子/deep.jpg"), t.picture);
    EXPECT_TRUE(QDir().mkpath(t.top + QStringLiteral("/emptydir")));
    EXPECT_EQ(::mkfifo(QFile::encodeName(t.top + QStringLiteral("/fifo.txt")).constData(), 0600), 0);
    EXPECT_TRUE(QFile::link(QStringLiteral(".."), chinese + QStringLiteral("/loop")));
    EXPECT_TRUE(QFile::link(QStringLiteral("/"), chinese + QStringLiteral("/root")));

    platform::ShellLink link;
    link.targetPath = t.linkTarget;
    link.workingDirectory = t.linkWorkDir;
    EXPECT_TRUE(link.save(t.top + QStringLiteral("/link.lnk")));
    platform::InternetShortcut web;
    web.url = t.url;
    EXPECT_TRUE(web.save(t.top + QStringLiteral("/web.url")));
    return t;
}
} // namespace importtree
