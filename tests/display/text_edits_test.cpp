// Edits to a long text read through a scratch file are kept beside it, never joined into a decoded copy: the text
// handed out, the windows, searches, selections and the scroll range are those of the same text held decoded and
// edited the same way, and the text is still read from its scratch file afterwards.
#include "display/TextView.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "support/testsupport.h"
#include "textviewfixture.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {
using textviewfixture::expectWindowMatches;
using textviewfixture::waitFilled;

// A stream of the bytes that may stop three quarters in until released, as a slow disk would.
struct EditsStream
{
    QByteArray bytes;
    bool hold = false;
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    bool held = false; // the stream has reached its stop

    void release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
        cv.notify_all();
    }
    bool reachedHold()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return held;
    }
    static TextView::StreamWhole of(const std::shared_ptr<EditsStream> &self)
    {
        return [self](const streamDecoder::Sink &sink, QString &) {
            // Far enough in that pieces past the start have been counted and handed over.
            const qsizetype stop = self->bytes.size() * 3 / 4;
            for (qsizetype at = 0; at < self->bytes.size(); at += 100000) {
                if (self->hold && at >= stop && at - 100000 < stop) {
                    std::unique_lock<std::mutex> lock(self->mutex);
                    self->held = true;
                    self->cv.wait_for(lock, std::chrono::seconds(60), [&] { return self->released; });
                }
                if (!sink(self->bytes.constData() + at, qMin<qsizetype>(100000, self->bytes.size() - at)))
                    return storedRowStream::Result::stopped;
            }
            return storedRowStream::Result::ok;
        };
    }
};

// What writeText hands out, joined here for comparing.
QString editsHandedOut(TextView &view, bool &ok, QString &why)
{
    QString all;
    ok = view.writeText(
        [&all](const QString &slice) {
            all += slice;
            return true;
        },
        why);
    return all;
}

// The box's selection with its line ends as the text has them.
QString editsSelected(const TextView &view)
{
    return view.textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// One step of a user's editing: put the caret at a place of the text (as a search hit or a place does), or
// press a key, or type characters as an input method hands them over.
struct EditsStep
{
    enum Kind { place, press, type } kind;
    qsizetype at = 0;                     // place: a share of the text's length in thousandths
    Qt::Key key = Qt::Key_unknown;        // key
    Qt::KeyboardModifiers modifiers = {}; // key
    QString typed;                        // type
    int times = 1;                        // key
};

EditsStep placeAt(qsizetype thousandths)
{
    return {EditsStep::place, thousandths};
}
EditsStep press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, int times = 1)
{
    return {EditsStep::press, 0, key, modifiers, QString(), times};
}
EditsStep typeIn(const QString &typed)
{
    return {EditsStep::type, 0, Qt::Key_unknown, {}, typed};
}

void editsRun(TextView &view, const EditsStep &step)
{
    switch (step.kind) {
    case EditsStep::place:
        view.select(view.length() * step.at / 1000, 0, true);
        break;
    case EditsStep::press:
        for (int i = 0; i < step.times; ++i)
            QTest::keyClick(&view, step.key, step.modifiers);
        break;
    case EditsStep::type:
        QTest::sendKeyEvent(QTest::Click, &view, Qt::Key_unknown, step.typed, Qt::NoModifier);
        break;
    }
}

class TextEditsTest : public SpooledTextViewFixture
{
protected:
    void SetUp() override
    {
        SpooledTextViewFixture::SetUp();
        text = testsupport::oneCharLineEnds(testsupport::numberedNovel(3 * 1024 * 1024, QStringLiteral("𠀀")));
    }
    // A pane of its own on the host, with a small window so that a few keys move it.
    std::unique_ptr<TextView> makeView()
    {
        auto v = std::make_unique<TextView>(host.get());
        v->setWindowing(4000, 1000, 512);
        v->setGeometry(0, 0, 500, 300);
        v->show();
        v->setFocus();
        return v;
    }
    // Shows the text through a scratch file; hold: its stream stops three quarters in until released.
    std::shared_ptr<EditsStream> showSpooled(TextView &v, bool hold)
    {
        auto stream = std::make_shared<EditsStream>();
        stream->bytes = platform::toAnsi(text);
        stream->hold = hold;
        EXPECT_TRUE(v.setStoredText(textviewfixture::storedForm(stream->bytes), {}, EditsStream::of(stream)));
        EXPECT_EQ(v.sourceKind(), TextView::SourceKind::scratchFile);
        return stream;
    }

