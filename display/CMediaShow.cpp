// The display object's settings, state and content: items, files, links, text colour and pictures.
#include "display/CMediaShow.h"
#include "common/SettingKeys.h"

#include "common/ModUI.h"
#include "common/clsFilePath.h"
#include "display/FramerControl.h"
#include "display/MediaViewer.h"
#include "display/PictureBox.h"
#include "display/TextView.h"
#include "display/WebViewer.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "platform/db/HeldFiles.h"
#include "platform/folderdoor.h"
#include "platform/iofault.h"
#include "platform/safefilename.h"
#include "platform/writeopen.h"
#include "store/libraryRecords.h"
#include "store/storedRowStream.h"
#include "store/streamDecoder.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicSettings.h"
#include "ui/modGDIPlusResize.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
bool g_defaultDocEditable = true;
CMediaShow::BackPicHandler g_backPicHandler;

// A format that may name a file: 1 to 6 ASCII letters or digits.
bool isPlainFormat(const QString &format)
{
    if (format.isEmpty() || format.size() > 6)
        return false;
    for (QChar c : format) {
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) || c.unicode() > 127)
            return false;
    }
    return true;
}

QString errorText(const std::exception &e)
{
    return QString::fromLocal8Bit(e.what());
}

// Desktop verdicts above 32 mean the desktop took the file.
constexpr double kShellOpened = 32;
} // namespace

CMediaShow::CMediaShow(QObject *parent) : QObject(parent), m_docEditable(g_defaultDocEditable)
{}

CMediaShow::~CMediaShow()
{
    removePlayers();
}

void CMediaShow::setDefaultDocEditable(bool editable)
{
    g_defaultDocEditable = editable;
}

void CMediaShow::setBackPicHandler(BackPicHandler handler)
{
    g_backPicHandler = std::move(handler);
}

void CMediaShow::setForms(QWidget *host)
{
    m_host = host;
}

void CMediaShow::setRtextbox(QTextEdit *textBox)
{
    m_rtextbox = textBox;
}

void CMediaShow::setCtlNameID(int16_t id)
{
    m_ctlNameID = id;
}

qintptr CMediaShow::hwnd() const
{
    return reinterpret_cast<qintptr>(m_host.data());
}

void CMediaShow::raiseMsg(const QString &text)
{
    bool handled = false;
    emit showMsg(hwnd(), text, handled);
}

void CMediaShow::reportNotOpened(const QString &text)
{
    // The desktop's own reason (no program for the type, no launcher) says more than "cannot be opened".
    const QString why = platform::DesktopOpener::lastFailure();
    const QString said = why.isEmpty() ? text : why;
    ModUI::writeLog(QStringLiteral("showfile出错：") + said);
    raiseMsg(said);
}

void CMediaShow::visiable(bool show)
{
    if (m_picture3)
        m_picture3->setVisible(show);
}

bool CMediaShow::ctlVisable(const QString &cname)
{
    QWidget *c = getControl(cname);
    if (!c)
        return false;
    if (c == m_framerControl1)
        return m_docShow;
    return c->isVisible();
}

bool CMediaShow::showOK(const QString &ext)
{
    clsFilePath fp;
    const QString e = ext.toLower();
    if (e == u"pdf")
        return m_pdfOK;
    if (e == u"swf")
        return m_flashOK;
    if (fp.isJpgLiked(e))
        return m_picture1 != nullptr;
    if (fp.isTxtLiked(e))
        return m_rt1 != nullptr;
    if (fp.isWMPLiked(e))
        return wmpOK();
    if (fp.isHtmLiked(e))
        return m_webOK;
    if (fp.isRMLiked(e))
        return rmOK();
    // Office documents open in the desktop's program, never inside the object.
    return false;
}

bool CMediaShow::pic1Visible() const
{
    return m_picture1 && m_picture1->isVisible();
}

QWidget *CMediaShow::getControl(const QString &cname)
{
    const QString n = cname.toLower();
    if (n == u"rt1")
        return m_rt1;
    if (n == u"picture1")
        return m_picture1;
    if (n == u"picture3")
        return m_picture3;
    if (n == u"rm1")
        return m_rmBrowser1;
    if (n == u"web1")
        return m_webBrowser1;
    if (n == u"dso1")
        return m_framerControl1;
    if (n == u"pdf1")
        return m_acroPDF1;
    if (n == u"wmp1")
        return m_wmp1;
    return nullptr;
}

