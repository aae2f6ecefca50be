// The display object with items from a real library: each kind of content reaches its viewer.
#include "display/displayfixture.h"

#include "testsupport.h"

#include "common/MessageBox.h"
#include "common/ModUI.h"
#include "common/SettingForms.h"
#include "common/clsFilePath.h"
#include "display/MediaViewer.h"
#include "display/PictureBox.h"
#include "display/WebViewer.h"
#include "platform/iofault.h"
#include "platform/safefilename.h"
#include "ui/ModPublicSettings.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfWriter>
#include <QTextCursor>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Encodes a w×h image filled with one colour as in-memory PNG bytes, so picture items can be
// stored without files; RGB32 has no alpha, so each pixel compares exactly to the colour.
QByteArray pngBytes(int w, int h, const QColor &colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// Renders the widget as it is now and reads one pixel in the widget's own coordinates, so the
// widget must already be laid out.
QColor pixelOf(QWidget *w, int x, int y)
{
    return w->grab().toImage().pixelColor(x, y);
}

// A PDF of two pages, each with a large heading.
QByteArray twoPagePdf()
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buf);
    // At 72 dots per inch one device unit is one point, so the rectangles below are in points on
    // the page.
    writer.setResolution(72);
    QPainter p(&writer);
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPointSize(36);
    p.setFont(f);
    p.drawText(QRect(40, 40, 500, 100), QStringLiteral("第一页 Page one"));
    // The blue block exists only on page one; the PDF test counts blue pixels to prove that page
    // was rendered.
    p.fillRect(QRect(40, 160, 300, 200), Qt::blue);
    // Without newPage the second heading would overdraw the first, and the document would have one
    // page instead of the two the test expects.
    writer.newPage();
    p.drawText(QRect(40, 40, 500, 100), QStringLiteral("第二页 Page two"));
    // The PDF is complete in the buffer only after end(), so out must not be returned before it.
    p.end();
    return out;
}

// Waits with the event loop running, so that deferred layout, painting and background rendering
// can finish before a test looks.
void settle(int ms = 50)
{
    QTest::qWait(ms);
}
} // namespace

TEST_F(DisplayTest, GbkTextItemShowsItsDecodedTextWithTheFirstTwoCharactersSelected)
{
    // The body mixes CJK, a CRLF, a symbol and ASCII; it is stored through toAnsi and must come
    // back unchanged, except that CRLF becomes \n.
    const QString body = QStringLiteral("中文书籍第一行\r\n第二行：€ and ASCII");
    const qint32 id = addItem(QStringLiteral("文本"), QStringLiteral("TXT"), platform::toAnsi(body));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(showItem(id));
    EXPECT_EQ(media->currentControl(), text);
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->toPlainText(), QString(body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Showing a text selects its first two characters.
    EXPECT_EQ(text->textCursor().selectedText(), QStringLiteral("中文"));
    // The text box fills the whole kW×kH area from its container's origin.
    EXPECT_EQ(text->geometry(), QRect(0, 0, kW, kH));
    EXPECT_TRUE(media->Picture3()->isVisible());
    testsupport::saveScreenshot(host.get(), QStringLiteral("display_text_item"));
}

TEST_F(DisplayTest, EmptyTextItemShowsAnEmptyTextAndColouringKeepsItEmpty)
{
    // A non-empty text is shown first, so the empty item must clear it rather than leave the old
    // text standing.
    addItem(QStringLiteral("满"), QStringLiteral("txt"), platform::toAnsi(QStringLiteral("先前的文本")));
    ASSERT_TRUE(showItem(book.findNrBT(category, QStringLiteral("满"), QStringLiteral("txt")).value()));
    const qint32 empty = addItem(QStringLiteral("空"), QStringLiteral("txt"), QByteArray());
    ASSERT_GT(empty, 0);
    ASSERT_TRUE(showItem(empty));
    EXPECT_EQ(text->toPlainText(), QString());
    // Colouring an empty text must not insert anything into it.
    media->setfc(0x0000FF); // red
    EXPECT_EQ(text->toPlainText(), QString());

    text->setPlainText(QStringLiteral("有字的文本"));
    // The colour value has red in its low byte: 0x0000FF is red, and 0xFF0000 reads back as
    // QColor(0, 0, 255).
    media->setfc(0xFF0000); // blue
    QTextCursor c(text->document());
    // A cursor's charFormat is that of the character before its position, so position 3 samples
    // the inside of the text.
    c.setPosition(3);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("有字的文本"));
}

