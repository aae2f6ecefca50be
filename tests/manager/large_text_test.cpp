// A large text in the manager's text pane: the window keeps answering while it is read, at any font and window
// size; a save while it is read writes the whole text; the place read last comes back after a restart. A text
// read through a scratch file is saved a slice at a time, never joined, and a save that fails keeps the item.
// The text's size in megabytes is ZELVANE_LARGE_TEXT_MB (6 by default, so a sanitizer build stays quick).
#include "managerfixture.h"

#include "display/TextView.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "platform/scratchfolder.h"
#include "store/storehooks.h"
#include "support/testsupport.h"
#include "ui/ModPublicSettings.h"
#include "ui/Moddrawback.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

using namespace managerfixture;

namespace {
qsizetype largeTextBytes()
{
    const char *mb = std::getenv("ZELVANE_LARGE_TEXT_MB");
    const int n = mb ? std::atoi(mb) : 0;
    return qsizetype(n > 0 ? n : 6) * 1024 * 1024;
}

// A character of four bytes in each line makes the pane decode every piece to count it, its slowest way of
// reading.
QString largeText(qsizetype bytes)
{
    return testsupport::numberedNovel(bytes, QStringLiteral("𠀀"));
}

using testsupport::oneCharLineEnds;

// Counts the ticks of a short timer that arrive while a condition holds: a tick arrives only when the event loop
// runs, so ticks seen while a pane is still being read show the loop was not held up until the read ended.
class LoopWatch
{
public:
    explicit LoopWatch(std::function<bool()> during) : m_during(std::move(during))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_during())
                ++m_ticks;
        });
        m_timer.start();
    }
    int ticksDuring() const { return m_ticks; }

private:
    std::function<bool()> m_during;
    QTimer m_timer;
    int m_ticks = 0;
};

class ManagerLargeTextTest : public ManagerTest
{
protected:
    // The novel of the library made large.
    Library largeLibrary(const QString &text)
    {
        const Library lib = makeLibrary(dataPath(QStringLiteral("大书库.mdb")));
        ctreebook b;
        EXPECT_TRUE(b.openDB(lib.path));
        QByteArray bytes = platform::toAnsi(text);
        EXPECT_TRUE(b.putNR(lib.novel, bytes));
        b.closeDB();
        return lib;
    }
    static QByteArray contentOf(const QString &path, qint32 id)
    {
        ctreebook b;
        EXPECT_TRUE(b.openDB(path));
        QByteArray bytes;
        b.getNR(id, bytes);
        b.closeDB();
        return bytes;
    }
    static void showNovel(FormZelvaneManager &w, const Library &lib)
    {
        click(w, node(w, lib.literature));
        click(w, node(w, lib.novels));
        doubleClick(w, node(w, lib.novel));
        ASSERT_EQ(w.cmedia()->currentControl(), w.rt1);
    }
    static bool waitFilled(FormZelvaneManager &w)
    {
        return QTest::qWaitFor([&w] { return !w.rt1->filling(); }, 120000);
    }
};
} // namespace

TEST_F(ManagerLargeTextTest, TheWindowKeepsAnsweringAtAnyFontAndClosesWhileReading)
{
    const QString text = largeText(largeTextBytes());
    const Library lib = largeLibrary(text);
    for (const int points : {9, 14, 24}) {
        SCOPED_TRACE(points);
        auto w = start(lib.path);
        w->resize(1270, 880);
        ModPublic::FontRecord font = Settings::program().font(settings::keys::textFont);
        font.Size = static_cast<float>(points);
        Settings::program().setFont(settings::keys::textFont, font);
        w->setAllFont();
        ASSERT_EQ(w->rt1->font().pointSize(), points);
        showNovel(*w, lib);
        ASSERT_TRUE(w->rt1->filling());
        {
            // Reading on while the rest is read: the event loop runs meanwhile. How long it is ever held up is
            // the benchmark's to measure.
            LoopWatch watch([&w] { return w->rt1->filling(); });
            w->rt1->setFocus();
            for (int i = 0; i < 20; ++i) {
                QTest::keyClick(w->rt1, Qt::Key_PageDown);
                QTest::qWait(15);
            }
            ASSERT_TRUE(waitFilled(*w));
            w->rt1->select(text.size() / 2, 4, true);
            QTest::qWait(50);
            EXPECT_GT(watch.ticksDuring(), 0);
        }
        EXPECT_EQ(w->rt1->length(), oneCharLineEnds(text).size());

        // Opened again and closed at once, while it is still being read: the window closes.
        showNovel(*w, lib);
        ASSERT_TRUE(w->rt1->filling());
        ASSERT_TRUE(w->close());
        EXPECT_FALSE(w->isVisible());
        w.reset();
    }
}