void CMediaShow::clearBackPic()
{
    if (!m_picture3)
        return;
    QPalette pal = m_picture3->palette();
    pal.setColor(QPalette::Window, Qt::black);
    m_picture3->setPalette(pal);
    m_picture3->update();
}

void CMediaShow::setBackPic()
{
    if (!g_backPicHandler || !m_rt1 || !m_picture3)
        return;
    m_rt1->hide();
    g_backPicHandler(m_rt1, m_picture3);
    m_rt1->show();
}

// ---- items ----

QString CMediaShow::writeTempFile(const QByteArray &b, int32_t n, const QString &format, const QString &bt, int32_t id,
                                  QString *why)
{
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return QString();
    };
    clsFilePath fp;
    const QString tmp = platform::tmpDir();
    if (tmp.isEmpty())
        return fail(QStringLiteral("不能建立临时目录"));
    // A format names the file's type only when it is a plain extension; anything else becomes "dat".
    const QString ext = format.isEmpty() ? QString() : isPlainFormat(format) ? format : QStringLiteral("dat");
    QString name = fp.GetFileName(fp.tmpFileName(ext, bt));
    if (name.isEmpty())
        return fail(QStringLiteral("不能建立临时文件名"));
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    // A folder per item: two items of one title never share a file, and a file a program still holds is not
    // overwritten by another item's content.
    const QString folder = fp.justPath(tmp) + QLatin1Char('/') + QString::number(qMax(0, id));
    const QString file = folder + QLatin1Char('/') + platform::safeFileName(name);
    if (!platform::isInsideFolder(tmp, file))
        return fail(QStringLiteral("不能建立临时目录"));
    // Made through the door every folder maker passes; one already there must be a folder itself, never a link
    // that would lead the item's file elsewhere.
    QString folderRefused;
    if (const int e = platform::makeFolder(folder, 0700, &folderRefused); e != 0) {
        struct stat st;
        if (e != EEXIST)
            return fail(!folderRefused.isEmpty()
                            ? folderRefused
                            : QStringLiteral("不能建立临时目录 <%1>: %2").arg(folder, platform::IoFault::reason(e)));
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return fail(QStringLiteral("不能建立临时目录 <%1>: 已存在且不是文件夹").arg(folder));
    }
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QFileInfo there(file);
    if (there.isSymLink() || there.isDir())
        return fail(QStringLiteral("临时文件名已被占用"));
    if (const QString held = dao::HeldFiles::writeRefusal(file); !held.isEmpty())
        return fail(held);
    // Truncated every time, so an empty item never shows an earlier file's content; never executable. Judged by
    // the file opened too: another name of a library's file is never truncated.
    // A copy of ours handed out read-only before is written again for this opening: the owner's write bit comes
    // back first (the open below judges the file and names any failure; a failed chmod shows there as EACCES).
    if (there.isFile())
        ::chmod(QFile::encodeName(file).constData(), 0600);
    QString refused;
    const int fd = platform::openForWrite(file, O_WRONLY | O_CREAT | O_TRUNC, 0600, &refused);
    if (fd < 0)
        return fail(refused);
    QFile f;
    if (!f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(f.errorString());
    }
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        const QString reason = platform::IoFault::reason(errno);
        f.close();
        QFile::remove(file);
        return fail(reason);
    }
    const QByteArray content = n > 0 ? b.left(n) : QByteArray();
    // A half-written copy is removed: no program is ever shown part of an item as if it were all of it.
    const int injected = platform::IoFault::check(platform::IoFault::Write, file);
    if (injected != 0 || f.write(content) != content.size() || !f.flush()) {
        const QString reason = injected                                  ? platform::IoFault::reason(injected)
                               : f.error() == QFileDevice::ResourceError ? platform::IoFault::reason(ENOSPC)
                                                                         : f.errorString();
        f.close();
        QFile::remove(file);
        return fail(reason);
    }
    f.close();
    if (f.error() != QFileDevice::NoError) {
        const QString reason = f.errorString();
        f.close();
        QFile::remove(file);
        return fail(reason);
    }
    return file;
}

