// Full-screen viewing by format (the reader, the picture browser, the full-window viewer or a refusal) and
// opening an item in the desktop's program, each item through a temporary file of its own.
#include "browserfixture.h"

#include "browser/FormBook.h"
#include "common/ModPublic.h"
#include "display/FormMedia.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QUrl>

namespace {
using namespace browserfixture;

// Text the first status panel carries when an item's format cannot be viewed full screen.
const QString kRefused = QStringLiteral("本类型文档不能全屏浏览。");

// Builds a one-page PDF in memory: QPdfWriter writes into the buffer, and ending the painter
// finishes the document, so the bytes are a complete file before they are returned.
QByteArray pdfBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter p(&writer);
    p.drawText(100, 100, QStringLiteral("page"));
    p.end();
    return bytes;
}

class FullScreen : public BrowserTest
{
protected:
    // Restores the opener and the Flash extension list to swf alone, because DispatchGoesByFormat
    // adds spl to that list and the setting outlives a single test.
    void TearDown() override
    {
        platform::DesktopOpener::setOpener({});
        ModPublic::setFileTypeExts(ModPublic::ftFlash, QStringLiteral("swf"));
        BrowserTest::TearDown();
    }
    // A library with one category holding the given items (title, format, content).
    struct Item
    {
        QString title, format;
        QByteArray bytes;
    };
    // Creates a new library file with one category, 杂项, and one item per entry, returning the ids
    // in the order of items. Example: an entry with no bytes is stored as "x" (size 1) under tmp0,
    // retitled, then emptied.
    QList<qint32> makeItems(const QString &path, const QList<Item> &items)
    {
        ctreebook b;
        EXPECT_TRUE(b.createBookMDB(path));
        EXPECT_TRUE(b.openDB(path));
        const qint32 shelf = b.insertPathBT(QStringLiteral("杂项"), 1, 0);
        QList<qint32> ids;
        for (Item item : items) {
            // An item whose content row holds no bytes: stored with one, then emptied.
            QByteArray bytes = item.bytes.isEmpty() ? QByteArray("x") : item.bytes;
            // Stored under a title of its own first: items may share a title, as they can in a library.
            const qint32 id = b.insertOrUpdateBin(shelf, QStringLiteral("tmp%1").arg(ids.size()), bytes,
                                                  static_cast<qint32>(bytes.size()), item.format, 0);
            // A non-positive id means the item was not stored; the title is streamed so the
            // failure says which one.
            EXPECT_GT(id, 0) << item.title.toStdString();
            b.myDB().Execute(QStringLiteral("UPDATE tree SET bt = ? WHERE id = ?"), {item.title, id});
            // Bytes, size, zed and crc are zeroed together, so the item keeps a content row that
            // holds nothing: the case that gives Nothing full screen and an empty file on the
            // desktop.
            if (item.bytes.isEmpty())
                b.myDB().Execute(QStringLiteral("UPDATE nr SET nr = X'', size = 0, zed = 0, crc = 0 WHERE id = ?"),
                                 {id});
            ids << id;
        }
        b.closeDB();
        return ids;
    }
    // Canonical form so it compares equal to the canonicalFilePath of files written under it, even
    // when the temporary directory is reached through a symbolic link.
    static QString tmpRoot() { return QFileInfo(platform::tmpDir()).canonicalFilePath(); }
};