TEST_F(ManagerLargeTextTest, ASaveWhileTheTextIsReadWritesTheWholeText)
{
    const QString text = largeText(largeTextBytes());
    const Library lib = largeLibrary(text);
    auto w = start(lib.path);
    showNovel(*w, lib);
    ASSERT_TRUE(w->rt1->filling());
    // An edit on the first screen, saved at once.
    w->rt1->setFocus();
    w->rt1->select(0, 0);
    QTest::keyClicks(w->rt1, QStringLiteral("A"));
    QTest::keyClick(w->rt1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(w->panelText(1), QStringLiteral("红楼梦 内容被保存。"));
    EXPECT_TRUE(contentOf(lib.path, lib.novel) == platform::toAnsi(QStringLiteral("A") + text));
}

TEST_F(ManagerLargeTextTest, ThePlaceReadLastComesBackAfterARestartAlsoWhenClosedWhileReading)
{
    const QString text = oneCharLineEnds(largeText(largeTextBytes()));
    const Library lib = largeLibrary(text);
    const qsizetype place = text.size() * 9 / 10;
    {
        auto w = start(lib.path);
        showNovel(*w, lib);
        ASSERT_TRUE(waitFilled(*w));
        w->rt1->select(place, 0);
        w->close();
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto w = start(lib.path);
        ASSERT_EQ(w->cmedia()->currentControl(), w->rt1);
        // The first run closes before the text is read as far as the place; the place is kept all the same.
        if (run == 0) {
            ASSERT_TRUE(w->rt1->filling());
            w->close();
            continue;
        }
        ASSERT_TRUE(waitFilled(*w));
        QApplication::processEvents();
        EXPECT_EQ(w->rt1->selectionStart(), place);
        EXPECT_EQ(w->rt1->textCursor().selectedText(), text.mid(place, 4));
        EXPECT_TRUE(w->rt1->viewport()->rect().intersects(w->rt1->cursorRect()));
        w->close();
    }
}

TEST_F(ManagerLargeTextTest, ASaveWhileADamagedTextIsReadIsRefusedAndTheItemKeptAsItWas)
{
    const QString text = largeText(largeTextBytes());
    const Library lib = largeLibrary(text);
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        b.myDB().Execute(QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id = ?"), {lib.novel});
        b.closeDB();
    }
    auto w = start(lib.path);
    showNovel(*w, lib);
    // Usually the start is on screen while the rest is read and the damage is not known yet; a fast machine may
    // have read it all already, and then the damage is shown before the keys come. Either way nothing is saved.
    const bool stillReading = w->rt1->filling();
    if (stillReading) {
        EXPECT_FALSE(w->rt1->document()->isEmpty());
    }
    w->rt1->setFocus();
    w->rt1->select(0, 0);
    QTest::keyClicks(w->rt1, QStringLiteral("A"));
    QTest::keyClick(w->rt1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_NE(w->panelText(1), QStringLiteral("红楼梦 内容被保存。"));
    EXPECT_TRUE(w->rt1->isDamaged());
    if (stillReading) {
        EXPECT_TRUE(w->rt1->document()->isEmpty());
    }
    // The row is as it was: its bytes and its (wrong) checksum.
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib.path));
    contentCodec::StoredContent row;
    QString gs;
    ASSERT_TRUE(b.getNRStored(lib.novel, row, gs));
    QByteArray plain;
    CompressZIt zip;
    EXPECT_EQ(contentCodec::decode(row.bytes, row.zed, row.size, row.crc - 1, zip, plain),
              contentCodec::ReadResult::ok);
    EXPECT_TRUE(plain == platform::toAnsi(text));
    b.closeDB();
}