bool CMediaShow::showData(const QByteArray &b, int32_t n, const QString &gss, const QString &bt, int32_t id)
{
    try {
        if (!m_picture3)
            return false;
        if (!m_picture3->isVisible())
            m_picture3->show();
        // Only the item's own temporary copy belongs to the item; a link's target is a file of the user's.
        m_itemId = 0;
        m_shownID = 0;
        const QString gs = gss.toLower();
        clsFilePath fp;
        bool result = false;
        if (fp.isTxtLiked(gs)) {
            if (!m_rt1)
                return false;
            moveToArea(m_rt1);
            if (auto *view = qobject_cast<TextView *>(m_rt1.data())) {
                // The first screen now, the rest behind it.
                view->setAnsiText(n > 0 ? b.left(n) : QByteArray());
                view->select(0, 2);
            } else {
                m_rt1->setPlainText(n > 0 ? platform::fromAnsi(b.left(n)) : QString());
                QTextCursor cur = m_rt1->textCursor();
                cur.setPosition(0);
                cur.setPosition(qMin(2, m_rt1->document()->characterCount() - 1), QTextCursor::KeepAnchor);
                m_rt1->setTextCursor(cur);
            }
            setCtlOff(m_rt1);
            result = true;
        } else if (fp.isJpgLiked(gs)) {
            setCtlOff(m_picture1);
            moveToArea(m_picture1);
            result = showpic(n > 0 ? b.left(n) : QByteArray(), m_picStrechMode);
        } else if (fp.isLinked(gs)) {
            const QString linkText = platform::fromAnsi(n > 0 ? b.left(n) : QByteArray());
            QString workingDir;
            const QString target = fp.getLinkPath(linkText, workingDir);
            if (target.isEmpty()) {
                result = false;
            } else if (gs == u"url") {
                result = openUrlTarget(target);
            } else if (!fp.fileExist(target)) {
                raiseMsg(QStringLiteral("文件 ") + target + QStringLiteral(" 不存在。"));
                return false;
            } else {
                result = execLink(target, workingDir);
            }
        } else {
            QString why;
            const QString file = writeTempFile(b, n, gs, bt, id, &why);
            if (file.isEmpty()) {
                raiseMsg(QStringLiteral("showData出错：无法写入临时文件：") + why);
                return false;
            }
            m_itemId = id;
            result = showfile(file, gs, QString());
        }
        if (m_picture3->isVisible())
            m_picture3->raise();
        m_shownID = result ? id : 0;
        return result;
    } catch (const std::exception &e) {
        ModUI::writeLog(QStringLiteral("showData出错：") + errorText(e));
        raiseMsg(QStringLiteral("showData出错：") + errorText(e));
        return false;
    }
}

int32_t CMediaShow::showLongText(ctreebook &book, int32_t id, const QString &bt, QString &gs)
{
    auto *view = qobject_cast<TextView *>(m_rt1.data());
    libraryRecords records(book);
    // A size that cannot be read streams nothing: the caller's whole read then says why.
    const readResult<qint32> size = records.sizeByIDNRResult(id);
    if (!view || !m_picture3 || !size.ok() || size.value() < TextView::kStreamFrom)
        return -1;
    // Only the start of the stored bytes is read here, as much as the first screen needs (a compressed start
    // of that length gives at least as many plain bytes); the whole is read on a worker while it shows.
    contentCodec::StoredContent row;
    bool whole = true;
    libraryRecords::StoredRowPlace place;
    if (!records.getNRStart(id, TextView::kHeadBytes + TextView::kHeadBytes / 256 + 4096, row, gs, whole, place) ||
        !clsFilePath().isTxtLiked(gs.toLower()))
        return -1;
    // Why the worker could not read the rest, for the report of the damage it then stands as.
    auto readFailure = std::make_shared<QString>();
    TextView::ReadWhole readWhole;
    if (!whole) {
        readWhole = [place, start = row, readFailure](contentCodec::StoredContent &rest) {
            if (!libraryRecords::readStoredRow(place, rest, *readFailure))
                return false;
            // Rewritten since its start was read: what shows is not this row's start.
            if (rest.size != start.size || rest.crc != start.crc || rest.zed != start.zed ||
                !rest.bytes.startsWith(start.bytes)) {
                *readFailure = QStringLiteral("内容已被另一程序改写");
                return false;
            }
            return true;
        };
    }
    // A long content is streamed by the view through a scratch file instead of read whole.
    TextView::StreamWhole streamWhole;
    if (!whole) {
        streamWhole = [place, start = row, readFailure](const streamDecoder::Sink &sink, QString &why) {
            const storedRowStream::Result result = storedRowStream::run(place, start, sink, why);
            if (result == storedRowStream::Result::failed)
                *readFailure = why;
            return result;
        };
    }
    m_itemId = 0;
    m_shownID = 0;
    if (!m_picture3->isVisible())
        m_picture3->show();
    moveToArea(m_rt1);
    // Connected first: the damage can be found while the rest of this runs (showing the pane may let
    // pending events in).
    disconnect(m_damageReport);
    m_damageReport = connect(view, &TextView::damaged, this, [this, id, bt, readFailure] {
        // Found only when the whole was read: the item is no longer the pane's, so nothing saves over it.
        if (m_shownID == id)
            m_shownID = 0;
        if (readFailure->isEmpty())
            raiseMsg(QStringLiteral("内容已损坏, 无法读取: <%1>").arg(bt));
        else
            raiseMsg(QStringLiteral("无法读取: <%1>: %2").arg(bt, *readFailure));
    });
    if (!view->setStoredText(row, readWhole, streamWhole))
        return -1;
    view->select(0, 2);
    setCtlOff(m_rt1);
    if (m_picture3->isVisible())
        m_picture3->raise();
    m_shownID = view->isDamaged() ? 0 : id;
    return row.size;
}