TEST_F(FullScreen, DispatchGoesByFormat)
{
    // Adds spl to the Flash class for this test only; TearDown puts back swf alone.
    ModPublic::setFileTypeExts(ModPublic::ftFlash, QStringLiteral("swf;spl"));
    // Outcome each case expects: the reader, the picture browser, the full-window viewer (a
    // FormMedia dialog), a refusal in the panel, or Nothing, which means no window and an empty
    // panel.
    enum Expect { Reader, Pictures, Viewer, Refused, Nothing };
    const struct
    {
        const char *format;
        QByteArray bytes;
        Expect expect;
        // Whether the item's own temporary folder holds a file after Command4 is clicked.
        bool fileWritten;
    } cases[] = {
        {"txt", QByteArray("full screen text"), Reader, false},
        {"png", pngBytes(), Pictures, false},
        {"htm", QByteArray("<html><body>page</body></html>"), Viewer, true},
        {"pdf", pdfBytes(), Viewer, true},
        {"mp3", testsupport::pcmWav(200), Viewer, true},
        {"rm", testsupport::pcmWav(200), Viewer, true},
        {"swf", QByteArray("FWS flash"), Refused, true},       // no Flash viewer here
        {"doc", QByteArray("office"), Refused, true},          // Office opens only outside
        {"lnk", QByteArray("L link"), Refused, true},          // a link writes its file, then is refused
        {"spl", QByteArray("added to Flash"), Refused, false}, // in the Flash class, but not "swf"
        {"xyz", QByteArray("unknown"), Refused, false},
        {"htm", QByteArray(), Nothing, false}, // an empty item
    };
    QList<Item> items;
    for (const auto &c : cases)
        items << Item{QStringLiteral("条目") + QString::fromLatin1(c.format), QString::fromLatin1(c.format), c.bytes};
    // ids[i] belongs to cases[i] because makeItems returns ids in the order the items were given.
    const QList<qint32> ids = makeItems(dataPath(QStringLiteral("formats.mdb")), items);
    auto w = start(dataPath(QStringLiteral("formats.mdb")));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(std::string(c.format) + (c.bytes.isEmpty() ? " (empty)" : ""));
        ASSERT_TRUE(w->gotoBookID(ids[i], true, false));
        QApplication::processEvents();
        w->statusMsg(QString(), 1);
        QString shownFile, shownFormat;
        User user;
        // Answers any dialog the click brings up: it records what a FormMedia was given to show,
        // then rejects every dialog, so played() counts the dialogs that appeared.
        user.add([&](QDialog *d) {
            if (auto *media = qobject_cast<FormMedia *>(d)) {
                shownFile = media->showFileName();
                shownFormat = media->showFileGS();
            }
            d->reject();
        });
        // Each item's temporary file goes into a folder named after its id under the temporary
        // root, for example id 7 in <root>/7; it is removed before the click, so fileWritten
        // reflects this click alone.
        const QString itemFolder = tmpRoot() + QLatin1Char('/') + QString::number(ids[i]);
        QDir(itemFolder).removeRecursively();
        QTest::mouseClick(w->Command4, Qt::LeftButton);
        QApplication::processEvents();

        // book() is checked first because it may be null while no reader has been opened.
        const bool readerUp = w->book() && w->book()->isVisible();
        EXPECT_EQ(readerUp, c.expect == Reader);
        if (readerUp)
            w->book()->close();
        QWidget *pictures = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("Formtree图像浏览") && top->isVisible())
                pictures = top;
        EXPECT_EQ(pictures != nullptr, c.expect == Pictures);
        if (pictures)
            pictures->close();
        EXPECT_EQ(user.played(), c.expect == Viewer ? 1 : 0);
        if (c.expect == Viewer) {
            EXPECT_EQ(shownFormat, QString::fromLatin1(c.format));
            EXPECT_EQ(testsupport::readFile(shownFile), c.bytes);
            // The slash after itemFolder keeps folder 7 from matching a file in folder 70.
            EXPECT_TRUE(QFileInfo(shownFile).canonicalFilePath().startsWith(itemFolder + QLatin1Char('/')));
        }
        // The picture browser reports the picture it shows in the same panel.
        if (c.expect == Pictures)
            EXPECT_NE(w->panelText(1), kRefused);
        else
            EXPECT_EQ(w->panelText(1), c.expect == Refused ? kRefused : QString());
        // htm, pdf and the media formats write a file for the viewer; swf, doc and lnk write
        // theirs before the refusal; txt and png reach the reader or the picture browser without
        // one; spl, xyz and the empty item write none.
        EXPECT_EQ(QDir(itemFolder).exists() && !QDir(itemFolder).isEmpty(), c.fileWritten);
        QApplication::processEvents();
    }
    // Ctrl+F is the same command.
    ASSERT_TRUE(w->gotoBookID(ids[0], true, false));
    trigger(*w, QStringLiteral("menu_全屏幕浏览"));
    ASSERT_NE(w->book(), nullptr);
    EXPECT_TRUE(w->book()->isVisible());
    EXPECT_EQ(w->findChild<QAction *>(QStringLiteral("menu_全屏幕浏览"))->shortcut(), QKeySequence("Ctrl+F"));
}

namespace {
// The content over the window, the status bar below it, both on screen; i is the case (0: a page).
void lookAtTheFullWindowViewer(FormMedia *media, int i)
{
    QWidget *viewer = media->cmedia()->currentControl();
    ASSERT_NE(viewer, nullptr);
    // Only the page case (0) must be shown by WebBrowser1; the PDF case only has to show some
    // control other than rt1.
    if (i == 0) {
        EXPECT_EQ(viewer, static_cast<QWidget *>(media->cmedia()->WebBrowser1()));
    }
    EXPECT_NE(viewer, media->rt1());
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(media->cmedia()->Picture3()->isVisible());
    const QRect area(viewer->mapTo(media, QPoint(0, 0)), viewer->size());
    EXPECT_GT(area.width(), media->width() / 2);
    EXPECT_GT(area.height(), media->height() / 2);
    EXPECT_TRUE(media->StatusBar1()->isVisible());
    EXPECT_GT(media->StatusBar1()->height(), 0);
    // The viewer ends at or above the status bar's top, so they do not overlap, and the status bar
    // reaches the last pixel row; QRect::bottom() is inclusive, hence height() - 1.
    EXPECT_LE(area.bottom(), media->StatusBar1()->geometry().top());
    EXPECT_EQ(media->StatusBar1()->geometry().bottom(), media->height() - 1);
    // What the user sees there is the content, not the window's wallpaper.
    const QImage shot = media->grab().toImage();
    const QImage content = viewer->grab().toImage();
    // Two points, one near the viewer's corner and one at its centre, must have the same colour in
    // the whole window's grab as in the viewer's own, so nothing is painted over the content.
    for (const QPoint at : {QPoint(20, 20), QPoint(area.width() / 2, area.height() / 2)})
        EXPECT_EQ(shot.pixelColor(area.topLeft() + at), content.pixelColor(at));
    testsupport::saveScreenshot(media, QStringLiteral("browser_full_window_%1").arg(i));
}
} // namespace

