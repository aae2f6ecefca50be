// The content panes' commands and input: one viewer brought to the front, the save and pre-store keys of the
// text and picture panes, the picture pane's mouse, drag, drop and popup, the thumbnails; and the launchers
// of the item picker, the settings dialog and the About box.
#include "common/SettingKeys.h"
#include "manager/FormZelvaneManager.h"

#include "common/vbnum.h"
#include "display/CMediaShow.h"
#include "display/FormThunmb.h"
#include "display/Form书库列表.h"
#include "display/PicturePaneInput.h"
#include "display/TextView.h"
#include "manager/Form参数.h"
#include "manager/programAbout.h"
#include "platform/codepage.h"
#include "store/Modtree3.h"
#include "store/ctreebook.h"
#include "store/libraryViews.h"
#include "store/storehooks.h"
#include "store/writeOutcome.h"
#include "ui/LibraryTreeSink.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicLists.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublic_passwords.h"
#include "ui/SettingsSections.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <future>
#include <system_error>

namespace {
// Windows key codes as the content display object reports them.
constexpr int16_t kKeyS = 83;
constexpr int16_t kKeyZ = 90;
// Shift, Ctrl or Alt.
constexpr int16_t kAnyModifier = 1 | 2 | 4;
// Characters of a text from which its save goes out piece by piece: a text meant for a scratch file always
// does, and one held in memory (decoded whole after edits) from about the size that would have gone through one.
constexpr qsizetype kPiecewiseSaveFrom = TextView::kSpoolFrom / 2;
} // namespace

void FormZelvaneManager::connectPanes()
{
    const auto hook = [this](const QString &name, std::function<void()> command) {
        if (QAction *action = findChild<QAction *>(name)) {
            action->setEnabled(true);
            connect(action, &QAction::triggered, this, [command = std::move(command)] { command(); });
        }
    };
    hook(QStringLiteral("menu_将当前库设为预存库"), [this] { menu_将当前库设为预存库_Click(); });
    hook(QStringLiteral("menu_当前选项存到预存库"),
         [this] { storeToPrestore(LibraryTreeSink::idOf(tvw1->currentItem())); });
    hook(QStringLiteral("menu_更改书库口令"), [this] { menu_更改书库口令_Click(); });
    hook(QStringLiteral("menu_更改选定类型口令"), [this] { menu_更改选定类型口令_Click(); });
    hook(QStringLiteral("menu_清除所有子类口令"), [this] { menu_清除所有子类口令_Click(); });
    hook(QStringLiteral("menu_书库列表"), [this] { menu_书库列表_Click(); });
    hook(QStringLiteral("menu_设置参数"), [this] { menu_设置参数_Click(); });
    hook(QStringLiteral("menu_关于本程序"), [this] { menu_关于本程序_Click(); });
    hook(QStringLiteral("menu_全屏浏览"), [this] { openPictureBrowserOnSelection(); });
    hook(QStringLiteral("menu_缩略图浏览jpg"), [this] { openThumbnails(); });
    hook(QStringLiteral("menu_显示文本文档窗口"), [this] { showPaneControl(QStringLiteral("rt1")); });
    hook(QStringLiteral("menu_显示DOC文档窗口"), [this] { showPaneControl(QStringLiteral("dso1")); });
    hook(QStringLiteral("menu_显示图片窗口"), [this] { showPaneControl(QStringLiteral("picture1")); });
    hook(QStringLiteral("menu_ShowWEBFrame"), [this] { showPaneControl(QStringLiteral("web1")); });
    hook(QStringLiteral("menu_ShowWMPFrame"), [this] { showPaneControl(QStringLiteral("wmp1")); });
    hook(QStringLiteral("menu_ShowPDFFrame"), [this] { showPaneControl(QStringLiteral("pdf1")); });
    hook(QStringLiteral("menu_ShowSWFFrame"), [this] { showPaneControl(QStringLiteral("flash1")); });
    hook(QStringLiteral("menu_ShowRMFrame"), [this] { showPaneControl(QStringLiteral("rm1")); });
    const QStringList conversions = {QStringLiteral("menu_转换试卷库到树形书库"),
                                     QStringLiteral("menu_转换图库到树形书库"),
                                     QStringLiteral("menu_转换影音图库到树形书库")};
    hook(conversions[0], [this] {
        convertOldLibrary(
            QStringLiteral("试卷库"), [](const QString &old, ctreebook &book, const std::function<bool()> &stopAsked) {
                return Modtree3::importOldLibraryTable(old, book, QStringLiteral("小学试卷库"), stopAsked);
            });
    });
    hook(conversions[1], [this] {
        convertOldLibrary(QStringLiteral("图片"),
                          [](const QString &old, ctreebook &book, const std::function<bool()> &stopAsked) {
                              return Modtree3::importOldLibrary(old, book, true, stopAsked);
                          });
    });
    hook(conversions[2], [this] {
        convertOldLibrary(QStringLiteral("影音图"),
                          [](const QString &old, ctreebook &book, const std::function<bool()> &stopAsked) {
                              return Modtree3::importOldLibrary(old, book, false, stopAsked);
                          });
    });
}