    QString text;
};
} // namespace

TEST_F(TextEditsTest, EditsInSeveralWindowsHandOutWhatTheSameEditsGiveTheTextHeldDecoded)
{
    const struct
    {
        const char *name;
        std::vector<EditsStep> steps;
    } cases[] = {
        {"start, then the end",
         {press(Qt::Key_Home, Qt::ControlModifier), typeIn(QStringLiteral("甲")),
          press(Qt::Key_End, Qt::ControlModifier), typeIn(QStringLiteral("尾")), press(Qt::Key_Return)}},
        {"middle, typed and deleted, then pages down into the next windows",
         {placeAt(500), typeIn(QStringLiteral("中𠀁")), press(Qt::Key_Backspace, {}, 3),
          press(Qt::Key_PageDown, {}, 12), typeIn(QStringLiteral("乙")), press(Qt::Key_Delete, {}, 2),
          press(Qt::Key_PageDown, {}, 12), typeIn(QStringLiteral("丙"))}},
        {"end, start and middle, each window left and come back to",
         {press(Qt::Key_End, Qt::ControlModifier), press(Qt::Key_Backspace, {}, 2),
          press(Qt::Key_Home, Qt::ControlModifier), typeIn(QStringLiteral("首")), placeAt(300), press(Qt::Key_Return),
          typeIn(QStringLiteral("新行")), press(Qt::Key_Return), press(Qt::Key_End, Qt::ControlModifier),
          press(Qt::Key_Home, Qt::ControlModifier), press(Qt::Key_Delete), placeAt(300), press(Qt::Key_Delete, {}, 4),
          press(Qt::Key_PageUp, {}, 15), typeIn(QStringLiteral("回"))}},
        {"the same place twice, the second edit over the first",
         {placeAt(700), typeIn(QStringLiteral("一二三")), press(Qt::Key_End, Qt::ControlModifier), placeAt(700),
          press(Qt::Key_Delete, {}, 5), typeIn(QStringLiteral("四")), press(Qt::Key_Home, Qt::ControlModifier)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto spooled = makeView();
        showSpooled(*spooled, false);
        ASSERT_TRUE(waitFilled(spooled.get()));
        auto decoded = makeView();
        decoded->setWholeText(text);
        ASSERT_EQ(decoded->sourceKind(), TextView::SourceKind::decoded);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            editsRun(*spooled, c.steps[i]);
            editsRun(*decoded, c.steps[i]);
            ASSERT_EQ(spooled->selectionStart(), decoded->selectionStart());
            ASSERT_EQ(spooled->length(), decoded->length());
        }
        // Still read from its scratch file: nothing joined it.
        EXPECT_EQ(spooled->sourceKind(), TextView::SourceKind::scratchFile);
        bool ok = false, okDecoded = false;
        QString why;
        const QString expected = editsHandedOut(*decoded, okDecoded, why);
        ASSERT_TRUE(okDecoded);
        ASSERT_NE(expected, text);
        const QString got = editsHandedOut(*spooled, ok, why);
        EXPECT_TRUE(ok) << why.toStdString();
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
        EXPECT_EQ(spooled->sourceKind(), TextView::SourceKind::scratchFile);
        // Every window shown from the kept edits is that text.
        for (const qsizetype at :
             {qsizetype(0), expected.size() * 3 / 10, expected.size() / 2, expected.size() * 7 / 10, expected.size()}) {
            spooled->select(at, 0, true);
            expectWindowMatches(spooled.get(), expected);
        }
        EXPECT_TRUE(spooled->wholeText() == expected);
    }
}

TEST_F(TextEditsTest, FindSelectionAndTheScrollRangeHoldAcrossTheEdgesOfAnEdit)
{
    auto v = makeView();
    showSpooled(*v, false);
    ASSERT_TRUE(waitFilled(v.get()));
    const qsizetype at = text.lastIndexOf(QLatin1Char('\n'), text.size() / 2) + 5;
    const QString typed = QStringLiteral("插入的字");
    v->select(at, 0, true);
    QTest::sendKeyEvent(QTest::Click, v.get(), Qt::Key_unknown, typed, Qt::NoModifier);
    // Away and back to the start: the edit is kept beside the text read.
    QTest::keyClick(v.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(v.get(), Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(v->windowStart(), 0);
    QString expected = text;
    expected.insert(at, typed);
    EXPECT_EQ(v->length(), expected.size());
    EXPECT_EQ(v->textScrollBar()->maximum(), expected.size());
    // Keys that straddle each edge of the edit, found from the start and from the end.
    const QString intoIt = expected.mid(at - 3, 5), outOfIt = expected.mid(at + typed.size() - 2, 6);
    ASSERT_EQ(text.indexOf(intoIt), -1);
    for (const QString &key : {intoIt, outOfIt}) {
        SCOPED_TRACE(key.toStdString());
        const qsizetype hit = expected.indexOf(key);
        ASSERT_GE(hit, 0);
        v->select(0, 0, true);
        ASSERT_TRUE(v->findText(key));
        EXPECT_EQ(v->selectionStart(), hit);
        EXPECT_EQ(editsSelected(*v), key);
        v->select(expected.size(), 0, true);
        ASSERT_TRUE(v->findText(key, QTextDocument::FindBackward));
        EXPECT_EQ(v->selectionStart(), hit);
        expectWindowMatches(v.get(), expected);
    }
    // A selection over both edges selects the edited text.
    v->select(0, 0, true);
    v->select(at - 10, typed.size() + 20);
    EXPECT_EQ(editsSelected(*v), expected.mid(at - 10, typed.size() + 20));
    EXPECT_EQ(v->selectionEnd(), at + typed.size() + 10);
    // The end of the text is where the edit puts it.
    QTest::keyClick(v.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(v->selectionStart(), expected.size());
    expectWindowMatches(v.get(), expected);
    EXPECT_EQ(v->sourceKind(), TextView::SourceKind::scratchFile);
}

TEST_F(TextEditsTest, EditsMadeWhileTheRestIsReadAreFollowedByTheRestAndNeverWaitForIt)
{
    auto v = makeView();
    const std::shared_ptr<EditsStream> stream = showSpooled(*v, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->reachedHold(); }, 30000));
    ASSERT_TRUE(v->filling());
    QTest::keyClick(v.get(), Qt::Key_Home, Qt::ControlModifier);
    QTest::sendKeyEvent(QTest::Click, v.get(), Qt::Key_unknown, QStringLiteral("甲"), Qt::NoModifier);
    // Pages down until the window moves: the edit is taken in while the stream still waits.
    for (int i = 0; i < 200 && v->windowStart() == 0; ++i)
        QTest::keyClick(v.get(), Qt::Key_PageDown);
    ASSERT_GT(v->windowStart(), 0);
    EXPECT_TRUE(v->filling());
    // The end of what is read so far, and an edit there: the rest comes after it once read.
    QTest::keyClick(v.get(), Qt::Key_End, Qt::ControlModifier);
    const qsizetype readEnd = v->selectionStart();
    ASSERT_LT(readEnd, text.size());
    QTest::sendKeyEvent(QTest::Click, v.get(), Qt::Key_unknown, QStringLiteral("乙"), Qt::NoModifier);
    QTest::keyClick(v.get(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(v->filling());
    stream->release();
    ASSERT_TRUE(waitFilled(v.get()));
    QString expected = text;
    expected.insert(0, QStringLiteral("甲"));
    expected.insert(readEnd, QStringLiteral("乙"));
    EXPECT_EQ(v->length(), expected.size());
    EXPECT_EQ(v->sourceKind(), TextView::SourceKind::scratchFile);
    for (const qsizetype at : {expected.size() - 5, readEnd, expected.size() / 4}) {
        v->select(at, 0, true);
        expectWindowMatches(v.get(), expected);
    }
    bool ok = false;
    QString why;
    EXPECT_TRUE(editsHandedOut(*v, ok, why) == expected);
    EXPECT_TRUE(ok) << why.toStdString();
}

TEST_F(TextEditsTest, TheFullScreenReaderShowsTheEditsOfThePaneItSharesTheTextOf)
{
    auto pane = makeView();
    showSpooled(*pane, false);
    ASSERT_TRUE(waitFilled(pane.get()));
    const qsizetype at = text.size() * 2 / 3;
    pane->select(at, 0, true);
    QTest::sendKeyEvent(QTest::Click, pane.get(), Qt::Key_unknown, QStringLiteral("改"), Qt::NoModifier);
    QString expected = text;
    expected.insert(at, QStringLiteral("改"));
    // Edits still in the pane's window, and edits kept after its window moved.
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved);
        if (moved) {
            QTest::keyClick(pane.get(), Qt::Key_Home, Qt::ControlModifier);
            QTest::sendKeyEvent(QTest::Click, pane.get(), Qt::Key_unknown, QStringLiteral("首"), Qt::NoModifier);
            expected.insert(0, QStringLiteral("首"));
            QTest::keyClick(pane.get(), Qt::Key_End, Qt::ControlModifier);
        }
        TextView reader(host.get());
        reader.setWindowing(40000, 8000, 4096);
        reader.setGeometry(0, 0, 600, 400);
        reader.show();
        reader.showSourceOf(*pane);
        EXPECT_TRUE(reader.sharesSourceWith(*pane));
        EXPECT_EQ(reader.sourceKind(), TextView::SourceKind::scratchFile);
        EXPECT_EQ(pane->sourceKind(), TextView::SourceKind::scratchFile);
        EXPECT_EQ(reader.length(), expected.size());
        expectWindowMatches(&reader, expected);
        reader.select(at + (moved ? 1 : 0) - 3, 5, true);
        EXPECT_EQ(editsSelected(reader), expected.mid(at + (moved ? 1 : 0) - 3, 5));
        expectWindowMatches(&reader, expected);
        bool ok = false;
        QString why;
        EXPECT_TRUE(editsHandedOut(reader, ok, why) == expected);
        EXPECT_TRUE(ok) << why.toStdString();
    }
}

TEST_F(TextEditsTest, AScratchFileThatFailsAfterEditsKeepsTheStartAndHandsOutNothing)
{
    auto v = makeView();
    const std::shared_ptr<EditsStream> stream = showSpooled(*v, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->reachedHold(); }, 30000));
    // Edits far past the start, in the part only the scratch file holds, taken in by a window move.
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->length() > text.size() / 5; }, 30000));
    const qsizetype far = v->length() - 100;
    v->select(far, 0, true);
    QTest::sendKeyEvent(QTest::Click, v.get(), Qt::Key_unknown, QStringLiteral("丁"), Qt::NoModifier);
    QTest::keyClick(v.get(), Qt::Key_Home, Qt::ControlModifier);
    platform::IoFault::Plan plan;
    plan.op = platform::IoFault::Write;
    plan.nth = 1;
    plan.error = ENOSPC;
    plan.under = scratch;
    {
        const platform::IoFaultScope fault(plan);
        stream->release();
        ASSERT_TRUE(waitFilled(v.get()));
        EXPECT_TRUE(platform::IoFault::fired());
    }
    EXPECT_TRUE(v->spoolNotice().contains(platform::IoFault::reason(ENOSPC))) << v->spoolNotice().toStdString();
    // Only the start stays, as read; the far edit went with what can no longer be read.
    EXPECT_LT(v->length(), far);
    for (const qsizetype at : {v->length(), qsizetype(0)}) {
        v->select(at, 0, true);
        expectWindowMatches(v.get(), text);
    }
    bool ok = true;
    QString why;
    EXPECT_TRUE(editsHandedOut(*v, ok, why).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(why, v->spoolNotice());
    EXPECT_TRUE(v->wholeText().isEmpty());
}
