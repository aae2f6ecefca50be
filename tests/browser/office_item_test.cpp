// An Office item on a machine where no program is registered for its type: the status panel says so beside
// the item's path, and the log keeps it.
#include "browserfixture.h"

#include "platform/codepage.h"
#include "support/testsupport.h"

namespace {
using namespace browserfixture;

class BrowserOfficeItem : public NoDesktopProgramTest
{
protected:
    // The library with a question bank kept as a Word document.
    Library libraryWithDocument(qint32 &document)
    {
        const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
        ctreebook b;
        EXPECT_TRUE(b.openDB(lib.path));
        QByteArray bytes = QByteArrayLiteral("PK\x03\x04 not really a document");
        document = b.insertOrUpdateBin(lib.literature, QStringLiteral("题库"), bytes, bytes.size(),
                                       QStringLiteral("docx"), 32);
        EXPECT_GT(document, 0);
        b.closeDB();
        return lib;
    }
    QByteArray log() const { return testsupport::readFile(platform::appPath() + QStringLiteral("zelv_log.txt")); }
};

TEST_F(BrowserOfficeItem, ADocumentWithoutAProgramSaysSoBesideItsPath)
{
    qint32 document = 0;
    const Library lib = libraryWithDocument(document);
    auto w = start(lib.path);
    w->Timer1->stop();
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, document));
    const QString why = QStringLiteral("没有能打开<docx>文件的程序");
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("文学/题库(docx/"))) << w->panelText(1).toStdString();
    EXPECT_TRUE(w->panelText(1).endsWith(why)) << w->panelText(1).toStdString();
    EXPECT_TRUE(log().contains(platform::toAnsi(why))) << log().toStdString();
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_document_without_program"));
    closeWindow(w);
}

} // namespace