void FormZelvaneManager::attachPanes()
{
    if (!m_cmedia)
        return;
    connect(m_cmedia, &CMediaShow::keyDown, this, [this](qintptr hwnd, int16_t code, int16_t shift, bool &handled) {
        if (!m_cmedia || hwnd != m_cmedia->hwnd() || (shift & kAnyModifier) == 0)
            return;
        if (code == kKeyS && m_cmedia->currentControl() == rt1) {
            saveTextPane();
            handled = true;
        } else if (code == kKeyZ) {
            storeToPrestore(LibraryTreeSink::idOf(tvw1->currentItem()));
            handled = true;
        }
    });
    // The picture pane's mouse, drops and popup are those of both programs; its wheel reaches the window.
    if (PictureBox *box = m_cmedia->Picture1()) {
        auto *input = new PicturePaneInput(box, tmenu, [this] { openPictureBrowserOnSelection(); });
        // What a drop shows is noted once it is shown; a drop that shows nothing leaves the note alone.
        input->setOnDropShown([this] { notePaneChoice(QByteArray()); });
    }
}

void FormZelvaneManager::showPaneControl(const QString &name)
{
    try {
        if (!m_cmedia)
            return;
        m_cmedia->setCtlOff(nullptr);
        if (Picture3)
            Picture3->setVisible(true);
        QWidget *ctl = m_cmedia->getControl(name);
        // The Office framer shows nothing in the window itself: it is no pane to bring forward.
        if (name == QLatin1String("dso1") && ctl == m_cmedia->FramerControl1())
            ctl = nullptr;
        if (!ctl) {
            showmsg((name == QLatin1String("dso1") ? QStringLiteral("Office Control") : name) +
                        QStringLiteral(" Is Not Available."),
                    0);
            return;
        }
        m_cmedia->setCtlOff(ctl);
        ctl->setVisible(true);
        ctl->raise();
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("Show Control: ") + QString::fromUtf8(e.what()), 0);
    }
}

namespace {
// What the status line says of a text saved into its item: stored, not stored, or, when the commit failed at its
// sync, not known until the library is read again.
QString savedText(const QString &title, const writeOutcome &saved)
{
    return saved.told(title + QStringLiteral(" 内容被保存。"),
                      title + QStringLiteral(" 内容保存失败：") + saved.reason(), title + QStringLiteral(" 内容"));
}
} // namespace

