// The shipped manual: made from its source, naming every command of the main window, and opened by 使用手册
// through the desktop's program for Word documents.
#include "browserfixture.h"
#include "manualcheck.h"
#include "platform/DesktopOpener.h"
#include "support/pumpprobe.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QThread>

namespace {
using namespace browserfixture;

class BrowserManual : public BrowserTest
{
};
} // namespace

TEST_F(BrowserManual, TheMadeManualNamesEveryMenuCommandAndOpensThroughTheDesktop)
{
    const QString doc = manualcheck::manualFolder() + QStringLiteral("ZelvaneBrowser使用手册.doc");
    EXPECT_TRUE(manualcheck::isWord97(doc)) << doc.toStdString();
    EXPECT_TRUE(manualcheck::isPdf(manualcheck::manualFolder() + QStringLiteral("ZelvaneBrowser使用手册.pdf")));

    auto w = start();
    const QString manual = manualcheck::sourceText(QStringLiteral("ZelvaneBrowser-manual.fodt"));
    ASSERT_FALSE(manual.isEmpty());
    const QStringList captions = manualcheck::menuCaptions(*w, {QStringLiteral("选择书库文件")});
    EXPECT_GT(captions.size(), 30);
    for (const QString &caption : captions)
        EXPECT_TRUE(manual.contains(caption)) << "the manual does not name " << caption.toStdString();

    QStringList opened;
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    const QString beside = platform::appPath() + QStringLiteral("ZelvaneBrowser使用手册.doc");
    ASSERT_TRUE(QFile::copy(doc, beside));
    trigger(*w, QStringLiteral("menu_showmenual"));
    platform::DesktopOpener::setOpener({});
    EXPECT_EQ(opened, QStringList{beside});
    EXPECT_NE(w->panelText(1), QStringLiteral("手册没找到！"));
    closeWindow(w);
}

namespace {
class BrowserManualFallback : public NoDesktopProgramTest
{
};
} // namespace

TEST_F(BrowserManualFallback, TheManualFallsBackToItsPdfWhenNoProgramTakesTheDocument)
{
    auto w = start();
    manualcheck::checkManualCases(
        w.get(), w->cmedia(), QStringLiteral("ZelvaneBrowser使用手册"),
        [&] {
            w->statusMsg(QString(), 1);
            trigger(*w, QStringLiteral("menu_showmenual"));
        },
        [&] { return w->panelText(1); }, m_opened);
    closeWindow(w);
}

// 使用手册 on a desktop with no program for Word documents (a stand-in xdg-mime on PATH that answers only once
// told to, and knows a program for PDF files alone): every question about both forms of the manual goes to the
// desktop at once, side by side, and the status line says meanwhile what is being waited for. The PDF goes to the
// desktop after that one wait, and no type is asked twice.
TEST_F(BrowserManual, TheDesktopIsAskedAboutBothFormsAtOnceAndTheWaitIsSaid)
{
    const manualcheck::HeldDesktop desktop(dataPath(QStringLiteral("desktop")), 600, QStringLiteral("application/pdf"),
                                           QStringLiteral("reader.desktop"));
    ASSERT_TRUE(desktop.ready());
    const QString doc = platform::appPath() + QStringLiteral("ZelvaneBrowser使用手册.doc");
    const QString pdf = platform::appPath() + QStringLiteral("ZelvaneBrowser使用手册.pdf");
    ASSERT_TRUE(QFile::copy(manualcheck::manualFolder() + QStringLiteral("ZelvaneBrowser使用手册.doc"), doc));
    ASSERT_TRUE(QFile::copy(manualcheck::manualFolder() + QStringLiteral("ZelvaneBrowser使用手册.pdf"), pdf));
    QStringList types;
    for (const QString &file : {doc, pdf}) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
        for (const QString &name : QStringList{type.name()} + type.allAncestors())
            if (!types.contains(name))
                types << name;
    }
    QStringList opened;
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    platform::DesktopOpener::setProgramQuery(&platform::DesktopOpener::registeredProgram);

    auto w = start();
    QString saidMeanwhile;
    QStringList askedTogether;
    testsupport::PumpProbe probe(1, [&] {
        saidMeanwhile = w->panelText(1);
        // Each question waits for the word: asked one after another, only the first would be there.
        const QDeadlineTimer bound(30000);
        while (desktop.askedSoFar().size() < types.size() && !bound.hasExpired())
            QThread::msleep(20);
        askedTogether = desktop.askedSoFar();
        desktop.answer();
    });
    trigger(*w, QStringLiteral("menu_showmenual"));
    platform::DesktopOpener::setOpener({});
    platform::DesktopOpener::setProgramQuery({});
    EXPECT_TRUE(probe.fired()) << "no message ran while the desktop was asked";
    EXPECT_TRUE(saidMeanwhile.startsWith(QStringLiteral("正在打开使用手册"))) << saidMeanwhile.toStdString();
    askedTogether.sort();
    types.sort();
    EXPECT_EQ(askedTogether, types);
    EXPECT_EQ(opened, QStringList{pdf});
    QStringList all = desktop.askedSoFar();
    all.sort();
    EXPECT_EQ(all, types) << "a type was asked twice";
    EXPECT_FALSE(w->panelText(1).startsWith(QStringLiteral("正在打开使用手册"))) << "the wait is still said after it";
    closeWindow(w);
}

// 使用手册 on a desktop that is slow after the questions asked together: a type asked again alone (its first
// answer came too late) and the hand-over itself. The status line says what is waited for through both, and
// nothing of it once the manual is handed over.
TEST_F(BrowserManual, TheWaitIsSaidUntilTheManualIsHandedOver)
{
    const QString doc = platform::appPath() + QStringLiteral("ZelvaneBrowser使用手册.doc");
    const QString pdf = platform::appPath() + QStringLiteral("ZelvaneBrowser使用手册.pdf");
    ASSERT_TRUE(QFile::copy(manualcheck::manualFolder() + QStringLiteral("ZelvaneBrowser使用手册.doc"), doc));
    ASSERT_TRUE(QFile::copy(manualcheck::manualFolder() + QStringLiteral("ZelvaneBrowser使用手册.pdf"), pdf));
    auto w = start();
    QStringList saidWhileAsked;
    QStringList saidWhileHanded;
    platform::DesktopOpener::setProgramQuery([&](const QString &type) {
        saidWhileAsked << w->panelText(1);
        return std::optional<QString>(type == QLatin1String("application/pdf") ? QStringLiteral("reader.desktop")
                                                                               : QString());
    });
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        saidWhileHanded << w->panelText(1);
        return url.toLocalFile() == pdf;
    });
    trigger(*w, QStringLiteral("menu_showmenual"));
    platform::DesktopOpener::setOpener({});
    platform::DesktopOpener::setProgramQuery({});
    ASSERT_FALSE(saidWhileAsked.isEmpty());
    ASSERT_EQ(saidWhileHanded.size(), 1) << "the manual was not handed over once";
    for (const QString &said : saidWhileAsked + saidWhileHanded)
        EXPECT_TRUE(said.startsWith(QStringLiteral("正在打开使用手册")))
            << "nothing said meanwhile: " << said.toStdString();
    EXPECT_EQ(w->panelText(1), QString()) << "the wait is still said after the hand-over";
    closeWindow(w);
}