// An internet shortcut's address: web and mail addresses go to the desktop's browser or mail program (the
// web viewer loads nothing from the network); a file: address is a local file and is shown like one.
bool CMediaShow::openUrlTarget(const QString &target)
{
    const QUrl url(target.trimmed());
    const QString scheme = url.scheme().toLower();
    if (scheme == u"file") {
        const QString file = url.toLocalFile();
        clsFilePath fp;
        if (file.isEmpty() || !fp.fileExist(file)) {
            raiseMsg(QStringLiteral("文件 ") + (file.isEmpty() ? target : file) + QStringLiteral(" 不存在。"));
            return false;
        }
        return showfile(file, fp.getFileExtName(file), QString());
    }
    if (scheme == u"http" || scheme == u"https" || scheme == u"ftp" || scheme == u"mailto") {
        setCtlOff(nullptr);
        m_picture3->hide();
        if (platform::DesktopOpener::openUrl(url))
            return true;
        reportNotOpened(QStringLiteral("网址 ") + target + QStringLiteral("不能打开。"));
        return false;
    }
    raiseMsg(QStringLiteral("网址 ") + target +
             QStringLiteral(" 不能打开: 只打开 http、https、ftp、file 与 mailto 网址。"));
    return false;
}

bool CMediaShow::execLink(const QString &Target, const QString &wpath)
{
    try {
        clsFilePath fp;
        const QString ext = fp.getFileExtName(Target);
        if (ext != u"url")
            return showfile(Target, ext, wpath);
        // An internet shortcut file: its address, under the same rules as an address item.
        const QString address = fp.getPathLink(Target);
        if (address.isEmpty()) {
            raiseMsg(QStringLiteral("文件 ") + Target + QStringLiteral("不能打开。"));
            return false;
        }
        return openUrlTarget(address);
    } catch (const std::exception &) {
        return false;
    }
}

// ---- files ----

bool CMediaShow::isDesktopLauncher(const QString &file) const
{
    if (QFileInfo(file).suffix().toLower() == u"desktop")
        return true;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(64).trimmed();
    return head.startsWith("[Desktop Entry]");
}

bool CMediaShow::showAsText(const QString &file)
{
    if (!m_rt1)
        return false;
    clsFilePath fp;
    setCtlOff(m_rt1);
    moveToArea(m_rt1);
    if (auto *view = qobject_cast<TextView *>(m_rt1.data()))
        view->setAnsiText(fp.loadTxtFileAsAnsi(file));
    else
        m_rt1->setPlainText(fp.loadTxtFileWithConv(file));
    m_picture3->show();
    return true;
}

bool CMediaShow::openWithDesktop(const QString &file, bool &declined)
{
    // The file utility object asks before a program (the desktop opener's one list of them).
    clsFilePath fp;
    const double shell = fp.shellShowFile(file, QString(), m_host);
    declined = shell == 0;
    return shell > kShellOpened;
}

