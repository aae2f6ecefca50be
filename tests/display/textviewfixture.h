#pragma once
// A host window with a text pane on it and the display object that fills it, and a real library made by the
// store for the pane's stored items, for the text pane's tests.
#include "display/CMediaShow.h"
#include "display/TextView.h"
#include "platform/apppath.h"
#include "platform/scratchfolder.h"
#include "store/CompressZIt.h"
#include "store/contentCodec.h"
#include "store/ctreebook.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace textviewfixture {
inline bool waitFilled(TextView *view, int ms = 60000)
{
    return QTest::qWaitFor([view] { return !view->filling(); }, ms);
}

// The characters the box shows are those of the whole text at its window.
inline void expectWindowMatches(TextView *view, const QString &whole)
{
    QString shown = view->document()->toRawText();
    shown.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    ASSERT_EQ(shown.size(), view->windowLength());
    EXPECT_TRUE(shown == whole.mid(view->windowStart(), shown.size())) << "window at " << view->windowStart();
}

// The bytes as a compressed content row holds them.
inline contentCodec::StoredContent storedForm(const QByteArray &bytes)
{
    CompressZIt zip;
    const std::optional<contentCodec::StoredContent> stored = contentCodec::encode(bytes, true, zip);
    EXPECT_TRUE(stored.has_value());
    return stored.value_or(contentCodec::StoredContent{});
}
} // namespace textviewfixture

class TextViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::setAppPath(dir.path());
        host = std::make_unique<QWidget>();
        host->resize(640, 480);
        view = new TextView(host.get());
        media = std::make_unique<CMediaShow>();
        media->setForms(host.get());
        media->setRtextbox(view);
        media->setCtlNameID(11);
        QObject::connect(media.get(), &CMediaShow::showMsg, [this](qintptr, const QString &m, bool &handled) {
            messages << m;
            handled = true;
        });
        media->initCls();
        media->setCtlOff(nullptr);
        media->setRect(0, 0, 600, 440);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    void TearDown() override
    {
        book.closeDB();
        media.reset();
        host.reset();
        platform::setAppPath(QString());
    }
    // Shows the bytes as a text item, as the main windows do.
    void open(const QByteArray &bytes)
    {
        ASSERT_TRUE(media->showData(bytes, static_cast<int32_t>(bytes.size()), QStringLiteral("txt"), QString(), 1));
        ASSERT_TRUE(view->isVisible());
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Stores the bytes as a text item of a library, compressed or not; its id. An item of the same title is
    // written over.
    qint32 storeItem(const QByteArray &bytes, bool zed, const QString &title = QStringLiteral("长篇"))
    {
        if (!book.openOK()) {
            const QString lib = dir.filePath(QStringLiteral("lib.mdb"));
            {
                ctreebook maker;
                EXPECT_TRUE(maker.createBookMDB(lib));
            }
            EXPECT_TRUE(book.openDB(lib));
        }
        QByteArray one("x");
        const qint32 id = book.insertOrUpdateBin(1, title, one, 1, QStringLiteral("txt"), 0);
        EXPECT_GT(id, 0);
        book.setZed(zed);
        QByteArray content = bytes;
        EXPECT_TRUE(book.putNR(id, content));
        EXPECT_EQ(book.zedByID(id), zed);
        return id;
    }

    QTemporaryDir dir;
    ctreebook book;
    QStringList messages;
    std::unique_ptr<QWidget> host;
    TextView *view = nullptr;
    std::unique_ptr<CMediaShow> media;
};

// The same, with texts of a megabyte and more read through a scratch file of a folder of the test's own.
class SpooledTextViewFixture : public TextViewFixture
{
protected:
    void SetUp() override
    {
        TextViewFixture::SetUp();
        scratch = dir.filePath(QStringLiteral("scratch"));
        platform::setScratchFolder(scratch);
        // Small fixtures take the way of long texts.
        TextView::setSpoolFrom(1024 * 1024);
    }
    void TearDown() override
    {
        TextView::setSpoolFrom(0);
        platform::setScratchFolder(QString());
        TextViewFixture::TearDown();
    }

    QString scratch;
};