TEST_F(DisplayTest, PictureItemIsFittedOrShownAtItsOwnSize)
{
    // A green background tells the letterbox bands apart from the red picture.
    Settings::program().setColour(settings::keys::pictureBack, SettingForms::colourOfRef(0x00FF00)); // green
    const qint32 wide = addItem(QStringLiteral("宽图"), QStringLiteral("png"), pngBytes(80, 20, Qt::red));
    ASSERT_TRUE(showItem(wide));
    PictureBox *pic = media->Picture1();
    EXPECT_EQ(media->currentControl(), pic);
    // The picture box is inset by one pixel on each side, which gives (1, 1) and a size of kW − 2
    // by kH − 2.
    EXPECT_EQ(pic->geometry(), QRect(1, 1, kW - 2, kH - 2));
    settle();
    // Fitted: as wide as the box, centred in height on the background.
    EXPECT_EQ(pixelOf(pic, (kW - 2) / 2, (kH - 2) / 2), QColor(Qt::red));
    // The wide picture is scaled to the box width and centred in height, so row 10 must fall in
    // the background band above it.
    EXPECT_EQ(pixelOf(pic, (kW - 2) / 2, 10), QColor(Qt::green));
    EXPECT_EQ(pixelOf(pic, 20, (kH - 2) / 2), QColor(Qt::red));
    testsupport::saveScreenshot(host.get(), QStringLiteral("display_picture_fitted"));

    // Mode 0 shows pictures at their own size; the same item is shown again so that the change
    // takes effect.
    media->setPicStrechMode(0);
    ASSERT_TRUE(showItem(wide));
    // At its own size, centred in the area.
    EXPECT_EQ(pic->size(), QSize(80, 20));
    // Centring: left = (kW − 2 − 80) / 2 plus the one-pixel inset, and top is worked out the same
    // way from the height 20.
    EXPECT_EQ(pic->pos(), QPoint((kW - 2 - 80) / 2 + 1, (kH - 2 - 20) / 2 + 1));
    EXPECT_EQ(pixelOf(pic, 40, 10), QColor(Qt::red));
    testsupport::saveScreenshot(host.get(), QStringLiteral("display_picture_own_size"));

    // Larger than the area: from (1, 1), cut at the right and bottom.
    const qint32 big = addItem(QStringLiteral("大图"), QStringLiteral("png"), pngBytes(600, 500, Qt::blue));
    ASSERT_TRUE(showItem(big));
    // A picture larger than the area is not centred with negative offsets: it starts at the inset
    // and runs past the right and bottom edges.
    EXPECT_EQ(pic->geometry(), QRect(1, 1, 600, 500));

    // Two bytes or fewer draw nothing: the previous picture stays.
    const QPixmap before = pic->picture();
    // Equal cache keys prove the very same pixmap is kept, not just one that looks alike.
    EXPECT_TRUE(media->showpic(QByteArray("ab"), 0));
    EXPECT_EQ(pic->picture().cacheKey(), before.cacheKey());
    // Settings::program() is shared, so the colour is reset here, where later tests would
    // otherwise inherit green.
    Settings::program().setColour(settings::keys::pictureBack, SettingForms::colourOfRef(0));
}