bool CMediaShow::showfile(const QString &ftmp, const QString &gsIn, const QString &wpath)
{
    Q_UNUSED(wpath);
    // The item the file was written from, for this one showing only: a file shown directly is nobody's.
    const int32_t itemId = std::exchange(m_itemId, 0);
    m_shownID = 0;
    try {
        if (!m_picture3)
            return false;
        const QString gs = gsIn.toLower();
        clsFilePath fp;
        bool result = true;
        // A launcher would run commands of whoever made it: it is shown as what it is, a text.
        const bool launcher = isDesktopLauncher(ftmp);
        if (!launcher && (fp.isWMPLiked(gs) || fp.isRMLiked(gs)))
            ensureMediaPlayers();
        // A viewer shows inside the content area: the area is shown with it (a host that calls showfile
        // directly, as the full-window view does, has never shown it).
        if (fp.isHtmLiked(gs) && m_webOK && !launcher) {
            m_picture3->show();
            setCtlOff(m_webBrowser1);
            moveToArea(m_webBrowser1);
            m_webBrowser1->navigate(ftmp);
        } else if (fp.isTxtLiked(gs) || launcher) {
            result = showAsText(ftmp);
        } else if (fp.isWMPLiked(gs) && m_wmpOK) {
            m_picture3->show();
            setCtlOff(m_wmp1);
            moveToArea(m_wmp1);
            m_wmp1->close();
            m_wmp1->play(ftmp);
        } else if (fp.isRMLiked(gs) && m_rmOK) {
            m_picture3->show();
            setCtlOff(m_rmBrowser1);
            moveToArea(m_rmBrowser1);
            m_rmBrowser1->play(ftmp);
        } else if (gs == u"pdf" && m_pdfOK) {
            m_picture3->show();
            setCtlOff(m_acroPDF1);
            moveToArea(m_acroPDF1);
            if (!m_pdfObj || m_pdfObj->load(ftmp) != QPdfDocument::Error::None) {
                raiseMsg(QStringLiteral("文件 ") + ftmp + QStringLiteral("不能打开。"));
                result = false;
            } else {
                m_acroPDF1->pageNavigator()->jump(0, QPointF(), 0);
            }
        } else if (fp.isDocLiked(gs) && m_dsoOK) {
            // The desktop's program shows the document; the content area stays empty meanwhile.
            stopVoice();
            setCtlOff(nullptr);
            m_picture3->hide();
            bool declined = false;
            result = m_framerControl1->Open(ftmp, !m_docEditable, itemId, &declined);
            m_docShow = result;
            if (!result && !declined)
                reportNotOpened(QStringLiteral("文件 ") + ftmp + QStringLiteral("不能打开。"));
        } else if (fp.isJpgLiked(gs)) {
            setCtlOff(m_picture1);
            QByteArray bytes;
            fp.loadBinFile(ftmp, bytes);
            result = showpic(bytes, m_picStrechMode);
        } else {
            setCtlOff(nullptr);
            m_picture3->hide();
            bool declined = false;
            if (!openWithDesktop(ftmp, declined)) {
                if (!declined)
                    reportNotOpened(QStringLiteral("文件 ") + ftmp + QStringLiteral("不能打开。"));
                result = false;
            }
        }
        if (m_picture3->isVisible())
            m_picture3->raise();
        return result;
    } catch (const std::exception &e) {
        ModUI::writeLog(QStringLiteral("showfile出错：") + errorText(e));
        raiseMsg(QStringLiteral("showfile出错：") + errorText(e));
        return false;
    }
}

namespace {
// The manual's PDF: the document's name with .pdf, beside it.
QString manualPdf(const QString &docFile)
{
    const QFileInfo doc(docFile);
    return doc.path() + QLatin1Char('/') + doc.completeBaseName() + QStringLiteral(".pdf");
}
} // namespace

bool CMediaShow::manualThere(const QString &docFile)
{
    return clsFilePath().fileExist(docFile) || clsFilePath().fileExist(manualPdf(docFile));
}