TEST_F(FullScreen, TheFullWindowViewerShowsTheContentAndItsStatusBar)
{
    const QList<qint32> ids = makeItems(dataPath(QStringLiteral("page.mdb")),
                                        {{QStringLiteral("网页"), QStringLiteral("htm"),
                                          QByteArray("<html><body><h1>全窗口</h1><p>page text</p></body></html>")},
                                         {QStringLiteral("文档"), QStringLiteral("pdf"), pdfBytes()}});
    auto w = start(dataPath(QStringLiteral("page.mdb")));
    for (int i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(w->gotoBookID(ids[i], true, false));
        QApplication::processEvents();
        bool seen = false;
        User user;
        user.add([&](QDialog *d) {
            auto *media = qobject_cast<FormMedia *>(d);
            ASSERT_NE(media, nullptr);
            seen = true;
            // The content is shown when the window becomes active, and showing it lets events through.
            testsupport::lookWhen(
                d,
                [media] {
                    // Ready once the dialog is the active window and its current control exists,
                    // is not the text box rt1, and is visible.
                    QWidget *shown = media->cmedia()->currentControl();
                    return media->isActiveWindow() && shown && shown != media->rt1() && shown->isVisible();
                },
                [&, media, d] {
                    lookAtTheFullWindowViewer(media, i);
                    // Rejecting the dialog ends it, so the click on Command4 returns and the next
                    // case can run.
                    d->reject();
                });
        });
        QTest::mouseClick(w->Command4, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(seen);
        EXPECT_EQ(user.played(), 1);
    }
}

TEST_F(FullScreen, ItemsKeepTheirTemporaryFilesApart)
{
    // Two items share a title, one title tries to climb out of its folder with "../", and one item
    // is empty; the opener records each URL instead of starting a program.
    const QList<qint32> ids = makeItems(dataPath(QStringLiteral("same.mdb")),
                                        {{QStringLiteral("同名"), QStringLiteral("doc"), QByteArray("first item")},
                                         {QStringLiteral("同名"), QStringLiteral("doc"), QByteArray("second item")},
                                         {QStringLiteral("../x"), QStringLiteral("doc"), QByteArray("climbing")},
                                         {QStringLiteral("空"), QStringLiteral("doc"), QByteArray()}});
    QList<QUrl> opened;
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    auto w = start(dataPath(QStringLiteral("same.mdb")));
    for (qint32 id : ids) {
        ASSERT_TRUE(w->gotoBookID(id, false, false));
        // This is the command the Ctrl+W check below names, which hands each item to the desktop
        // through its own temporary file.
        trigger(*w, QStringLiteral("menu_用notepad打开"));
    }
    EXPECT_EQ(w->findChild<QAction *>(QStringLiteral("menu_用notepad打开"))->shortcut(), QKeySequence("Ctrl+W"));
    // The empty item opens too (an empty file), as every item with a content row does.
    ASSERT_EQ(opened.size(), 4);
    const QString root = tmpRoot() + QLatin1Char('/');
    QStringList files;
    for (const QUrl &url : opened) {
        const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
        EXPECT_TRUE(file.startsWith(root)) << file.toStdString();
        files << file;
    }
    // Four distinct paths: the two items titled 同名 were not written to the same file.
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()).size(), 4);
    // The first file still holds the first item after the second of the same title was opened.
    EXPECT_EQ(testsupport::readFile(files[0]), QByteArray("first item"));
    EXPECT_EQ(testsupport::readFile(files[1]), QByteArray("second item"));
    EXPECT_EQ(testsupport::readFile(files[2]), QByteArray("climbing"));
    // A file is named after its item's title plus its format as extension: 同名 and doc give 同名.doc.
    EXPECT_EQ(QFileInfo(files[0]).fileName(), QStringLiteral("同名.doc"));
    // The title ../x left no x.doc in the temporary root or in the folder above it, so a title
    // cannot lead a file out of its item's folder.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("x.doc")));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(root).absolutePath() + QStringLiteral("/x.doc")));

    // The full-screen path takes the same folders.
    EXPECT_EQ(QFileInfo(w->saveItemTempFile(ids[1])).canonicalFilePath(), files[1]);
    EXPECT_TRUE(w->saveItemTempFile(ids[3]).isEmpty());
}
} // namespace