TEST_F(DisplayTest, PdfItemOpensInThePdfViewerAtPageOne)
{
    const qint32 id = addItem(QStringLiteral("文档"), QStringLiteral("PDF"), twoPagePdf());
    ASSERT_TRUE(showItem(id));
    // The format is given in upper case and still reaches the PDF viewer.
    EXPECT_EQ(media->currentControl(), media->AcroPDF1());
    EXPECT_TRUE(media->AcroPDF1()->isVisible());
    EXPECT_EQ(media->pdfObj()->status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(media->pdfObj()->pageCount(), 2);
    // Pages count from 0, so 0 is the first page.
    EXPECT_EQ(media->AcroPDF1()->pageNavigator()->currentPage(), 0);
    EXPECT_TRUE(opened.isEmpty());
    // Rendering runs in the background: give it a moment before looking.
    settle(800);
    // Every second pixel in both directions is sampled, a quarter of the image, and more than 100
    // blue samples are required.
    const QImage shot = media->AcroPDF1()->grab().toImage();
    int blue = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            blue += shot.pixelColor(x, y) == QColor(Qt::blue) ? 1 : 0;
    EXPECT_GT(blue, 100) << "the first page's blue block is drawn";
    testsupport::saveScreenshot(host.get(), QStringLiteral("display_pdf_item"));

    // Switching away empties the viewer.
    const qint32 t = addItem(QStringLiteral("t"), QStringLiteral("txt"), QByteArray("abc"));
    // Showing a text hides the PDF viewer and unloads its document, so the page count drops to 0.
    ASSERT_TRUE(showItem(t));
    EXPECT_FALSE(media->AcroPDF1()->isVisible());
    EXPECT_EQ(media->pdfObj()->pageCount(), 0);
}

TEST_F(DisplayTest, SoundAndVideoItemsSelectTheirPlayer)
{
    // Without a working player the cases below would check nothing.
    ASSERT_TRUE(media->wmpOK());
    struct Case
    {
        const char *format;
        bool rmPlayer;
    };
    // avi is in both sound-and-video classes: the first one's player takes it.
    const Case cases[] = {{"mp3", false}, {"avi", false}, {"rm", true}, {"FLV", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        const QString format = QString::fromLatin1(c.format);
        // 300 bytes of one value stand in for media; nothing decodes them, and only the temporary
        // copy is compared.
        const qint32 id = addItem(QStringLiteral("声音") + format, format, QByteArray(300, '\x11'));
        ASSERT_TRUE(showItem(id));
        // rm and FLV must go to rmBrowser1 and the others to wmp1, with the other player hidden in
        // each case.
        MediaViewer *player = c.rmPlayer ? media->rmBrowser1() : media->wmp1();
        MediaViewer *other = c.rmPlayer ? media->wmp1() : media->rmBrowser1();
        EXPECT_EQ(media->currentControl(), player);
        EXPECT_TRUE(player->isVisible());
        EXPECT_FALSE(other->isVisible());
        const QString file = player->source().toLocalFile();
        // The copy lies in tmpFolder()/<id>/ and its extension is the lower-cased format, so FLV
        // gives ".flv".
        EXPECT_TRUE(file.startsWith(tmpFolder() + QString::number(id) + QLatin1Char('/'))) << file.toStdString();
        EXPECT_TRUE(file.endsWith(QLatin1Char('.') + format.toLower())) << file.toStdString();
        EXPECT_EQ(testsupport::readFile(file), QByteArray(300, '\x11'));
    }
    testsupport::saveScreenshot(host.get(), QStringLiteral("display_media_item"));
    // Another viewer stops the player and forgets its file.
    const qint32 t = addItem(QStringLiteral("t"), QStringLiteral("txt"), QByteArray("abc"));
    // The mp3 item from the loop above is found again by its title and format.
    const qint32 a = book.findNrBT(category, QStringLiteral("声音mp3"), QStringLiteral("mp3")).value();
    ASSERT_TRUE(showItem(a));
    // Showing a text after the mp3 must stop the player and clear its source.
    ASSERT_TRUE(showItem(t));
    EXPECT_TRUE(media->wmp1()->source().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(DisplayTest, WebPageShowsItsTextAndFetchesNothing)
{
    // A server that would see any request the page tried to make.
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    // sin_port stays 0 from the zero initialisation, so bind picks a free loopback port, which
    // getsockname reads back into addr.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // A listening socket queues connection attempts without accept, so any request the page makes
    // is left pending for the check below.
    ASSERT_EQ(::listen(server, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(server, reinterpret_cast<sockaddr *>(&addr), &len);
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(ntohs(addr.sin_port));

    // The page points a style sheet, an image and a frame at that server and writes text from a
    // script; nothing may be fetched and the script must not run.
    const QString page = QStringLiteral("<html><head><meta charset=\"gbk\"><title>t</title>"
                                        "<link rel=\"stylesheet\" href=\"%1style.css\">"
                                        "<script>document.write('脚本运行了');</script></head>"
                                        "<body><h1>网页标题</h1><p>正文段落 text.</p><img src=\"%1picture.png\">"
                                        "<iframe src=\"%1frame.htm\"></iframe></body></html>")
                             .arg(base);
    // The page is stored in the code page to match its gbk meta charset.
    const qint32 id = addItem(QStringLiteral("网页"), QStringLiteral("htm"), platform::toAnsi(page));
    ASSERT_TRUE(showItem(id));
    // The wait gives the viewer time to load the page and to try any fetches.
    settle(300);
    WebViewer *web = media->WebBrowser1();
    EXPECT_EQ(media->currentControl(), web);
    const QString shown = web->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("网页标题"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("正文段落 text.")));
    EXPECT_FALSE(shown.contains(QStringLiteral("脚本运行了")));
    // At least one of the page's requests must have been counted as refused.
    EXPECT_GE(web->refusedCount(), 1);

    ::fcntl(server, F_SETFL, O_NONBLOCK);
    const int client = ::accept(server, nullptr, nullptr);
    EXPECT_LT(client, 0) << "the page made a request";
    if (client >= 0)
        ::close(client);
    ::close(server);
    EXPECT_TRUE(opened.isEmpty());
    testsupport::saveScreenshot(host.get(), QStringLiteral("display_web_item"));
}

TEST_F(DisplayTest, UnknownFormatGoesThroughItsOwnTemporaryFileToTheDesktop)
{
    const QByteArray content("some bytes of a kind no viewer shows");
    const qint32 id = addItem(QStringLiteral("表格"), QStringLiteral("xyz"), content);
    ASSERT_TRUE(showItem(id));
    ASSERT_EQ(opened.size(), 1);
    const QString file = opened[0].toLocalFile();
    // The copy is named title.format, inside a folder named after the item id.
    EXPECT_EQ(file, tmpFolder() + QString::number(id) + QStringLiteral("/表格.xyz"));
    EXPECT_EQ(testsupport::readFile(file), content);
    // The mask 0x7777 keeps all read, write and execute flags; only the owner's read and write may
    // be set.
    EXPECT_EQ(QFileInfo(file).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    // A file handed to the desktop leaves no viewer: the area is hidden and there is no current
    // control.
    EXPECT_FALSE(media->Picture3()->isVisible());
    EXPECT_EQ(media->currentControl(), nullptr);

    // A desktop that takes nothing (no launcher, or one that fails): reported in the status text and written to
    // the log, for a file of no viewer and for a document alike; the answer is False.
    const QString log = dir.filePath(QStringLiteral("zelvm_log.txt"));
    ASSERT_TRUE(ModUI::openLog(log));
    // From here on the desktop refuses every address.
    platform::DesktopOpener::setOpener([](const QUrl &) { return false; });
    const qint32 doc = addItem(QStringLiteral("文档"), QStringLiteral("doc"), QByteArray("document"));
    // The document's copy path is built the same way as the xyz one.
    const QString docFile = tmpFolder() + QString::number(doc) + QStringLiteral("/文档.doc");
    messages.clear();
    EXPECT_FALSE(showItem(id));
    EXPECT_FALSE(showItem(doc));
    // The document never opened, so docShow stays false.
    EXPECT_FALSE(media->docShow());
    ModUI::closeLog();
    // The desktop opener's own reason.
    const QString why = QStringLiteral(">不能打开: 桌面的启动程序没有启动");
    const QStringList expected = {QStringLiteral("文件<") + file + why, QStringLiteral("文件<") + docFile + why};
    EXPECT_EQ(messages, expected);
    // The log is in the code page, and each failure is one line with a prefix and a CRLF.
    EXPECT_EQ(platform::fromAnsi(testsupport::readFile(log)), QStringLiteral("showfile出错：") + expected[0] +
                                                                  QStringLiteral("\r\nshowfile出错：") + expected[1] +
                                                                  QStringLiteral("\r\n"));
}

TEST_F(DisplayTest, TemporaryFilesAreKeptApartPerItemAndEmptyItemsAreEmpty)
{
    const qint32 a = addItem(QStringLiteral("同名"), QStringLiteral("xyz"), QByteArray("first"));
    ASSERT_TRUE(showItem(a));
    // A second item of the same title and format, in another category.
    const qint32 other = book.insertPathBT(QStringLiteral("别处"), 1, 0);
    QByteArray second("second");
    const qint32 b =
        book.insertOrUpdateBin(other, QStringLiteral("同名"), second, second.size(), QStringLiteral("xyz"), 0);
    ASSERT_TRUE(showItem(b));
    ASSERT_EQ(opened.size(), 2);
    // The addresses differ because each item gets its own numbered folder.
    EXPECT_NE(opened[0], opened[1]);
    EXPECT_EQ(testsupport::readFile(opened[0].toLocalFile()), QByteArray("first"));
    EXPECT_EQ(testsupport::readFile(opened[1].toLocalFile()), QByteArray("second"));

    // Without a title: rotating names, still apart per item.
    ASSERT_TRUE(showItem(a, false));
    ASSERT_TRUE(showItem(b, false));
    EXPECT_NE(opened[2].toLocalFile(), opened[3].toLocalFile());
    EXPECT_TRUE(QFileInfo(opened[2].toLocalFile()).fileName().startsWith(QStringLiteral("tmp43")));

    // An empty item never shows what an earlier file of that name held.
    const QString file = opened[1].toLocalFile();
    // Empty data for b rewrites the earlier file at the same path, so its size becomes 0 and
    // "second" is gone.
    EXPECT_TRUE(media->showData(QByteArray(), 0, QStringLiteral("xyz"), QStringLiteral("同名"), b));
    EXPECT_EQ(opened.last().toLocalFile(), file);
    EXPECT_EQ(QFileInfo(file).size(), 0);

    // Emptying the temporary folder takes the item folders with it.
    clsFilePath().clearTmpPath();
    // clearTmpPath also removes the per-item folders.
    EXPECT_TRUE(QDir(tmpFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A temporary copy the disk refuses: nothing is opened, the user is told why, and no part of the item is left
// under the copy's name for a program to take as the whole.
TEST_F(DisplayTest, ATemporaryCopyThatCannotBeWrittenIsReportedAndLeftNowhere)
{
    const qint32 id = addItem(QStringLiteral("表格"), QStringLiteral("xyz"), QByteArray("whole content"));
    // The first copy succeeds, so that a later failed write has an existing file to replace.
    ASSERT_TRUE(showItem(id));
    ASSERT_EQ(opened.size(), 1);
    const QString file = opened[0].toLocalFile();
    messages.clear();
    {
        // Within this scope a write under tmpFolder() fails with ENOSPC, and fired() confirms that
        // the fault was hit.
        platform::IoFaultScope scope({platform::IoFault::Write, 1, ENOSPC, true, tmpFolder()});
        EXPECT_FALSE(showItem(id));
        ASSERT_TRUE(platform::IoFault::fired());
    }
    EXPECT_EQ(opened.size(), 1) << "nothing more was opened";
    EXPECT_EQ(messages, QStringList{QStringLiteral("showData出错：无法写入临时文件：磁盘空间不足")});
    // The earlier complete copy is gone too: no partial file is left under its name.
    EXPECT_FALSE(QFileInfo::exists(file));
}

// An item's folder in the temporary folder whose name something else holds (a link to another folder, a file):
// nothing is written through it or over it, and the user is told why.
TEST_F(DisplayTest, AnItemFolderTakenByALinkOrAFileIsSaidAndNothingIsWrittenThere)
{
    const qint32 id = addItem(QStringLiteral("表格"), QStringLiteral("xyz"), QByteArray("whole content"));
    // Nothing may appear in this outside folder by way of a link.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString folder = QDir(tmpFolder()).filePath(QString::number(id));
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "a file");
        // Whatever the previous round left under the folder's name is cleared first, whether a
        // folder, a link or a file.
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        // One round makes the item folder a symbolic link to elsewhere, and the other makes it a
        // plain file.
        if (link)
            ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
        else
            testsupport::writeFile(folder, "someone's");
        messages.clear();
        const qsizetype before = opened.size();
        EXPECT_FALSE(showItem(id));
        EXPECT_EQ(opened.size(), before) << "nothing was opened";
        EXPECT_EQ(messages, QStringList{QStringLiteral("showData出错：无法写入临时文件：不能建立临时目录 <") + folder +
                                        QStringLiteral(">: 已存在且不是文件夹")});
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
        if (!link) {
            // The file standing where the folder should be keeps its content.
            EXPECT_EQ(testsupport::readFile(folder), QByteArray("someone's"));
        }
        QFile::remove(folder);
    }
}

TEST_F(DisplayTest, HostileTitlesAndFormatsStayInsideTheTemporaryFolder)
{
    // The titles cover parent steps, an absolute path, "..", control characters, and 300
    // three-byte characters (900 UTF-8 bytes).
    const QString titles[] = {QStringLiteral("../../逃出"), QStringLiteral("/etc/passwd"), QStringLiteral(".."),
                              QStringLiteral("a\nb\tc"), QString(300, QChar(u'长'))};
    // The formats cover path parts, an overlong name, a space, and nothing at all.
    const QString formats[] = {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("toolongformat"),
                               QStringLiteral("x y"), QString()};
    const QString tmp = tmpFolder();
    for (const QString &title : titles) {
        for (const QString &format : formats) {
            SCOPED_TRACE((title + QLatin1Char('|') + format).toStdString());
            opened.clear();
            // showData is called directly with id 77, so every copy must land in tmp/77.
            EXPECT_TRUE(media->showData(QByteArray("x"), 1, format, title, 77));
            ASSERT_EQ(opened.size(), 1);
            const QString file = opened[0].toLocalFile();
            EXPECT_TRUE(platform::isInsideFolder(tmp + QStringLiteral("77"), file)) << file.toStdString();
            // The copy must sit directly in folder 77, not in a sub-folder made from the title.
            EXPECT_EQ(QFileInfo(file).absolutePath(), QDir(tmp + QStringLiteral("77")).absolutePath());
            // A name made from the 900-byte title must be cut to at most 255 UTF-8 bytes.
            EXPECT_LE(QFileInfo(file).fileName().toUtf8().size(), 255);
            // A format that is no plain extension names no type; an empty one adds nothing.
            if (format.isEmpty())
                EXPECT_FALSE(file.endsWith(QLatin1Char('.')));
            else
                EXPECT_TRUE(file.endsWith(QStringLiteral(".dat"))) << file.toStdString();
        }
    }
    // Nothing was written beside the temporary folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("逃出"))));
    // Both escapes are checked: beside the temporary folder, and inside it but outside folder 77.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("tmp/逃出"))));
}

TEST_F(DisplayTest, LinkItemsShowTheirTargetOrSayItIsMissing)
{
    const QString target = dir.filePath(QStringLiteral("目标.txt"));
    testsupport::writeFile(target, platform::toAnsi(QStringLiteral("链接指向的文本")));
    // The link content is the target path, a NUL and a folder path in the code page, and the
    // target's text must be shown.
    const qint32 link =
        addItem(QStringLiteral("链接"), QStringLiteral("lnk"), platform::toAnsi(target + QChar(0) + dir.path()));
    ASSERT_TRUE(showItem(link));
    EXPECT_EQ(media->currentControl(), text);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("链接指向的文本"));

    const QString missing = dir.filePath(QStringLiteral("不在这里.doc"));
    // A link whose target does not exist returns false, reports the missing path, and hands
    // nothing to the desktop.
    const qint32 gone = addItem(QStringLiteral("断链"), QStringLiteral("lnk"), platform::toAnsi(missing));
    EXPECT_FALSE(showItem(gone));
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QStringLiteral("文件 ") + missing + QStringLiteral(" 不存在。"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(DisplayTest, AddressItemsOpenOnlyWebMailAndLocalFileAddresses)
{
    struct Case
    {
        QString address;
        bool toDesktop;
    };
    // Web, ftp and mailto addresses go to the desktop; javascript, smb and a bare host without a
    // scheme are refused.
    const Case cases[] = {
        {QStringLiteral("https://example.org/书"), true}, {QStringLiteral("http://example.org/"), true},
        {QStringLiteral("ftp://example.org/a"), true},    {QStringLiteral("mailto:a@example.org"), true},
        {QStringLiteral("javascript:alert(1)"), false},   {QStringLiteral("smb://host/share"), false},
        {QStringLiteral("www.example.org"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        opened.clear();
        const qint32 id = addItem(c.address.left(20), QStringLiteral("url"), platform::toAnsi(c.address));
        EXPECT_EQ(showItem(id), c.toDesktop);
        if (c.toDesktop) {
            ASSERT_EQ(opened.size(), 1);
            // The address is handed over exactly as stored.
            EXPECT_EQ(opened[0], QUrl(c.address));
        } else {
            EXPECT_TRUE(opened.isEmpty());
        }
    }
    // A file: address is a local file, shown in its own viewer.
    const QString page = dir.filePath(QStringLiteral("本地.htm"));
    testsupport::writeFile(page, QByteArray("<p>local page</p>"));
    opened.clear();
    const qint32 local =
        addItem(QStringLiteral("本地"), QStringLiteral("url"), platform::toAnsi(QUrl::fromLocalFile(page).toString()));
    // A file: address is shown in the web viewer, not handed to the desktop.
    ASSERT_TRUE(showItem(local));
    EXPECT_EQ(media->currentControl(), media->WebBrowser1());
    EXPECT_TRUE(media->WebBrowser1()->toPlainText().contains(QStringLiteral("local page")));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(DisplayTest, LaunchersAndProgramsFromALibraryNeverRunUnasked)
{
    const QByteArray launcher("[Desktop Entry]\nType=Application\nExec=sh -c 'touch /tmp/pwned'\nName=x\n");
    // A launcher item is shown as the text it is.
    const qint32 desk = addItem(QStringLiteral("启动器"), QStringLiteral("desktop"), launcher);
    // A desktop launcher item is shown as text, so its Exec line is only displayed.
    ASSERT_TRUE(showItem(desk));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(media->currentControl(), text);
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Exec=")));

    // So is a launcher behind a link or a file: address, whatever its name.
    const QString hidden = dir.filePath(QStringLiteral("readme.xyz"));
    testsupport::writeFile(hidden, launcher);
    // The same launcher under another extension, reached through a link or a file: address, is
    // also shown as text and not opened.
    const qint32 viaLink = addItem(QStringLiteral("链接"), QStringLiteral("lnk"), platform::toAnsi(hidden));
    ASSERT_TRUE(showItem(viaLink));
    const qint32 viaUrl = addItem(QStringLiteral("网址"), QStringLiteral("url"),
                                  platform::toAnsi(QUrl::fromLocalFile(hidden).toString()));
    ASSERT_TRUE(showItem(viaUrl));
    EXPECT_TRUE(opened.isEmpty());

    // Programs: the user is asked; "no" opens nothing, "yes" opens it; nothing is ever made executable.
    const QString elf = dir.filePath(QStringLiteral("程序"));
    testsupport::writeFile(elf, QByteArray("\x7f"
                                           "ELF\x02\x01\x01",
                                           7) +
                                    QByteArray(100, '\0'));
    struct Case
    {
        QString name;
        qint32 id;
    };
    // Each case is one kind of program: a script recognised by its content, a .sh, a .jar, and a
    // link to the program file.
    const Case cases[] = {
        {QStringLiteral("script"), addItem(QStringLiteral("脚本"), QStringLiteral("xyz"), "#!/bin/sh\necho hi\n")},
        {QStringLiteral("sh"), addItem(QStringLiteral("脚本2"), QStringLiteral("sh"), "echo hi\n")},
        {QStringLiteral("jar"), addItem(QStringLiteral("java"), QStringLiteral("jar"), "PK\x03\x04....")},
        {QStringLiteral("elf link"), addItem(QStringLiteral("程序链接"), QStringLiteral("lnk"), platform::toAnsi(elf))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        opened.clear();
        const int asked = MessageBox::shownCount();
        // A "no" answer must still show one box and open nothing; the "yes" that follows must open
        // exactly one file.
        MessageBox::setNextAnswer(MessageBox::vbNo);
        EXPECT_FALSE(showItem(c.id));
        EXPECT_EQ(MessageBox::shownCount(), asked + 1);
        EXPECT_TRUE(opened.isEmpty());
        MessageBox::setNextAnswer(MessageBox::vbYes);
        EXPECT_TRUE(showItem(c.id));
        ASSERT_EQ(opened.size(), 1);
        // The copy handed over has no execute flag for anyone.
        EXPECT_EQ(QFileInfo(opened[0].toLocalFile()).permissions() &
                      (QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther),
                  0);
    }
}

TEST_F(DisplayTest, OfficeDocumentsOpenWithTheDesktopAndTheFramerRemembersTheItem)
{
    const qint32 id = addItem(QStringLiteral("报告"), QStringLiteral("doc"), QByteArray("\xD0\xCF\x11\xE0 a document"));
    // doc has no built-in viewer, yet showing it still succeeds through the desktop.
    EXPECT_FALSE(media->showOK(QStringLiteral("doc")));
    ASSERT_TRUE(showItem(id));
    ASSERT_EQ(opened.size(), 1);
    const QString file = opened[0].toLocalFile();
    EXPECT_TRUE(media->docShow());
    // ctlVisable matches names in any case ("DSO1" here, "dso1" below), and reports the document
    // as shown even though the framer widget itself is hidden.
    EXPECT_TRUE(media->ctlVisable(QStringLiteral("DSO1")));
    EXPECT_EQ(media->FramerControl1()->DocumentFullName(), file);
    EXPECT_EQ(media->FramerControl1()->itemID(), id);
    EXPECT_FALSE(media->FramerControl1()->isVisible());
    // Documents are editable by default, so the copy is writable.
    EXPECT_TRUE(QFileInfo(file).isWritable());

    // Read-only documents are handed over without write permission.
    media->setDocEditable(false);
    // With editing off, the same item is shown again, the framer becomes read-only, and the copy
    // loses its owner write flag.
    ASSERT_TRUE(showItem(id));
    EXPECT_TRUE(media->FramerControl1()->readOnly());
    EXPECT_FALSE(QFileInfo(file).permissions() & QFileDevice::WriteOwner);

    // Any other content ends the document's turn.
    const qint32 t = addItem(QStringLiteral("t"), QStringLiteral("txt"), QByteArray("abc"));
    ASSERT_TRUE(showItem(t));
    EXPECT_FALSE(media->docShow());
    EXPECT_FALSE(media->ctlVisable(QStringLiteral("dso1")));
}

TEST_F(DisplayTest, ViewersAreNamedPerInstanceAndSwitchOffTogether)
{
    // Object names are the base name with the instance number appended: Picture3 becomes
    // Picture311 here, and instance 12 below gives Picture312.
    const QStringList names = {QStringLiteral("Picture311"), QStringLiteral("picture111"), QStringLiteral("pdf111"),
                               QStringLiteral("Web111"), QStringLiteral("FramerControl111")};
    for (const QString &n : names)
        EXPECT_NE(host->findChild<QWidget *>(n), nullptr) << n.toStdString();
    // The sound-and-video players are made by the first content of their kind, under the same rule.
    const QStringList players = {QStringLiteral("WMP111"), QStringLiteral("RealAudio111")};
    for (const QString &n : players)
        EXPECT_EQ(host->findChild<QWidget *>(n), nullptr) << n.toStdString();
    // getControl ignores case in the name, and it returns null until the first sound creates the
    // players.
    EXPECT_EQ(media->getControl(QStringLiteral("wmp1")), nullptr);
    ASSERT_TRUE(showItem(addItem(QStringLiteral("歌"), QStringLiteral("mp3"), QByteArray(64, '\x11'))));
    for (const QString &n : players)
        EXPECT_NE(host->findChild<QWidget *>(n), nullptr) << n.toStdString();
    EXPECT_EQ(media->getControl(QStringLiteral("WMP1")), media->wmp1());
    EXPECT_EQ(media->wmp1()->geometry(), QRect(0, 0, kW, kH));

    // A second instance on the same window, with its own number, makes its own controls.
    QTextEdit second(host.get());
    CMediaShow other;
    other.setForms(host.get());
    other.setRtextbox(&second);
    other.setCtlNameID(12);
    other.initCls();
    EXPECT_NE(host->findChild<QWidget *>(QStringLiteral("Picture312")), nullptr);
    // The second instance takes its text box into its own Picture3.
    EXPECT_EQ(second.parentWidget(), other.Picture3());

    const qint32 id = addItem(QStringLiteral("t"), QStringLiteral("txt"), QByteArray("abc"));
    ASSERT_TRUE(showItem(id));
    EXPECT_TRUE(media->ctlVisable(QStringLiteral("RT1")));
    // A null argument turns every control off.
    media->setCtlOff(nullptr);
    for (const char *n : {"rt1", "picture1", "pdf1", "wmp1", "web1", "rm1", "dso1"})
        EXPECT_FALSE(media->ctlVisable(QString::fromLatin1(n))) << n;
    EXPECT_FALSE(media->ctlVisable(QStringLiteral("flash1")));
    EXPECT_EQ(media->getControl(QStringLiteral("nothing")), nullptr);

    // Laid out: the container of an instance above 9 is one pixel narrower than the area.
    media->setRect(5, 6, 200, 100);
    // For an instance numbered above 9, an area 200 wide gives a container 199 wide, while the web
    // viewer inside keeps 200×100 at its origin.
    EXPECT_EQ(media->Picture3()->geometry(), QRect(5, 6, 199, 100));
    EXPECT_EQ(media->WebBrowser1()->geometry(), QRect(0, 0, 200, 100));
}

TEST_F(DisplayTest, KeysAndSplitterDropsReachTheHost)
{
    QList<int> keys;
    QObject::connect(media.get(), &CMediaShow::keyDown, [&](qintptr hwnd, int16_t code, int16_t shift, bool &) {
        EXPECT_EQ(hwnd, media->hwnd());
        keys << code << shift;
    });
    const qint32 id = addItem(QStringLiteral("t"), QStringLiteral("txt"), QByteArray("abc"));
    ASSERT_TRUE(showItem(id));
    // The slot collects code and shift for each key: Esc gives 27 with shift 0, and Ctrl+Q gives
    // 17 then 81, both with shift 2.
    QTest::keyClick(text, Qt::Key_Escape);
    QTest::keyClick(text, Qt::Key_Q, Qt::ControlModifier);
    // Ctrl itself goes down first, as a key of its own.
    EXPECT_EQ(keys, (QList<int>{27, 0, 17, 2, 81, 2}));

    QList<int> sizes;
    // The resize signal passes the size by reference, and the slot records each value.
    QObject::connect(media.get(), &CMediaShow::resize, [&](qintptr, int32_t &sz, bool &) { sizes << sz; });
    QWidget splitter(host.get());
    splitter.setGeometry(100, 0, 6, 50);
    media->setOldxx(2);
    QWidget plain(host.get());
    // A drop onto a widget without the "splitter" Tag emits no resize, so only the second drop is
    // recorded.
    media->dropOnContent(&plain, text, 132);
    splitter.setProperty("Tag", QStringLiteral("splitter"));
    media->dropOnContent(&splitter, text, 132);
    // Dropped at 132 in the content, grabbed 2 pixels into a bar whose left edge is 100: moved by 30.
    EXPECT_EQ(sizes, QList<int>{30});
}

TEST_F(DisplayTest, NoViewerIsAnnouncedMissingWhenTheModulesAreThere)
{
    // Flash and Office documents open with the desktop's program by design: never announced.
    const int boxes = MessageBox::shownCount();
    QWidget window;
    QTextEdit box(&window);
    CMediaShow main;
    main.setForms(&window);
    main.setRtextbox(&box);
    main.setCtlNameID(1);
    // Setting up a fresh instance 1 must not put up any message box.
    main.initCls();
    EXPECT_EQ(MessageBox::shownCount(), boxes);
    EXPECT_TRUE(main.pdfOK());
    EXPECT_TRUE(main.wmpOK());
    EXPECT_TRUE(main.webOK());
    // Flash is reported as missing but never announced.
    EXPECT_FALSE(main.flashOK());

    // The first sound makes the players, and they play it.
    const QString song = dir.filePath(QStringLiteral("歌.wav"));
    testsupport::writeFile(song, testsupport::pcmWav(300));
    main.setRect(0, 0, 200, 100);
    window.show();
    // The upper-case format still reaches the sound player, and the first sound creates both
    // players.
    ASSERT_TRUE(main.showfile(song, QStringLiteral("WAV"), QString()));
    EXPECT_EQ(MessageBox::shownCount(), boxes);
    ASSERT_NE(main.wmp1(), nullptr);
    ASSERT_NE(main.rmBrowser1(), nullptr);
    EXPECT_TRUE(main.wmpOK());
    EXPECT_TRUE(main.rmOK());
    EXPECT_EQ(main.currentControl(), main.wmp1());
    EXPECT_EQ(main.wmp1()->source().toLocalFile(), song);
    EXPECT_TRUE(opened.isEmpty());
    // Playback is stopped so that it does not run on into later tests.
    main.stopVoice();
}

TEST_F(DisplayTest, AHostWindowClosedFirstLeavesTheObjectSafeToRelease)
{
    auto window = std::make_unique<QWidget>();
    // The box is parented to the window, so destroying the window destroys it along with the
    // controls made on the window.
    auto *box = new QTextEdit(window.get());
    auto view = std::make_unique<CMediaShow>();
    view->setForms(window.get());
    view->setRtextbox(box);
    view->setCtlNameID(12);
    view->initCls();
    view->setRect(0, 0, 100, 100);
    // With the host gone, getControl must return null, showData must return false, and turning off
    // and destroying the view must still work.
    window.reset();
    EXPECT_EQ(view->getControl(QStringLiteral("pdf1")), nullptr);
    EXPECT_FALSE(view->showData(QByteArray("abc"), 3, QStringLiteral("txt"), QString(), 1));
    view->setCtlOff(nullptr);
    view.reset();
}