bool CMediaShow::showManual(const QString &docFile)
{
    const QString pdf = manualPdf(docFile);
    const bool hasDoc = clsFilePath().fileExist(docFile);
    const bool hasPdf = clsFilePath().fileExist(pdf);
    if (!hasDoc && !hasPdf)
        return false;
    // The desktop is asked which program takes each form (xdg-mime, seconds a question on a busy machine): a
    // command, so the window repaints where the menu was and holds input meanwhile, and a close waits for it.
    // Every question goes at once, side by side, and the wait is said with its seconds.
    LongCommand asking(m_host);
    const QString waiting = QStringLiteral("正在打开使用手册：问桌面用什么程序打开它…");
    raiseMsg(waiting);
    QStringList forms;
    if (hasDoc)
        forms << docFile;
    if (hasPdf)
        forms << pdf;
    platform::DesktopOpener::askAhead(
        forms, [&](int seconds) { raiseMsg(waiting + QStringLiteral("（%1 秒）").arg(seconds)); });
    // The window is closing: nothing more is asked, nothing is handed over behind it.
    if (LongCommand::closeAsked()) {
        raiseMsg(QString());
        return true;
    }
    // A question that did not come back in time is asked again, alone, by what follows: the words stay up.
    raiseMsg(waiting);
    const bool docGoes = hasDoc && (!hasPdf || platform::DesktopOpener::hasProgramFor(docFile));
    const bool pdfGoes = !docGoes && platform::DesktopOpener::hasProgramFor(pdf);
    // The window is closing: nothing is handed over behind it.
    if (LongCommand::closeAsked()) {
        raiseMsg(QString());
        return true;
    }
    // Said until the manual shows; a hand-over that fails says why over it.
    raiseMsg(QStringLiteral("正在打开使用手册…"));
    bool failureSaid = false;
    if (docGoes) {
        if (showfile(docFile, QStringLiteral("doc"), QString()))
            raiseMsg(QString());
        return true;
    }
    if (pdfGoes) {
        stopVoice();
        setCtlOff(nullptr);
        if (m_picture3)
            m_picture3->hide();
        bool declined = false;
        if (openWithDesktop(pdf, declined)) {
            raiseMsg(QString());
            return true;
        }
        // The launcher did not start: that stays said while the program's own view shows the manual.
        failureSaid = !declined;
    }
    // No program on the desktop, or its launcher did not start: the program's own view.
    if (showfile(pdf, QStringLiteral("pdf"), QString()) && !failureSaid)
        raiseMsg(QString());
    return true;
}

void CMediaShow::setfc(uint32_t clr)
{
    if (!m_rt1)
        return;
    colourAllText(m_rt1, clr);
    m_rt1->setFocus();
}

void CMediaShow::colourAllText(QTextEdit *box, uint32_t clr)
{
    if (!box)
        return;
    QTextCursor keep = box->textCursor();
    const int start = keep.selectionStart();
    QTextCursor all(box->document());
    all.select(QTextCursor::Document);
    QTextCharFormat fmt;
    fmt.setForeground(modGDIPlusResize::fromColorRef(clr));
    all.mergeCharFormat(fmt);
    // New text typed into the box takes the colour too.
    QTextCharFormat current = box->currentCharFormat();
    current.setForeground(modGDIPlusResize::fromColorRef(clr));
    box->setCurrentCharFormat(current);
    QTextCursor back = box->textCursor();
    back.setPosition(qMin(start, box->document()->characterCount() - 1));
    box->setTextCursor(back);
}

// ---- pictures ----

bool CMediaShow::showpic(const QByteArray &b, int16_t strechflag)
{
    if (!m_picture1 || !m_picture3)
        return false;
    m_picture3->show();
    const uint32_t back = ModPublic::colourRef(settings::keys::pictureBack);
    if (strechflag != 0) {
        m_picture1->setGeometry(1, 1, qMax(0, m_w - 2), qMax(0, m_h - 2));
        if (b.size() <= 2)
            return true;
        int32_t width = m_picture1->width();
        int32_t height = m_picture1->height();
        const QPixmap pic = modGDIPlusResize::resizePictureFromBytes(b, width, height, back, 1);
        m_picture1->setPicture(pic);
        return true;
    }
    if (b.size() <= 2) {
        m_picture1->setGeometry(1, 1, qMax(0, m_w - 2), qMax(0, m_h - 2));
        return true;
    }
    int32_t width = -1;
    int32_t height = -1;
    const QPixmap pic = modGDIPlusResize::resizePictureFromBytes(b, width, height, back, 0);
    m_picture1->setPicture(pic);
    m_picture1->setGeometry(1, 1, qMax(0, m_w - 2), qMax(0, m_h - 2));
    const int pw = pic.isNull() ? 0 : pic.width();
    const int ph = pic.isNull() ? 0 : pic.height();
    const int left = (m_w - 2 - pw) / 2 > 0 ? (m_w - 2 - pw) / 2 + 1 : 1;
    const int top = (m_h - 2 - ph) / 2 > 0 ? (m_h - 2 - ph) / 2 + 1 : 1;
    if (!pic.isNull())
        m_picture1->setGeometry(left, top, pw, ph);
    return true;
}
