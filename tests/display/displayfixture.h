#pragma once
// A host window with a display object on it, a real library made by the store, and a recording desktop
// opener, for the display's tests. The program folder (and so the temporary folder) is a temporary folder.
#include "display/CMediaShow.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "store/ctreebook.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

class DisplayTest : public ::testing::Test
{
protected:
    static constexpr int kW = 400;
    static constexpr int kH = 300;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::setAppPath(dir.path());
        platform::DesktopOpener::setOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
        host = std::make_unique<QWidget>();
        host->resize(kW + 40, kH + 20);
        text = new QTextEdit(host.get());
        text->setObjectName(QStringLiteral("rtfText"));
        media = std::make_unique<CMediaShow>();
        media->setForms(host.get());
        media->setRtextbox(text);
        media->setCtlNameID(11);
        QObject::connect(media.get(), &CMediaShow::showMsg, [this](qintptr, const QString &m, bool &handled) {
            messages << m;
            handled = true;
        });
        media->initCls();
        media->setCtlOff(nullptr);
        media->setRect(0, 0, kW, kH);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));

        const QString lib = dir.filePath(QStringLiteral("lib.mdb"));
        {
            ctreebook maker;
            ASSERT_TRUE(maker.createBookMDB(lib));
        }
        ASSERT_TRUE(book.openDB(lib));
        category = book.insertPathBT(QStringLiteral("分类"), 1, 0);
        ASSERT_GT(category, 0);
    }

    void TearDown() override
    {
        media.reset();
        host.reset();
        book.closeDB();
        platform::DesktopOpener::setOpener({});
        platform::setAppPath(QString());
    }

    // Stores an item in the library and answers its id.
    qint32 addItem(const QString &title, const QString &format, const QByteArray &content)
    {
        if (content.isEmpty())
            return book.insertNRBT(title, category, format, 0);
        QByteArray bytes = content;
        return book.insertOrUpdateBin(category, title, bytes, static_cast<qint32>(bytes.size()), format, 0);
    }

    // What the manager does for a double click: the item's bytes, format and title from the library.
    bool showItem(qint32 id, bool withTitle = true)
    {
        QByteArray bytes;
        const qint32 n = book.getNR(id, bytes);
        return media->showData(bytes, n, book.gsByid(id), withTitle ? book.BTByID(id) : QString(), id);
    }

    QString tmpFolder() const { return platform::tmpDir(); }

    QTemporaryDir dir;
    ctreebook book;
    qint32 category = 0;
    std::unique_ptr<QWidget> host;
    QTextEdit *text = nullptr;
    std::unique_ptr<CMediaShow> media;
    QList<QUrl> opened;
    QStringList messages;
};