namespace {
// The pane reads the large text through a scratch file of its own folder, apart from the library's.
class ManagerSpooledSaveTest : public ManagerLargeTextTest
{
protected:
    void SetUp() override
    {
        ManagerLargeTextTest::SetUp();
        ASSERT_TRUE(scratch.isValid());
        platform::setScratchFolder(scratch.path());
        TextView::setSpoolFrom(1024 * 1024);
    }
    void TearDown() override
    {
        TextView::setSpoolFrom(0);
        platform::setScratchFolder(QString());
        ManagerLargeTextTest::TearDown();
    }
    // The pane's text in the code page with its line ends as stored.
    static QByteArray storedForm(QString paneText)
    {
        return platform::toAnsi(paneText.replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    }

    QTemporaryDir scratch;
};
} // namespace

TEST_F(ManagerSpooledSaveTest, AnEditedSpooledTextIsSavedWholeWithoutJoiningItAndReadsBackAsEdited)
{
    const QString text = largeText(largeTextBytes());
    const QString pane = oneCharLineEnds(text);
    const qsizetype far = pane.lastIndexOf(QLatin1Char('\n'), pane.size() * 3 / 4) + 1;
    const struct
    {
        const char *name;
        bool whileReading;
        qsizetype at;
        QString typed;
    } cases[] = {
        {"at the start while it is read", true, 0, QStringLiteral("A")},
        {"far in once read", false, far, QStringLiteral("乙𠀀")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Library lib = largeLibrary(text);
        auto w = start(lib.path);
        showNovel(*w, lib);
        ASSERT_EQ(w->rt1->sourceKind(), TextView::SourceKind::scratchFile);
        if (c.whileReading) {
            ASSERT_TRUE(w->rt1->filling());
        } else {
            ASSERT_TRUE(waitFilled(*w));
        }
        w->rt1->setFocus();
        w->rt1->select(c.at, 0);
        // Typed as an input method hands over characters: one key event carrying them.
        QTest::sendKeyEvent(QTest::Click, w->rt1, Qt::Key_unknown, c.typed, Qt::NoModifier);
        QTest::keyClick(w->rt1, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(w->panelText(1), QStringLiteral("红楼梦 内容被保存。"));
        // Still read from the scratch file: the save joined nothing.
        EXPECT_EQ(w->rt1->sourceKind(), TextView::SourceKind::scratchFile);
        QString edited = pane;
        edited.insert(c.at, c.typed);
        EXPECT_TRUE(contentOf(lib.path, lib.novel) == storedForm(edited));
        w->close();
        w.reset();
        QFile::remove(lib.path);
    }
}

TEST_F(ManagerSpooledSaveTest, ASaveThatFailsAtAWriteKeepsTheItemAsItWasAndSaysWhy)
{
    const QString text = largeText(largeTextBytes());
    const struct
    {
        const char *name;
        platform::IoFault::Op op;
        int error;
        bool libraryFile; // the fault under the library file itself, else anywhere beside it
        bool paneScratch; // the fault under the pane's own scratch file, before the text is shown
        QString said;
    } cases[] = {
        {"scratch file beside the library full", platform::IoFault::Write, ENOSPC, false, false,
         QStringLiteral("无法写入临时文件")},
        {"library write fails", platform::IoFault::Write, EIO, true, false, QString()},
        {"library sync fails at the commit", platform::IoFault::Sync, EIO, true, false, QString()},
        {"only the start could be read", platform::IoFault::Write, ENOSPC, false, true,
         QStringLiteral("只显示了开头部分")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Library lib = largeLibrary(text);
        const QByteArray before = contentOf(lib.path, lib.novel);
        auto w = start(lib.path);
        platform::IoFault::Plan plan;
        plan.op = c.op;
        plan.nth = 1;
        plan.error = c.error;
        plan.under = c.paneScratch ? scratch.path() : c.libraryFile ? lib.path : QFileInfo(lib.path).absolutePath();
        std::optional<platform::IoFaultScope> fault;
        if (c.paneScratch)
            fault.emplace(plan);
        showNovel(*w, lib);
        ASSERT_TRUE(waitFilled(*w));
        w->rt1->setFocus();
        w->rt1->select(0, 0);
        QTest::keyClicks(w->rt1, QStringLiteral("A"));
        if (!c.paneScratch)
            fault.emplace(plan);
        QTest::keyClick(w->rt1, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(platform::IoFault::fired());
        fault.reset();
        const QString said = w->panelText(1);
        // A commit that failed at its sync may stand: the save is said to be unknown, never failed.
        const bool unsure = c.op == platform::IoFault::Sync;
        EXPECT_TRUE(unsure ? said.endsWith(QStringLiteral("红楼梦 内容是否已保存不能确定，请重新打开书库查看。"))
                           : said.startsWith(QStringLiteral("红楼梦 内容保存失败")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(c.said.isEmpty() ? platform::IoFault::reason(c.error) : c.said))
            << said.toStdString();
        w->close();
        w.reset();
        if (!unsure) {
            EXPECT_TRUE(contentOf(lib.path, lib.novel) == before);
        }
        QFile::remove(lib.path);
    }
}

namespace {
// What a person sees and does while a long save runs: at every turn of the event loop a timer notes the progress
// shown, asks for a repaint of the tree, and the first time it sees the save under way it acts as an impatient
// user would: types into the pane, saves again, opens another item of the tree and closes the window.
class SaveWatcher : public QObject
{
public:
    SaveWatcher(FormZelvaneManager &w, QTreeWidgetItem *other) : m_w(w), m_other(other)
    {
        m_panel = Moddrawback::statusPanel(w.StatusBar1, 1);
        m_panel->installEventFilter(this);
        w.tvw1->viewport()->installEventFilter(this);
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }
    ~SaveWatcher() override
    {
        m_timer.stop();
        m_panel->removeEventFilter(this);
        m_w.tvw1->viewport()->removeEventFilter(this);
    }
    static bool saving(const QString &said) { return said.startsWith(QStringLiteral("红楼梦 正在保存：")); }

    // Progress texts in the order they were painted on the status bar.
    QStringList painted;
    // Timer turns and tree repaints seen while the save ran.
    int ticksWhileSaving = 0;
    int treePaintsWhileSaving = 0;
    // What the window answered to the impatient user, while the save still ran.
    bool acted = false;
    bool closeRefused = false;
    bool stillSavingAfterActing = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const QString said = m_w.panelText(1);
            if (watched == m_panel && saving(said) && (painted.isEmpty() || painted.back() != said))
                painted << said;
            if (watched == m_w.tvw1->viewport() && saving(said))
                ++treePaintsWhileSaving;
        }
        return false;
    }

private:
    void tick()
    {
        if (!saving(m_w.panelText(1)))
            return;
        ++ticksWhileSaving;
        m_w.tvw1->viewport()->update();
        if (acted)
            return;
        acted = true;
        testsupport::saveScreenshot(&m_w, QStringLiteral("manager_long_save_progress"));
        QTest::keyClicks(m_w.rt1, QStringLiteral("B"));
        QTest::keyClick(m_w.rt1, Qt::Key_S, Qt::ControlModifier);
        doubleClick(m_w, m_other);
        closeRefused = !m_w.close();
        stillSavingAfterActing = saving(m_w.panelText(1)) && m_w.isVisible();
    }

    FormZelvaneManager &m_w;
    QTreeWidgetItem *m_other;
    QLabel *m_panel = nullptr;
    QTimer m_timer;
};

// Messages run at every step of long work, so even a small text shows each stage.
class PumpAtEveryStep
{
public:
    PumpAtEveryStep() { storehooks::setPumpInterval(0); }
    ~PumpAtEveryStep() { storehooks::setPumpInterval(-1); }
};

// The stage and share of a progress text: "红楼梦 正在保存：<stage> <n>%".
std::pair<QString, int> stageOf(const QString &said)
{
    const QStringList parts = said.mid(QStringLiteral("红楼梦 正在保存：").size()).split(QLatin1Char(' '));
    return {parts.value(0), parts.value(1).chopped(1).toInt()};
}
} // namespace

TEST_F(ManagerSpooledSaveTest, ALongSaveShowsItsProgressAnswersTheWindowAndLetsNothingElseInUntilItIsCommitted)
{
    PumpAtEveryStep pumpAlways;
    const QString text = largeText(largeTextBytes());
    const Library lib = largeLibrary(text);
    auto w = start(lib.path);
    showNovel(*w, lib);
    ASSERT_TRUE(waitFilled(*w));
    w->rt1->setFocus();
    w->rt1->select(0, 0);
    QTest::keyClicks(w->rt1, QStringLiteral("A"));
    QTreeWidgetItem *novelNode = w->tvw1->currentItem();
    ASSERT_EQ(novelNode, node(*w, lib.novel));
    {
        SaveWatcher watch(*w, node(*w, lib.readme));
        QTest::keyClick(w->rt1, Qt::Key_S, Qt::ControlModifier);

        // The window answered while the save ran: its timers fired and it painted what was asked.
        EXPECT_GE(watch.ticksWhileSaving, 2);
        EXPECT_GE(watch.treePaintsWhileSaving, 1);
        // The progress went through the stages in order, each share only growing, and the fill was shown to
        // its end although no message runs while the row takes the bytes.
        ASSERT_FALSE(watch.painted.isEmpty());
        const QStringList stages = {QStringLiteral("写出文字"), QStringLiteral("存入书库")};
        int stage = 0, share = -1;
        for (const QString &said : watch.painted) {
            SCOPED_TRACE(said.toStdString());
            const auto [name, percent] = stageOf(said);
            const int at = static_cast<int>(stages.indexOf(name));
            ASSERT_GE(at, stage);
            if (at > stage)
                share = -1;
            EXPECT_GT(percent, share);
            stage = at;
            share = percent;
        }
        EXPECT_EQ(watch.painted.back(), QStringLiteral("红楼梦 正在保存：存入书库 100%"));
        EXPECT_TRUE(std::any_of(watch.painted.cbegin(), watch.painted.cend(),
                                [](const QString &s) { return stageOf(s).first == QStringLiteral("写出文字"); }));

        // The impatient user reached nothing: the save went on, the close waited for it.
        EXPECT_TRUE(watch.acted);
        EXPECT_TRUE(watch.closeRefused);
        EXPECT_TRUE(watch.stillSavingAfterActing);
        EXPECT_EQ(w->panelText(1), QStringLiteral("红楼梦 内容被保存。"));
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->tvw1->currentItem(), novelNode);
        EXPECT_EQ(w->cmedia()->shownID(), lib.novel);
    }
    // The row holds the text as it was when the save began (the key typed meanwhile went nowhere), and the
    // close asked during the save is done once it has ended.
    EXPECT_TRUE(contentOf(lib.path, lib.novel) == storedForm(QStringLiteral("A") + oneCharLineEnds(text)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 10000));
}

TEST_F(ManagerSpooledSaveTest, ALongSaveStoresTheRowAShortSaveStoresForTheSameText)
{
    const QString text = largeText(largeTextBytes());
    const Library lib = largeLibrary(text);
    auto w = start(lib.path);
    showNovel(*w, lib);
    ASSERT_TRUE(waitFilled(*w));
    ASSERT_EQ(w->rt1->sourceKind(), TextView::SourceKind::scratchFile);
    w->rt1->setFocus();
    w->rt1->select(0, 0);
    QTest::keyClicks(w->rt1, QStringLiteral("A"));
    QTest::keyClick(w->rt1, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(w->panelText(1), QStringLiteral("红楼梦 内容被保存。"));
    w->close();
    w.reset();

    // The same text saved whole into another item: the rows tell the same length, checksum and form, and both
    // read back as the text.
    const QByteArray edited = storedForm(QStringLiteral("A") + oneCharLineEnds(text));
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib.path));
    QByteArray whole = edited;
    ASSERT_TRUE(b.putNROutcome(lib.poem, whole).complete());
    contentCodec::StoredContent streamed, shortSaved;
    QString gs;
    ASSERT_TRUE(b.getNRStored(lib.novel, streamed, gs));
    ASSERT_TRUE(b.getNRStored(lib.poem, shortSaved, gs));
    EXPECT_EQ(streamed.size, shortSaved.size);
    EXPECT_EQ(streamed.crc, shortSaved.crc);
    EXPECT_EQ(streamed.zed, shortSaved.zed);
    CompressZIt zip;
    for (const contentCodec::StoredContent *row : {&streamed, &shortSaved}) {
        QByteArray plain;
        EXPECT_EQ(contentCodec::decode(row->bytes, row->zed, row->size, row->crc, zip, plain),
                  contentCodec::ReadResult::ok);
        EXPECT_TRUE(plain == edited);
    }
    b.closeDB();
}

TEST_F(ManagerSpooledSaveTest, ASaveWhileTheTextIsStillReadWaitsWithTheWindowAnsweringAndStoresTheWhole)
{
    const QString text = largeText(largeTextBytes());
    const struct
    {
        const char *name;
        bool damaged; // the row's checksum is wrong: found only once it is read to its end
    } cases[] = {
        {"whole", false},
        {"found damaged while the save waits", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The status can be seen while the pane reads only if the reading outlasts the save's first pass of the
        // event loop: on a loaded machine the workers may end it while the window waits for a processor. Such a
        // run still checks what was stored; a window that never answers while it waits fails all three.
        bool seen = false;
        for (int attempt = 1; attempt <= 3 && !seen; ++attempt) {
            SCOPED_TRACE(testing::Message() << "run " << attempt);
            const Library lib = largeLibrary(text);
            if (c.damaged) {
                ctreebook b;
                ASSERT_TRUE(b.openDB(lib.path));
                b.myDB().Execute(QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id = ?"), {lib.novel});
                b.closeDB();
            }
            const QByteArray before = contentOf(lib.path, lib.novel);
            auto w = start(lib.path);
            showNovel(*w, lib);
            ASSERT_EQ(w->rt1->sourceKind(), TextView::SourceKind::scratchFile);
            ASSERT_TRUE(w->rt1->filling());
            w->rt1->setFocus();
            w->rt1->select(0, 0);
            QTest::keyClicks(w->rt1, QStringLiteral("A"));
            // A timer of the window, and what the status bar says each time it fires while the pane still reads.
            QStringList saidWhileReading;
            QTimer clock;
            clock.setInterval(0);
            QObject::connect(&clock, &QTimer::timeout, [&] {
                const QString said = w->panelText(1);
                if (w->rt1->filling() && said.startsWith(QStringLiteral("红楼梦 正在保存："))) {
                    if (saidWhileReading.isEmpty())
                        testsupport::saveScreenshot(w.get(), QStringLiteral("manager_save_waits_for_reading"));
                    saidWhileReading << said;
                }
            });
            clock.start();
            QTest::keyClick(w->rt1, Qt::Key_S, Qt::ControlModifier);
            clock.stop();
            seen = !saidWhileReading.isEmpty();
            saidWhileReading.removeDuplicates();
            if (seen) {
                EXPECT_EQ(saidWhileReading, QStringList{QStringLiteral("红楼梦 正在保存：写出文字 0%")});
            }
            if (c.damaged) {
                EXPECT_EQ(w->panelText(1), QStringLiteral("红楼梦 内容保存失败：内容已损坏, 无法读取"));
                EXPECT_TRUE(contentOf(lib.path, lib.novel) == before);
            } else {
                EXPECT_EQ(w->panelText(1), QStringLiteral("红楼梦 内容被保存。"));
                EXPECT_TRUE(contentOf(lib.path, lib.novel) == storedForm(QStringLiteral("A") + oneCharLineEnds(text)));
                EXPECT_EQ(w->rt1->sourceKind(), TextView::SourceKind::scratchFile);
            }
            w->close();
            w.reset();
            QFile::remove(lib.path);
        }
        EXPECT_TRUE(seen) << "in three runs the window never said the save while the pane was still reading";
    }
}
