#pragma once
// The made user manuals: where the committed files are, what their source says, and the menu captions a
// main window offers, so a test can check that the manual names every command the window has.
#include "display/CMediaShow.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "testsupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

#include <optional>
#include <vector>

namespace manualcheck {
inline QString manualFolder()
{
    return QStringLiteral(ZELVANE_FIXTURES "/../../resources/manual/");
}

// The text of a flat-XML manual source, its markup removed.
inline QString sourceText(const QString &fodt)
{
    QFile f(manualFolder() + fodt);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return text;
}

inline QByteArray head(const QString &file, int n)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// A Word 97 document is an OLE compound file.
inline bool isWord97(const QString &file)
{
    return head(file, 8) == QByteArray::fromHex("D0CF11E0A1B11AE1");
}

inline bool isPdf(const QString &file)
{
    return head(file, 5) == QByteArray("%PDF-");
}

// Every caption of the window's menus that a user can reach (hidden entries left out; skip names whole
// submenus whose entries are data, such as the recent files).
inline QStringList menuCaptions(QMainWindow &w, const QStringList &skip = {})
{
    QStringList captions;
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible() || a->text().isEmpty())
                continue;
            QString caption = a->text();
            caption.remove(QLatin1Char('&'));
            captions << caption;
            if (a->menu() && !skip.contains(caption))
                walk(a->menu());
        }
    };
    for (QAction *a : w.menuBar()->actions()) {
        if (!a->menu())
            continue;
        QString caption = a->text();
        caption.remove(QLatin1Char('&'));
        captions << caption;
        walk(a->menu());
    }
    return captions;
}
// Which forms of the manual lie beside the program and which of them the desktop has a program for; what
// 使用手册 then does: hands a file to the desktop (its extension; nullptr for none), shows the PDF in the
// program's own view, and what the status says (nullptr: no failure).
struct ManualCase
{
    bool doc, pdf;
    bool docProgram, pdfProgram;
    const char *handedOver;
    bool ownView;
    const char *said;
};

inline std::vector<ManualCase> manualCases()
{
    return {
        {true, true, true, true, "doc", false, nullptr},
        {true, true, false, true, "pdf", false, nullptr},
        {false, true, true, true, "pdf", false, nullptr},
        {true, true, false, false, nullptr, true, nullptr},
        {false, true, false, false, nullptr, true, nullptr},
        // No PDF to fall back on: the document goes to the desktop, which says it has no program.
        {true, false, false, false, nullptr, false, "没有能打开<doc>文件的程序"},
    };
}

// The desktop's answer when it has a program for Word documents and PDF files or not (none for anything else).
inline platform::DesktopOpener::ProgramQuery desktopWith(bool doc, bool pdf)
{
    return [doc, pdf](const QString &type) {
        const bool has =
            (type == QStringLiteral("application/msword") && doc) || (type == QStringLiteral("application/pdf") && pdf);
        return std::optional<QString>(has ? QStringLiteral("reader.desktop") : QString());
    };
}

// Puts the case's manual files as `base`.doc and `base`.pdf, copied from the made ones, and takes away the others.
inline bool placeManual(const ManualCase &c, const QString &base, const QString &made)
{
    bool ok = true;
    for (const char *ext : {"doc", "pdf"}) {
        const QString to = base + QLatin1Char('.') + QLatin1String(ext);
        QFile::remove(to);
        if (ext == QByteArrayView("doc") ? c.doc : c.pdf)
            ok = QFile::copy(manualFolder() + made + QLatin1Char('.') + QLatin1String(ext), to) && ok;
    }
    return ok;
}
// Runs every case in a main window: `showManual` clears the status and gives 使用手册, `status` reads it back,
// `opened` collects what the desktop was handed; `made` is the manual's name, as beside the program.
inline void checkManualCases(QWidget *window, CMediaShow *media, const QString &made,
                             const std::function<void()> &showManual, const std::function<QString()> &status,
                             QStringList &opened)
{
    const QString base = platform::appPath() + made;
    for (const ManualCase &c : manualCases()) {
        const std::string at = testing::PrintToString(std::vector<bool>{c.doc, c.pdf, c.docProgram, c.pdfProgram});
        ASSERT_TRUE(placeManual(c, base, made));
        platform::DesktopOpener::setProgramQuery(desktopWith(c.docProgram, c.pdfProgram));
        opened.clear();
        showManual();
        const QStringList handed =
            c.handedOver ? QStringList{base + QLatin1Char('.') + QLatin1String(c.handedOver)} : QStringList();
        EXPECT_EQ(opened, handed) << at;
        QWidget *view = media->AcroPDF1();
        EXPECT_EQ(view->isVisible(), c.ownView) << at;
        if (c.ownView) {
            EXPECT_GT(media->pdfObj()->pageCount(), 0) << at;
            EXPECT_EQ(media->currentControl(), view) << at;
            testsupport::saveScreenshot(window, window->objectName() + QStringLiteral("_manual_in_pdf_view"));
        }
        EXPECT_EQ(status(), c.said ? QString::fromUtf8(c.said) : QString()) << at;
    }
    platform::DesktopOpener::setProgramQuery({});
}
// A desktop that is slow to answer: an xdg-mime first on PATH (for the object's life) that writes each type it is
// asked about to asked(), one per line, and answers only once go() exists (or after `waitTicks` × 50 ms),
// naming `program` for `type` and nothing for any other.
class HeldDesktop
{
public:
    HeldDesktop(const QString &folder, int waitTicks, const QString &type, const QString &program)
        : m_asked(folder + QStringLiteral("/asked.txt")), m_go(folder + QStringLiteral("/go")), m_path(qgetenv("PATH"))
    {
        const QString bin = folder + QStringLiteral("/bin");
        QDir().mkpath(bin);
        const QString tool = bin + QStringLiteral("/xdg-mime");
        testsupport::writeFile(tool,
                               QStringLiteral("#!/bin/sh\n"
                                              "echo \"$3\" >> '%1'\n"
                                              "n=0\n"
                                              "while [ ! -e '%2' ] && [ $n -lt %3 ]; do sleep 0.05; n=$((n+1)); done\n"
                                              "case \"$3\" in %4) echo %5 ;; esac\n"
                                              "exit 0\n")
                                   .arg(m_asked, m_go, QString::number(waitTicks), type, program)
                                   .toUtf8());
        m_ready = QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", QFile::encodeName(bin) + ':' + m_path);
    }
    ~HeldDesktop() { qputenv("PATH", m_path); }
    HeldDesktop(const HeldDesktop &) = delete;
    HeldDesktop &operator=(const HeldDesktop &) = delete;

    bool ready() const { return m_ready; }
    // The types asked about so far, in the order asked.
    QStringList askedSoFar() const
    {
        return QString::fromUtf8(testsupport::readFile(m_asked)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Lets every question waiting now, and any later one, have its answer.
    void answer() const { testsupport::writeFile(m_go, ""); }

private:
    QString m_asked;
    QString m_go;
    QByteArray m_path;
    bool m_ready = false;
};
} // namespace manualcheck