void FormZelvaneManager::saveTextPane()
{
    try {
        if (!m_cmedia || !m_libOpen)
            return;
        // The item the pane shows, which a search hit's selection may no longer match.
        const int32_t id = m_cmedia->shownID();
        if (id <= 0)
            return;
        const QString title = ModPublic::shownTitle(*m_cbook, id);
        // A category's content row holds its password: never overwritten by a text. The writers refuse one too,
        // on their own read.
        const readResult<bool> category = m_cbook->isPathResult(id);
        if (category.isFailed()) {
            showmsg(title + QStringLiteral(" 内容保存失败：") + category.reason(), 0);
            return;
        }
        if (category.value()) {
            showmsg(title + QStringLiteral(" 内容保存失败。"), 0);
            return;
        }
        if (!rt1->spooled() && rt1->length() < kPiecewiseSaveFrom) {
            // The whole text, also while the pane is still reading it: never the part read so far.
            const QString text = rt1->wholeText();
            if (text.isEmpty()) {
                showmsg(title + QStringLiteral(" 内容保存失败。"), 0);
                return;
            }
            QByteArray bytes = platform::toAnsi(QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
            const writeOutcome saved = m_cbook->putNROutcome(id, bytes);
            showmsg(savedText(title, saved), 0);
            return;
        }
        // A long text goes out of the pane a slice at a time, through scratch files beside the library, into
        // the row in one transaction: it is never held whole, neither decoded nor in the code page.
        // Meanwhile messages run between its steps, so the window paints the progress and answers, while the
        // user is held off every window: no command, click or close reaches the library or the pane before
        // the row is committed (a close asked meanwhile is done after it).
        LongCommand command(this);
        const QString saving = title + QStringLiteral(" 正在保存：");
        QString shown;
        const auto showProgress = [&](const QString &stage, qint64 done, qint64 total) {
            const qint64 percent = total > 0 ? std::clamp<qint64>(done * 100 / total, 0, 100) : 0;
            const QString text = saving + stage + QString::number(percent) + QLatin1Char('%');
            if (text == shown)
                return;
            shown = text;
            showStatusText(1, text);
            // Painted at once: while the row is filled no message runs.
            StatusBar1->repaint();
        };
        const int interval = storehooks::pumpInterval();
        // A text still read behind its first screen is waited for before anything is written, with messages
        // running meanwhile (the user still held off): reading a very large one takes seconds. A content found
        // damaged meanwhile is then refused by the pane with its reason.
        if (rt1->filling()) {
            showProgress(QStringLiteral("写出文字 "), 0, 0);
            QEventLoop reading;
            QTimer tick;
            tick.setInterval(interval);
            connect(&tick, &QTimer::timeout, &reading, [&] {
                storehooks::pump();
                if (!rt1->filling())
                    reading.quit();
            });
            connect(rt1, &TextView::filled, &reading, &QEventLoop::quit, Qt::QueuedConnection);
            connect(rt1, &TextView::damaged, &reading, &QEventLoop::quit, Qt::QueuedConnection);
            tick.start();
            while (rt1->filling())
                reading.exec();
        }
        QElapsedTimer sincePump;
        sincePump.start();
        qint64 handed = 0;
        const writeOutcome saved = m_cbook->putNRPiecesOutcome(
            id,
            [&](const ctreebook::PlainPut &put, QString &why) {
                // Each slice goes into the code page on a thread of its own while the pane reads out the next;
                // they are put in order, one behind.
                std::future<QByteArray> converting;
                const auto putConverted = [&] {
                    if (!converting.valid())
                        return true;
                    const QByteArray bytes = converting.get();
                    return put(bytes.constData(), bytes.size());
                };
                const bool given = rt1->writeText(
                    [&](const QString &slice) {
                        if (!putConverted())
                            return false;
                        const auto convert = [](QString text) {
                            return platform::toAnsi(text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
                        };
                        try {
                            converting = std::async(std::launch::async, convert, slice);
                        } catch (const std::system_error &) {
                            // No thread to spare: converted here, only later.
                            std::promise<QByteArray> done;
                            done.set_value(convert(slice));
                            converting = done.get_future();
                        }
                        handed += slice.size();
                        showProgress(QStringLiteral("写出文字 "), handed, rt1->length());
                        if (sincePump.elapsed() >= interval) {
                            storehooks::pump();
                            sincePump.restart();
                        }
                        return true;
                    },
                    why);
                return given && putConverted();
            },
            [&](qint64 done, qint64 total) { showProgress(QStringLiteral("存入书库 "), done, total); });
        showmsg(savedText(title, saved), 0);
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("内容保存失败：") + QString::fromUtf8(e.what()), 0);
    }
}

void FormZelvaneManager::openThumbnails()
{
    try {
        if (!m_libOpen)
            return;
        PicturePaneInput::openThumbnails(
            this, *m_cbook, LibraryTreeSink::idOf(tvw1->currentItem()), [this](int32_t id) { showID(id); },
            [this](const QString &text) { showmsg(text, 1); });
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("缩略图出错：") + QString::fromUtf8(e.what()), 0);
    }
}

void FormZelvaneManager::menu_书库列表_Click()
{
    try {
        const int32_t start = LibraryTreeSink::idOf(tvw1->currentItem());
        if (start <= 0 || !m_libOpen)
            return;
        Form书库列表 &picker = Form书库列表::instance();
        picker.setCtreebook(m_cbook.get());
        picker.setSelectedID(start);
        picker.exec(this);
        // The picker answers an item's category when the user closed it without a choice: the node selected
        // before is selected again then.
        const int32_t id = picker.userChose() ? picker.IDselected() : start;
        if (id == 0)
            return;
        LibraryTreeSink *sink = LibraryTreeSink::of(tvw1);
        if (const readResult<qint32> way = libraryViews(*m_cbook).gotoSelectedIDResult(*sink, id); way.isFailed())
            showmsg(ModPublic::unreadableText(ModPublic::shownTitle(*m_cbook, id), way.reason()), 0);
        if (QTreeWidgetItem *node = sink->itemByKey(ctreebook::recordKey(id))) {
            tvw1->setCurrentItem(node);
            tvw1->scrollToItem(node);
        }
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("书库列表出错：") + QString::fromUtf8(e.what()), 0);
    }
}

void FormZelvaneManager::menu_设置参数_Click()
{
    try {
        // The panes take the fonts and colours the dialog changed when it closes (lookChanged).
        Form参数 dialog(this);
        dialog.exec();
    } catch (const std::exception &e) {
        showmsg(QStringLiteral("设置参数出错：") + QString::fromUtf8(e.what()), 0);
    }
}

void FormZelvaneManager::menu_关于本程序_Click()
{
    if (!m_about) {
        auto *about = new programAbout(iniPath(), this);
        about->setAttribute(Qt::WA_DeleteOnClose);
        m_about = about;
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}
